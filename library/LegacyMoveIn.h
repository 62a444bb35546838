#pragma once

#include "library/LegacyCopyRules.h"
#include "records/FolderLister.h"

#include <vector>

namespace tarnwhistle
{

/** Moves a finished copy into the data folder name by name, and alone decides
    what the data folder keeps: nothing there is ever replaced. A folder of a
    name the data folder holds as a folder too is merged into it; any other
    item of a name it holds stays in the copy and is named. Both folders lie on
    one disk, so each move is a rename; where that disk cannot be told not to
    replace, a file is linked in instead, or, where it takes no links, copied
    into a new file, each of which fails on a name that is there. */
/** Puts the file called fromName in the folder open as fromFd into the one
    open as toFd as toName, never over anything (EEXIST when that name is
    there): as a hard link, or, on a disk that takes no links, as a copy made
    in a new file with the same permission bits. The original stays. 0, or
    the system's reason. */
int linkOrCopyNew(int fromFd, const char* fromName, int toFd, const char* toName);

class LegacyMoveIn
{
public:
    /** Moves what the folder open as fromFd holds into the one open as toFd,
        leaving out the copy's working names at the top. 0, or the system's
        reason for a failure of ours (a look, a move or a copy that failed),
        which ends it: a later run moves in the rest. */
    int moveAll(int fromFd, int toFd);

    /** What the data folder held already, and kept. */
    const std::vector<LeftBehind>& kept() const noexcept { return keptItems; }

private:
    int moveFolder(int fromFd, int toFd, const juce::String& path, bool isTop);
    int moveEntry(int fromFd, int toFd, const FolderLister::RawEntry& entry, const juce::String& named);
    int mergeFolder(int fromFd, int toFd, const FolderLister::RawEntry& entry, const juce::String& named,
                    bool madeHere);

    std::vector<LeftBehind> keptItems;
};

} // namespace tarnwhistle
