#pragma once

#include "tests/support/ScopedFailingWrite.h"

#include <memory>

namespace tarnwhistle::test
{

/** A first use whose copy of the older data folder fails on our side: the
    older folder holds two library entries (one a favourite), a scene and a
    Hall Character, and the disk under the data folder is full, so every
    store operation fails with failureText. Made inside a temporary home,
    before anything reaches the stores. */
class FailingFirstUseCopy
{
public:
    FailingFirstUseCopy();
    ~FailingFirstUseCopy();

    /** Room on the disk again, and the copy in the data folder as a later
        attempt leaves it: from here on the stores list what the older folder
        holds, without waiting for the copy's retry. */
    void copyArrives();

    static constexpr const char* failureText =
        "Could not copy the older data folder: No space left on device";

    const juce::File root;
    const juce::File older;

private:
    std::unique_ptr<ScopedFailingWrite> fullDisk;

    JUCE_DECLARE_NON_COPYABLE(FailingFirstUseCopy)
};

} // namespace tarnwhistle::test
