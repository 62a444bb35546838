#include "library/LegacyCopyRoom.h"

#include "library/CheckedFileWrites.h"
#include "library/LegacyCopyRules.h"

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
using Need = LegacyTreeCopy::Need;

/** Long enough that a disk keeping no holes shows the blocks it took for it. */
constexpr juce::uint64 holeProbeBytes = 64 * 1024;

/** Makes the question's file in the folder open as folderFd, hands it to
    ask, and removes it, with whatever the disk set aside for it. */
int withQuestionFile(int folderFd, const std::function<int(int)>& ask)
{
    const auto fd = ::openat(folderFd, legacyCopyRoomName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno;
    const auto error = ask(fd);
    ::close(fd);
    if (::unlinkat(folderFd, legacyCopyRoomName, 0) != 0 && error == 0)
        return errno;
    return error;
}
} // namespace

bool figuresShowRoomFor(const struct statvfs& disk, const Need& need)
{
    const auto blockBytes = static_cast<juce::uint64>(disk.f_frsize != 0 ? disk.f_frsize : disk.f_bsize);
    return (disk.f_blocks == 0 || static_cast<juce::uint64>(disk.f_bavail) * blockBytes >= need.bytes) &&
           (disk.f_files == 0 || static_cast<juce::uint64>(disk.f_favail) >= need.items);
}

int LegacyCopyRoom::ask(int folderFd)
{
    folder = folderFd;
    // A disk that does not answer says no more than one that counts nothing.
    figuresKnown = ::fstatvfs(folderFd, &figures) == 0;
    if (figuresKnown)
    {
        answers.blockBytes =
            juce::jmax(juce::uint64(1),
                       static_cast<juce::uint64>(figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize));
        answers.totalBytes = static_cast<juce::uint64>(figures.f_blocks) * answers.blockBytes;
    }
    // FAT, as the system's own driver mounts it, takes no file of 4 GiB or more.
    struct statfs kind = {};
    if (::fstatfs(folderFd, &kind) == 0 && kind.f_type == MSDOS_SUPER_MAGIC)
        answers.largestFile = 0xffffffffu;

    return withQuestionFile(
        folderFd,
        [this](int fd)
        {
            // A disk that keeps holes takes no blocks for a file made longer.
            // One that will not lengthen a file, or not for this process,
            // has the copy's bytes written whole.
            const auto lengthened = setFileLength(fd, holeProbeBytes);
            if (lengthened != 0 && !diskDoesNotDo(lengthened) && !isPastLargestFile(lengthened))
                return lengthened;
            struct stat info = {};
            if (lengthened == 0 && ::fstat(fd, &info) != 0)
                return errno;
            answers.keepsHoles =
                lengthened == 0 && static_cast<juce::uint64>(info.st_blocks) * 512 < holeProbeBytes;
            return 0;
        });
}

bool LegacyCopyRoom::figuresShowRoomFor(const Need& need) const
{
    return !figuresKnown || tarnwhistle::figuresShowRoomFor(figures, need);
}

int LegacyCopyRoom::reserve(const Need& need)
{
    if (!setsAside || need.bytes == 0)
        return 0;
    const auto error = withQuestionFile(
        folder,
        [&need](int fd)
        {
            // Beyond the file's end, so that its length, and with it the
            // process's file-size limit, stays out of it.
            while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(need.bytes)) != 0)
                if (errno != EINTR)
                    return errno;
            return 0;
        });
    // A disk that sets nothing aside, or nothing as large in one file.
    if (diskDoesNotDo(error) || isPastLargestFile(error))
    {
        setsAside = false;
        return 0;
    }
    return error;
}

} // namespace tarnwhistle
