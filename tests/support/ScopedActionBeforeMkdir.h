#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tarnwhistle::test
{

/** Something that happens right before a folder at that path is made with
    mkdir (this test program has its own, which the dynamic linker finds
    before the C library's): another process making the same folder at the
    same moment, say. The action runs once; the mkdir then goes on to the real
    call. */
class ScopedActionBeforeMkdir
{
public:
    ScopedActionBeforeMkdir(const juce::File& folder, std::function<void()> action);
    ~ScopedActionBeforeMkdir();

    JUCE_DECLARE_NON_COPYABLE(ScopedActionBeforeMkdir)
};

} // namespace tarnwhistle::test
