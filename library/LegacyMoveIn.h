#pragma once

#include "library/LegacyCopyRules.h"

#include <string>
#include <vector>

namespace tarnwhistle
{

/** Puts the item called fromName in the folder open as fromFd into the one
    open as toFd as toName, in one rename, never over anything: EEXIST when
    toName is taken. Where the disk cannot be told not to replace, the look
    and the rename are taken together under the copy's lock, which every
    instance of the plug-in takes before it touches the copy. Both folders
    lie on one disk. 0, or the system's reason. */
int placeWithoutReplacing(int fromFd, const char* fromName, int toFd, const char* toName);

/** Removes, from the folder called name in the one open as parentFd (an
    earlier copy of the older data folder), each regular file whose bytes
    lie at the same place below the folder open as arrivedFd, and each
    folder that leaves empty. Whatever did not arrive stays where it is; no
    link is followed and no mount gone into. True when nothing of it is
    left. */
bool removeWhatArrived(int parentFd, const char* name, int arrivedFd);

/** Moves a whole copy into the data folder item by item, and alone decides
    what the data folder keeps: nothing there is ever replaced. A folder of a
    name the data folder holds as a folder too is merged into it; a file of
    a name it holds with the same bytes is there already; any other item of
    a name it holds stays in the copy and is named, and so is one that a
    folder of the user's will not take. The library's index, which only sums
    up the entries, is the one exception: where the data folder has its own,
    the copy's is left, and the data folder's is to be made anew over both.
    Where the disk cannot be told not to replace, a folder is made in the
    data folder and merged, never renamed: FAT through its FUSE driver loses
    what a renamed folder holds. Each item is whole in the copy before it is
    moved, so a stop at any point leaves every name in the data folder whole,
    and a later run moves in the rest. */
class LegacyMoveIn
{
public:
    /** fatThroughFuse: the disk answers EPERM when full, never for a folder
        of the user's that refuses an item. */
    explicit LegacyMoveIn(bool fatThroughFuse = false) : fullAnswersNotPermitted(fatThroughFuse) {}

    /** Moves what the folder open as fromFd holds into the one open as toFd,
        leaving out the copy's working names at the top. 0, or the system's
        reason for a failure of ours (a look or a move that failed), which ends
        it. Folders are opened anew from the tops, name by name, so it holds a
        handful of descriptors however deep the folders. */
    int moveAll(int fromFd, int toFd);

    /** What did not arrive: the data folder held another item of its name, or
        its folder there would not take it. */
    const std::vector<LeftBehind>& kept() const noexcept { return keptItems; }

    /** The copy's library was merged into one the data folder held: its
        index no longer sums up all its entries. */
    bool libraryIndexIsStale() const noexcept { return indexStale; }

private:
    using FolderPath = std::vector<std::string>;
    int moveFolder(int fromTop, int toTop, const FolderPath& path);
    /** What to do with an item whose name the folder open as toFd holds: 0
        when it is there already or was named, mergeIt for a folder to merge,
        or the system's reason. */
    int meetTakenName(int fromFd, int toFd, const FolderPath& path, const std::string& name, bool isFolder,
                      const juce::String& shown);

    bool fullAnswersNotPermitted;
    bool indexStale = false;
    std::vector<LeftBehind> keptItems;
    std::vector<FolderPath> pending;
};

} // namespace tarnwhistle
