#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tarnwhistle::test
{

/** A folder that stands for another file system, as a data folder on another
    disk or a mount point does: while an object of this class lives, a rename
    (rename, renameat or renameat2: this test program has its own, which the
    dynamic linker finds before the C library's) from inside the folder to
    outside it, or from outside to inside, fails with EXDEV, as the system
    answers a rename across file systems. Renames within the folder, and
    everywhere else, go on to the real call. */
class ScopedFileSystemBoundary
{
public:
    explicit ScopedFileSystemBoundary(const juce::File& folder);
    ~ScopedFileSystemBoundary();

    /** Renames refused since the scope began. */
    int refusals() const;

    JUCE_DECLARE_NON_COPYABLE(ScopedFileSystemBoundary)
};

/** Something that happens right after a rename (rename, renameat or renameat2)
    has put an item at that path: a host that ends there, say. The action runs
    once, after the rename went through. */
class ScopedActionAfterRename
{
public:
    ScopedActionAfterRename(const juce::File& destination, std::function<void()> action);
    ~ScopedActionAfterRename();

    JUCE_DECLARE_NON_COPYABLE(ScopedActionAfterRename)
};

} // namespace tarnwhistle::test
