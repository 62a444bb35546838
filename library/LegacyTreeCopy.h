#pragma once

#include "records/FolderLister.h"

#include <juce_core/juce_core.h>

#include <set>
#include <string>
#include <vector>

namespace tarnwhistle
{

/** Copies the real folders and regular files below an older data folder into a
    new folder, and keeps, for everything it did not copy, where it is below
    the older folder and why it stayed there. Nothing in the older folder is
    changed, and nothing outside it is read: every entry is opened relative to
    its folder without following a link, so one swapped for a link meanwhile
    is refused.

    It tells the source's failures from its own. What the older folder will not
    give (an entry that cannot be looked at, opened or read to its end, one
    that changed meanwhile, a name that is not UTF-8, a link, pipe, device or
    socket, a folder nested deeper than a copy can be removed) is left behind
    and named. A failure on the copy's side (no space left, a write error) ends
    the copy: what it made is then not whole, and the caller throws it away.

    Files keep their permission bits; folders too, with the owner's read,
    write and search added, so that whatever the copy makes it can also fill
    and remove. Nothing is synced here: the caller forces the whole copy to
    disk once. */
class LegacyTreeCopy
{
public:
    struct LeftBehind
    {
        juce::String path; // below the older folder, escaped, "/" after a folder's name
        juce::String reason;
    };

    /** Folders this many levels below the older folder, and anything deeper,
        are left behind: a copy that fails must be removable whole. */
    static constexpr int maxFolderDepth = FolderLister::maxRemovalDepth - 1;

    /** Copies what the folder open as sourceFd holds into the empty folder open
        as targetFd. Where the data folder open as rootFd already holds a name
        (a folder merges with a folder of the same name), the copy leaves the
        older item behind rather than overwrite it. Names in reservedNames are
        the copy's own at the top of the data folder: an item of the older
        folder with one of them is left behind. 0 when the copy is whole but
        for what is left behind; otherwise the system's reason for the failure
        on the copy's side that ended it. */
    int copy(int sourceFd, int targetFd, int rootFd, const std::set<std::string>& reservedNames);

    /** Names the copy at the top of the older folder, whether copied or not. */
    const std::set<std::string>& topLevelNames() const noexcept { return topNames; }

    const std::vector<LeftBehind>& leftBehind() const noexcept { return left; }

    /** Plain text for the user: what stayed behind and why, and where to find it. */
    juce::String noteText(const juce::File& source) const;

    /** For an older folder that could not be opened at all. */
    void leaveAll(int error);

private:
    int copyFolder(int sourceFd, int targetFd, int rootFd, const juce::String& path, int depth);
    int copyEntry(int sourceFd, int targetFd, int rootFd, const FolderLister::RawEntry& entry,
                  const juce::String& path, int depth);
    int copyFile(int sourceFd, int targetFd, const FolderLister::RawEntry& entry, const juce::String& path);
    /** The listed entry opened for reading with these extra flags, never
        through a link; -1, with the entry left behind, when it cannot be
        opened or is no longer what the listing saw. */
    int openListed(int sourceFd, const FolderLister::RawEntry& entry, int flags, const juce::String& named);
    void leave(const juce::String& path, const juce::String& reason);

    std::vector<LeftBehind> left;
    std::set<std::string> topNames;
    std::set<std::string> reserved;
};

} // namespace tarnwhistle
