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

/** Moves a whole copy into the data folder item by item, and alone decides
    what the data folder keeps: nothing there is ever replaced. A folder of a
    name the data folder holds as a folder too is merged into it; any other
    item of a name it holds stays in the copy and is named. Where the disk
    cannot be told not to replace, a folder is made in the data folder and
    merged, never renamed: FAT through its FUSE driver loses what a renamed
    folder holds. Each item is whole in the copy before it is moved, so a stop
    at any point leaves every name in the data folder whole, and a later run
    moves in the rest. */
class LegacyMoveIn
{
public:
    /** Moves what the folder open as fromFd holds into the one open as toFd,
        leaving out the copy's working names at the top. 0, or the system's
        reason for a failure of ours (a look or a move that failed), which ends
        it. Folders are opened anew from the tops, name by name, so it holds a
        handful of descriptors however deep the folders. */
    int moveAll(int fromFd, int toFd);

    /** What the data folder held already, and kept. */
    const std::vector<LeftBehind>& kept() const noexcept { return keptItems; }

private:
    using FolderPath = std::vector<std::string>;
    int moveFolder(int fromTop, int toTop, const FolderPath& path);

    std::vector<LeftBehind> keptItems;
    std::vector<FolderPath> pending;
};

} // namespace tarnwhistle
