#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle::test
{

/** A disk with only so much room: while an object of this class lives,
    statvfs and fstatvfs of anything at or below the given folder (this test
    program has its own, which the dynamic linker finds before the C
    library's) report that many bytes free for an ordinary user, and the rest
    as the real disk says, unless set otherwise below. Writes are not limited: pair it with
    ScopedFailingWrite for a disk that also refuses them. */
class ScopedDiskRoom
{
public:
    ScopedDiskRoom(const juce::File& folder, juce::uint64 freeBytes);
    ~ScopedDiskRoom();

    /** The user makes room, or fills the disk further. */
    void setFreeBytes(juce::uint64 freeBytes);

    /** Its whole size, free or not. */
    void setTotalBytes(juce::uint64 totalBytes);

    /** Blocks free to root alone, beyond the free bytes every user has, as
        ext4 keeps 5 % of itself. */
    void setKeptForRoot(juce::uint64 bytes);

    /** Every block figure 0, as a tmpfs without a limit, FAT of small
        clusters through its FUSE driver or a FUSE disk that does not say. */
    void countNoBlocks();

    /** Every item figure 0, as btrfs. */
    void countNoItems();

    /** No answer at all (ENOSYS), as a FUSE disk that does not do statfs. */
    void answerNothing();

    /** How often the disk was asked for its room since the scope began. */
    int asked() const;

    JUCE_DECLARE_NON_COPYABLE(ScopedDiskRoom)
};

} // namespace tarnwhistle::test
