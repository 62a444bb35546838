#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle::test
{

/** Counts the requests for an exclusive lock (flock with LOCK_EX: this test
    program has its own flock, which the dynamic linker finds before the C
    library's) made while an object of this class lives, each counted as it
    is made, before it is granted. For a test that must know a second caller
    is waiting at a lock before the first lets go of it. */
class ScopedLockWatch
{
public:
    ScopedLockWatch();
    ~ScopedLockWatch();

    /** Waits until this many requests were made; false when they were not
        within a bound only a hung caller reaches. */
    bool waitForRequests(int count) const;

    JUCE_DECLARE_NON_COPYABLE(ScopedLockWatch)
};

/** Nothing: called where the lock rules of ScopedForeignDisk are needed, so
    that a test program that uses that class links the flock here, which
    carries them out. */
void linkLockRules();

} // namespace tarnwhistle::test
