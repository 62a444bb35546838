#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle::test
{

/** A folder whose reading fails part-way, as on a failing disk or a network
    share that drops: while an object of this class lives, readdir on a stream
    of that folder (this test program has its own readdir, which the dynamic
    linker finds before the C library's) hands out the given number of entries
    ("." and ".." among them) and then returns nothing with errno set. Reads of
    every other folder go on to the real readdir. */
class ScopedFailingReaddir
{
public:
    ScopedFailingReaddir(const juce::File& folder, int entriesBeforeFailure, int error = EIO);
    ~ScopedFailingReaddir();

    /** Reads of the folder that failed since the scope began. */
    int failures() const;

    JUCE_DECLARE_NON_COPYABLE(ScopedFailingReaddir)
};

} // namespace tarnwhistle::test
