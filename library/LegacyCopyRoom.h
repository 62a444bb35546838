#pragma once

#include "library/LegacyTreeCopy.h"

#include <sys/statvfs.h>

namespace tarnwhistle
{

/** False only when a disk's own figures show less room or fewer free items
    than need: a disk that counts no blocks (a tmpfs without a limit, FAT of
    small clusters through its FUSE driver, a FUSE disk that does not say)
    tells nothing of its room, and some (btrfs, FAT through FUSE) count no
    items. */
bool figuresShowRoomFor(const struct statvfs& disk, const LegacyTreeCopy::Need& need);

/** What a user may ever have of a disk by its figures: its blocks, less
    those kept for root. The room the copy asks for is judged by what is
    free to a user, so what can never be is judged the same way, even for a
    host run as root. */
juce::uint64 usersShareOf(const struct statvfs& disk);

/** True when the folder open as folderFd lies on FAT through its FUSE
    driver, as the process's mount table names it. */
bool isFatThroughFuse(int folderFd);

/** The data folder's disk asked, before anything of the older folder is read
    or written, what a copy may take of it: its figures, whether it keeps
    holes, the largest file it takes, and at last whether it will set the
    copy's bytes aside. A quota is in none of the figures; only the disk's
    answer to a reservation shows it without filling it. The questions go
    through a file of the copy's own (legacyCopyRoomName) in the copy's
    folder, made for each question and removed once it is answered. */
class LegacyCopyRoom
{
public:
    /** Asks through the copy's new folder open as folderFd, on a disk that is
        FAT through its FUSE driver or not (isFatThroughFuse). 0, or the
        system's reason: a want of room when the disk will not take even the
        question's few blocks. */
    int ask(int folderFd, bool fatThroughFuse);

    /** The disk as the copy is to take it. */
    const LegacyTreeCopy::Disk& disk() const noexcept { return answers; }

    /** True unless the disk's figures plainly show too little; see
        figuresShowRoomFor. */
    bool figuresShowRoomFor(const LegacyTreeCopy::Need& need) const;

    /** Has the disk set need's bytes aside, and lets them go at once. 0 when
        it did, or when it sets nothing aside (reserves() then says so); a
        want of room (a quota among them) when it will not, and nothing was
        written. */
    int reserve(const LegacyTreeCopy::Need& need);

    /** False once the disk was found to set nothing aside: it can then be
        asked for room only by writing into it. */
    bool reserves() const noexcept { return setsAside; }

private:
    int folder = -1;
    bool figuresKnown = false;
    struct statvfs figures = {};
    LegacyTreeCopy::Disk answers;
    bool setsAside = true;
};

} // namespace tarnwhistle
