#include "records/FolderLister.h"

#include "records/OutsideText.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

/** Owns a directory stream; closing it closes the descriptor it was opened on. */
class OpenFolder
{
public:
    explicit OpenFolder(int fd) : dir(fd >= 0 ? ::fdopendir(fd) : nullptr)
    {
        if (fd >= 0 && dir == nullptr)
            ::close(fd);
    }

    ~OpenFolder()
    {
        if (dir != nullptr)
            ::closedir(dir);
    }

    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    DIR* get() const noexcept { return dir; }

private:
    DIR* dir;
};

// The raw names in a folder, read whole before any is removed: entries removed
// while a stream is read may or may not be reported again.
std::vector<std::string> rawNamesIn(int folderFd)
{
    std::vector<std::string> names;
    const OpenFolder folder(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (folder.get() == nullptr)
        return names;

    while (const auto* entry = ::readdir(folder.get()))
        if (!isDotOrDotDot(entry->d_name))
            names.emplace_back(entry->d_name);
    return names;
}

bool removeEntry(int parentFd, const char* name, int depth)
{
    struct stat info
    {
    };
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;

    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;

    if (depth >= FolderLister::maxRemovalDepth)
        return false;

    // O_NOFOLLOW: should the folder be swapped for a link meanwhile, the open
    // fails instead of emptying whatever the link points to.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;

    bool whole = true;
    for (const auto& child : rawNamesIn(fd))
        whole = removeEntry(fd, child.c_str(), depth + 1) && whole;
    ::close(fd);

    return whole && (::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}
} // namespace

std::vector<FolderLister::Entry> FolderLister::list(const juce::File& folder)
{
    std::vector<Entry> entries;
    const OpenFolder open(::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (open.get() == nullptr)
        return entries;

    const auto fd = ::dirfd(open.get());
    while (const auto* found = ::readdir(open.get()))
    {
        const char* raw = found->d_name;
        const auto length = std::strlen(raw);
        if (isDotOrDotDot(raw) || !isStrictUtf8(raw, length))
            continue;

        struct stat own
        {
        };
        if (::fstatat(fd, raw, &own, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since the folder was read

        Entry entry;
        entry.isLink = S_ISLNK(own.st_mode);
        auto target = own;
        const bool resolved = !entry.isLink || ::fstatat(fd, raw, &target, 0) == 0;
        entry.isFolder = resolved && S_ISDIR(target.st_mode);
        entry.isRegularFile = resolved && S_ISREG(target.st_mode);
        entry.name = juce::String::fromUTF8(raw, static_cast<int>(length));
        entry.file = childOf(folder, entry.name);
        entries.push_back(std::move(entry));
    }
    return entries;
}

juce::File FolderLister::childOf(const juce::File& folder, const juce::String& name)
{
    return juce::File::createFileWithoutCheckingPath(
        juce::File::addTrailingSeparator(folder.getFullPathName()) + name);
}

bool FolderLister::removeTree(const juce::File& target)
{
    const auto parent = target.getParentDirectory();
    const auto name = target.getFileName();
    if (parent == target || name.isEmpty())
        return false;

    const int parentFd = ::open(parent.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return errno == ENOENT;

    const bool removed = removeEntry(parentFd, name.toRawUTF8(), 0);
    ::close(parentFd);
    return removed;
}

} // namespace tarnwhistle
