#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle::test
{

/** A folder that stands for a disk of another kind than the tests' own, as a
    data folder on an exFAT stick or a network share is. While an object of
    this class lives, below that folder (this test program has its own openat,
    mkdirat, linkat and renameat2, which the dynamic linker finds before the C
    library's):
    - a new name (openat with O_CREAT, mkdirat, or the target of linkat or
      renameat2) that holds a character exFAT does not allow ("*:<>?\|, and the
      control characters) fails with refusedNameError, unless that is 0;
    - with ignoresCase, a new name that differs from one its folder holds only
      in ASCII letter case fails with EEXIST, as the name is taken;
    - with refusesNoReplace, renameat2 told not to replace fails with EINVAL,
      as on a disk that cannot be told so;
    - without takesLinks, linkat fails with EPERM;
    - without keepsShape, as FAT through its FUSE driver: ftruncate fails
      with EPERM, fchmod and fchmodat with ENOSYS, and lseek asked where data
      or a hole lies with EINVAL;
    - without keepsRenamedFolders, as FAT through its FUSE driver again: a
      folder renamed on the disk (rename, renameat or renameat2) arrives
      empty, what it held lost;
    - without setsAside, or without keepsShape, fallocate fails with
      EOPNOTSUPP, as on a disk that reserves nothing;
    - with locks other than kept, flock asked for an exclusive lock on a
      descriptor of anything on the disk fails: with EBADF unless the
      descriptor is open for writing (onlyForWriting: a network home, where
      such a lock is a byte-range lock), or with ENOLCK always (none: a disk
      that keeps no locks); with onlyThisMachine it is granted at once and
      excludes no one (a network disk mounted with nolock, whose locks reach
      only the processes of the machine that took them: to processes that
      stand for two machines they reach no one, and within one machine its
      own lock lines them up anyway);
    - with saysItIsFat, fstatfs of anything on the disk gives FAT's type, as
      the system's own FAT driver does;
    - with fatThroughFuse, fstatfs of anything on the disk gives FUSE's type,
      and the process's mount table (/proc/self/mountinfo, opened with
      openat) shows the folder as a mount of FAT's FUSE driver.
    Everything else goes on to the real call. */
class ScopedForeignDisk
{
public:
    enum class Locks
    {
        kept,
        onlyForWriting,
        none,
        onlyThisMachine
    };

    struct Kind
    {
        int refusedNameError = 0;
        bool ignoresCase = false;
        bool refusesNoReplace = false;
        bool takesLinks = true;
        bool keepsShape = true;
        bool keepsRenamedFolders = true;
        bool setsAside = true;
        Locks locks = Locks::kept;
        bool saysItIsFat = false;
        bool fatThroughFuse = false;
    };

    /** exFAT as its FUSE driver shows it: a refused name is "not there", and
        nothing is set aside. */
    static constexpr Kind exFat{ENOENT, true, true, false, true, true, false, Locks::kept, false, false};

    /** FAT through its FUSE driver (fusefat): a refused name is "not
        permitted", and it keeps no shape and no renamed folder's contents. */
    static constexpr Kind fat{EPERM, true, true, false, false, false, false, Locks::kept, false, true};

    /** A home on a network disk, as the system's NFS client keeps one: a
        rename cannot be told not to replace, nothing is set aside, and an
        exclusive lock needs a descriptor open for writing. */
    static constexpr Kind networkHome{0, false, true, true, true, true, false, Locks::onlyForWriting, false, false};

    ScopedForeignDisk(const juce::File& folder, Kind kind);
    ~ScopedForeignDisk();

    /** Calls refused since the scope began. */
    int refusals() const;

    /** A folder on the disk is full, as FAT through its FUSE driver tells it
        when no cluster is left for the folder to grow by: from now on every
        new name in it or below it (openat with O_CREAT, mkdirat, the target
        of a link or rename) fails with EPERM. */
    void fillUp(const juce::File& folder);

    JUCE_DECLARE_NON_COPYABLE(ScopedForeignDisk)
};

/** Why creating name in the folder open as folderFd is refused there, or 0. */
int foreignDiskRefusesName(int folderFd, const char* name);

/** True when a rename into the folder open as folderFd told not to replace is refused. */
bool foreignDiskRefusesNoReplace(int folderFd, const char* name);

/** A mount table of the disk's own when name is the process's mount table
    and the disk shows one: an open descriptor of it; else -1. */
int foreignDiskMountTable(const char* name);

/** Why an exclusive lock on the open descriptor fd is refused there, or 0. */
int foreignDiskRefusesLock(int fd);

/** True when an exclusive lock on the open descriptor fd is granted there
    without being taken: the disk's locks reach no other process. */
bool foreignDiskLockReachesNoOne(int fd);

/** After a rename that put name in the folder open as folderFd: on a disk
    that keeps no renamed folder's contents, a folder there is emptied. */
void foreignDiskRenamed(int folderFd, const char* name);

} // namespace tarnwhistle::test
