#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle::test
{

/** What is read from files at or below a folder: while an object of this
    class lives, read() on a descriptor of anything there (this test program
    has its own read, which the dynamic linker finds before the C library's)
    adds what it gives to the count. Reads anywhere else go on uncounted. */
class ScopedReadCount
{
public:
    explicit ScopedReadCount(const juce::File& under);
    ~ScopedReadCount();

    /** Bytes read there since the scope began. */
    juce::int64 bytes() const;

    JUCE_DECLARE_NON_COPYABLE(ScopedReadCount)
};

} // namespace tarnwhistle::test
