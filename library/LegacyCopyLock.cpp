#include "library/LegacyCopyLock.h"

#include "library/LegacyCopyRules.h"

#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
constexpr int lockFileFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

/** The lock file names a data folder may hold before the copy gives up on
    them: each is passed over only for an item of the user's at it. */
constexpr int lastLockNumber = 100;

using Clock = std::chrono::steady_clock;

/** An exclusive lock on the open file, asked for again until the deadline
    while another holder has it: a hung host must not hold a store operation
    for as long as it hangs. 0, legacyCopyLockHeld, or the reason. */
int lockExclusively(int fd, Clock::time_point deadline)
{
    for (;;)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return errno;
        if (Clock::now() >= deadline)
            return legacyCopyLockHeld;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

/** The lock of this machine's own for the data folder open as rootFd, or -1
    with errno set. Named after the folder itself, however it is reached, and
    after the user: in the temporary folder another user's file may hold the
    name, and it is never taken for ours. */
int openMachineLock(int rootFd)
{
    struct stat root = {};
    if (::fstat(rootFd, &root) != 0)
        return -1;
    const auto path = thisMachinesLockFolder() + "/.tarnwhistle-copy-" + std::to_string(::geteuid()) + "-" +
                      std::to_string(root.st_dev) + "-" + std::to_string(root.st_ino) + ".lock";
    OwnedDescriptor file(::open(path.c_str(), lockFileFlags, S_IRUSR | S_IWUSR));
    struct stat info = {};
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0)
        return -1;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return errno = EACCES, -1;
    return file.release();
}

/** True when an item is at name in the folder open as rootFd. */
bool holdsItem(int rootFd, const char* name)
{
    struct stat info = {};
    return ::fstatat(rootFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

/** The lock file in the data folder, open for writing, or -1 with errno set.
    An item of the user's at its name that is not a plain file this user may
    write (a link, a folder, a file root left there, one made read-only or
    immutable) is left as it is, and the next numbered name taken: every
    instance meets the same items and so takes the same file. */
int openDiskLock(int rootFd)
{
    for (int number = 1; number <= lastLockNumber; ++number)
    {
        const auto name = numberedLegacyCopyName(legacyCopyLockName, number);
        OwnedDescriptor file(::openat(rootFd, name.c_str(), lockFileFlags, S_IRUSR | S_IWUSR));
        if (!file.isOpen())
        {
            const auto error = errno;
            // A name the disk will not make a file at is no item in the way.
            if (!holdsItem(rootFd, name.c_str()))
                return errno = error, -1;
            continue;
        }
        struct stat info = {};
        if (::fstat(file.get(), &info) != 0)
            return -1;
        if (S_ISREG(info.st_mode))
            return file.release();
    }
    return errno = EEXIST, -1;
}
} // namespace

int LegacyCopyLock::take(int rootFd, int waitMilliseconds)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMilliseconds);

    // Without this machine's lock the disk's may still do; the reason is kept
    // for a disk that keeps none either. Another holder of it is an instance
    // on this machine: the wait ends there.
    onThisMachine.reset(openMachineLock(rootFd));
    const auto machineError = onThisMachine.isOpen() ? lockExclusively(onThisMachine.get(), deadline) : errno;
    if (machineError == legacyCopyLockHeld)
        return machineError;
    if (machineError != 0)
        onThisMachine.reset(-1);

    onTheDisk.reset(openDiskLock(rootFd));
    if (!onTheDisk.isOpen())
        return errno;
    const auto diskError = lockExclusively(onTheDisk.get(), deadline);
    if (diskError == 0)
        return 0;
    onTheDisk.reset(-1);
    if (!keepsNoLocks(diskError))
        return diskError;
    return machineError;
}

} // namespace tarnwhistle
