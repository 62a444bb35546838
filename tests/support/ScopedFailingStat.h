#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>

namespace tarnwhistle::test
{

/** An entry of a folder that cannot be looked at, as in a folder that can be
    read but not searched, or when the system runs out of memory: while an
    object of this class lives, fstatat of that entry by its name in an open
    folder (this test program has its own fstatat, which the dynamic linker
    finds before the C library's) fails with the given error. Tests run as
    root here, whom no permission stops. Every other look goes on to the real
    fstatat. */
class ScopedFailingStat
{
public:
    /** The first looksBeforeFailure looks go through, the rest fail. */
    explicit ScopedFailingStat(const juce::File& entry, int error = EACCES, int looksBeforeFailure = 0);
    ~ScopedFailingStat();

    /** Looks at the entry that failed since the scope began. */
    int failures() const;

    JUCE_DECLARE_NON_COPYABLE(ScopedFailingStat)
};

} // namespace tarnwhistle::test
