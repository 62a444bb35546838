#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <functional>

namespace tarnwhistle::test
{

/** A disk that fills: while an object of this class lives, write() into a file
    at or below the given path (this test program has its own write, which the
    dynamic linker finds before the C library's) goes through for the given
    number of calls and then fails with the given error, every time after.
    Writes anywhere else go on to the real write. Ending the scope is space
    coming back. */
class ScopedFailingWrite
{
public:
    ScopedFailingWrite(const juce::File& under, int writesBeforeFailure, int error = ENOSPC);
    ~ScopedFailingWrite();

    /** Writes below the path that failed since the scope began. */
    int failures() const;

    JUCE_DECLARE_NON_COPYABLE(ScopedFailingWrite)
};

/** Something that happens at a write into a file at or below the given
    path, before the write goes on: a host that ends while it writes, say.
    The first writesBefore writes there go through; the action runs at the
    next, once. Shares the interception with ScopedFailingWrite, so only one
    of the two at a time. */
class ScopedActionAtWrite
{
public:
    ScopedActionAtWrite(const juce::File& under, std::function<void()> action, int writesBefore = 0);
    ~ScopedActionAtWrite();

    JUCE_DECLARE_NON_COPYABLE(ScopedActionAtWrite)
};

/** A quota that the disk's figures do not show: while an object of this
    class lives, the files at or below the given folder may hold only so many
    bytes in all (their lengths added up when each call is made). A write()
    into one of them that would pass that goes only as far as it allows, and
    the next fails with EDQUOT; a fallocate() that would pass it fails with
    EDQUOT and sets nothing aside. Shares the interception of write() with
    the two above, so only one of the three at a time. */
class ScopedQuota
{
public:
    ScopedQuota(const juce::File& folder, juce::uint64 bytes);
    ~ScopedQuota();

    /** The user's quota is raised, or lowered. */
    void setBytes(juce::uint64 bytes);

    /** Bytes written below the folder since the scope began. */
    juce::uint64 written() const;

    JUCE_DECLARE_NON_COPYABLE(ScopedQuota)
};

/** How much of the quota above a write (or, without isWrite, a reservation)
    of length bytes on the open descriptor fd may take, or -1 when no quota
    is armed for it. */
juce::int64 quotaAllows(int fd, juce::uint64 bytes, bool isWrite);

/** A disk that cannot be forced to write out what it holds, as one that fails
    or is pulled: while an object of this class lives, syncfs on a descriptor
    of anything at or below the given path (this test program has its own
    syncfs, which the dynamic linker finds before the C library's) fails with
    the given error. Every other sync goes on to the real call. */
class ScopedFailingSync
{
public:
    explicit ScopedFailingSync(const juce::File& under, int error = EIO);
    ~ScopedFailingSync();

    /** Syncs that failed since the scope began. */
    int failures() const;

    JUCE_DECLARE_NON_COPYABLE(ScopedFailingSync)
};

} // namespace tarnwhistle::test
