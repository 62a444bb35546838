#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <functional>

namespace tarnwhistle::test
{

/** A file or folder that cannot be opened, as one left by another account: tests
    run as root here, whom no permission stops. While an object of this class
    lives, open on that path, or openat of a name that leads to it from its
    folder's descriptor (this test program has its own open and openat, which
    the dynamic linker finds before the C library's), fails with the given
    error. Every other path goes on to the real call. */
class ScopedFailingOpen
{
public:
    explicit ScopedFailingOpen(const juce::File& file, int error = EACCES);
    ~ScopedFailingOpen();

    /** Opens of the path that failed since the scope began. */
    int failures() const;

    JUCE_DECLARE_NON_COPYABLE(ScopedFailingOpen)
};

/** Something that happens to a file or folder at the moment it is first opened
    (by open, or openat from its folder), before the open itself goes on: a
    folder swapped for a link between the listing that saw it and the open,
    say. With opensBefore, that many opens go through first. The action runs
    once; the open then goes on to the real call. Shares
    the interception with ScopedFailingOpen: only one of the two at a time. */
class ScopedActionBeforeOpen
{
public:
    ScopedActionBeforeOpen(const juce::File& file, std::function<void()> action, int opensBefore = 0);
    ~ScopedActionBeforeOpen();

    JUCE_DECLARE_NON_COPYABLE(ScopedActionBeforeOpen)
};

} // namespace tarnwhistle::test
