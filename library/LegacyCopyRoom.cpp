#include "library/LegacyCopyRoom.h"

#include "library/CheckedFileWrites.h"
#include "library/LegacyCopyRules.h"
#include "records/OwnedDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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

/** More than any mount table holds; a longer one is not read past this. */
constexpr std::size_t mountTableLimit = 4 * 1024 * 1024;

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

/** A field of the mount table as the path it stands for: the table writes
    a space, a tab, a line break and a backslash as a backslash and three
    octal digits. */
std::string unescapedMountField(const std::string& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3')
        {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        }
        else
        {
            text += field[i];
        }
    }
    return text;
}

/** The kind of file system the folder open as folderFd lies on, as the
    process's mount table names it ("ext4", "fuse.fusefat"), or empty: the
    mount with the longest mount point that holds the folder's path. */
std::string mountKindOf(int folderFd)
{
    char link[64] = {};
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", folderFd);
    std::string path(4096, '\0');
    const auto length = ::readlink(link, path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(length));

    const OwnedDescriptor table(::openat(AT_FDCWD, "/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!table.isOpen())
        return {};
    std::string text;
    char chunk[16384];
    for (;;)
    {
        const auto got = ::read(table.get(), chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || text.size() > mountTableLimit)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
    }

    std::string kind;
    std::size_t longest = 0;
    std::size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const auto line = text.substr(start, end - start);
        start = end + 1;

        // id, parent, device, root, mount point, ..., "-", kind, source, options
        std::vector<std::string> fields;
        std::size_t at = 0;
        while (at < line.size())
        {
            const auto space = line.find(' ', at);
            fields.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
            if (space == std::string::npos)
                break;
            at = space + 1;
        }
        std::size_t separator = 5;
        while (separator < fields.size() && fields[separator] != "-")
            ++separator;
        if (fields.size() < 5 || separator + 1 >= fields.size())
            continue;
        const auto point = unescapedMountField(fields[4]);
        const bool holds = point == "/" || path == point ||
                           (path.size() > point.size() && path.compare(0, point.size(), point) == 0 &&
                            path[point.size()] == '/');
        if (holds && point.size() >= longest)
        {
            longest = point.size();
            kind = fields[separator + 1];
        }
    }
    return kind;
}
} // namespace

bool figuresShowRoomFor(const struct statvfs& disk, const Need& need)
{
    const auto blockBytes = static_cast<juce::uint64>(disk.f_frsize != 0 ? disk.f_frsize : disk.f_bsize);
    return (disk.f_blocks == 0 || static_cast<juce::uint64>(disk.f_bavail) * blockBytes >= need.bytes) &&
           (disk.f_files == 0 || static_cast<juce::uint64>(disk.f_favail) >= need.items);
}

juce::uint64 usersShareOf(const struct statvfs& disk)
{
    const auto blockBytes = static_cast<juce::uint64>(disk.f_frsize != 0 ? disk.f_frsize : disk.f_bsize);
    const auto blocks = static_cast<juce::uint64>(disk.f_blocks);
    // The blocks kept for root are what is free to root and not to anyone else.
    const auto keptForRoot = disk.f_bfree > disk.f_bavail
                                 ? static_cast<juce::uint64>(disk.f_bfree - disk.f_bavail)
                                 : juce::uint64(0);
    return (keptForRoot > blocks ? blocks : blocks - keptForRoot) * blockBytes;
}

bool isFatThroughFuse(int folderFd)
{
    struct statfs kind = {};
    if (::fstatfs(folderFd, &kind) != 0 || kind.f_type != FUSE_SUPER_MAGIC)
        return false;
    return mountKindOf(folderFd) == "fuse.fusefat";
}

int LegacyCopyRoom::ask(int folderFd, bool fatThroughFuse)
{
    folder = folderFd;
    // A disk that does not answer says no more than one that counts nothing.
    figuresKnown = ::fstatvfs(folderFd, &figures) == 0;
    if (figuresKnown)
    {
        answers.blockBytes =
            juce::jmax(juce::uint64(1),
                       static_cast<juce::uint64>(figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize));
        answers.usersBytes = usersShareOf(figures);
    }
    // FAT takes no file of 4 GiB or more, through the system's own driver or
    // through FUSE.
    struct statfs kind = {};
    if (fatThroughFuse || (::fstatfs(folderFd, &kind) == 0 && kind.f_type == MSDOS_SUPER_MAGIC))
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
