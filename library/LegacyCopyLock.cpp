#include "library/LegacyCopyLock.h"

#include "library/LegacyCopyRules.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
constexpr int lockFileFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

/** Waits for an exclusive lock on the open file. 0, or the reason. */
int lockExclusively(int fd)
{
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

/** The user's own runtime folder where there is one, else the system's
    temporary folder, which every user shares. */
std::string machineLockFolder()
{
    const auto* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info = {};
    if (runtime != nullptr && runtime[0] == '/' && ::lstat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid())
        return runtime;
    return "/tmp";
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
    const auto path = machineLockFolder() + "/.tarnwhistle-copy-" + std::to_string(::geteuid()) + "-" +
                      std::to_string(root.st_dev) + "-" + std::to_string(root.st_ino) + ".lock";
    OwnedDescriptor file(::open(path.c_str(), lockFileFlags, S_IRUSR | S_IWUSR));
    struct stat info = {};
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0)
        return -1;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return errno = EACCES, -1;
    return file.release();
}

/** The lock file in the data folder, open for writing, or -1 with errno set.
    A link, a folder or anything else of the user's at its name is left as it
    is, and the next numbered name taken: every instance meets the same items
    and so takes the same file. */
int openDiskLock(int rootFd)
{
    for (int number = 1;; ++number)
    {
        const auto name = numberedLegacyCopyName(legacyCopyLockName, number);
        OwnedDescriptor file(::openat(rootFd, name.c_str(), lockFileFlags, S_IRUSR | S_IWUSR));
        if (!file.isOpen() && errno != ELOOP && errno != EISDIR && errno != ENXIO)
            return -1;
        struct stat info = {};
        if (file.isOpen() && ::fstat(file.get(), &info) != 0)
            return -1;
        if (file.isOpen() && S_ISREG(info.st_mode))
            return file.release();
    }
}
} // namespace

int LegacyCopyLock::take(int rootFd)
{
    // Without this machine's lock the disk's may still do; the reason is kept
    // for a disk that keeps none either.
    onThisMachine.reset(openMachineLock(rootFd));
    auto machineError = onThisMachine.isOpen() ? lockExclusively(onThisMachine.get()) : errno;
    if (machineError != 0)
        onThisMachine.reset(-1);

    onTheDisk.reset(openDiskLock(rootFd));
    if (!onTheDisk.isOpen())
        return errno;
    const auto diskError = lockExclusively(onTheDisk.get());
    if (diskError == 0)
        return 0;
    onTheDisk.reset(-1);
    if (!keepsNoLocks(diskError))
        return diskError;
    return machineError;
}

} // namespace tarnwhistle
