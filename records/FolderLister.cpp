#include "records/FolderLister.h"

#include "records/EscapedName.h"
#include "records/OutsideText.h"
#include "records/OwnedDescriptor.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
    explicit OpenFolder(OwnedDescriptor fd) : dir(fd.get() >= 0 ? ::fdopendir(fd.get()) : nullptr)
    {
        if (dir != nullptr)
            fd.release();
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

// The next entry, or nullptr at the end of the folder and on an error, which
// only errno tells apart.
const dirent* nextEntry(DIR* folder, int& error)
{
    errno = 0;
    const auto* entry = ::readdir(folder);
    if (entry == nullptr && errno != 0)
        error = errno;
    return entry;
}

// The raw names in a folder, read whole before any is removed: entries removed
// while a stream is read may or may not be reported again. The error that
// kept the folder from being read to its end, or 0.
int rawNamesIn(int folderFd, std::vector<std::string>& names)
{
    const OpenFolder folder(OwnedDescriptor(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)));
    if (folder.get() == nullptr)
        return errno != 0 ? errno : EBADF;

    // The copy shares its position with the caller's descriptor, which may
    // have been read before.
    ::rewinddir(folder.get());
    int error = 0;
    while (const auto* entry = nextEntry(folder.get(), error))
        if (!isDotOrDotDot(entry->d_name))
            names.emplace_back(entry->d_name);
    return error;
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

    if (depth >= FolderLister::maxRemovalDepth || FolderLister::isMountRoot(parentFd, name))
        return false;

    // O_NOFOLLOW: should the folder be swapped for a link meanwhile, the open
    // fails instead of emptying whatever the link points to.
    const OwnedDescriptor fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return false;

    std::vector<std::string> children;
    bool whole = rawNamesIn(fd.get(), children) == 0;
    for (const auto& child : children)
        whole = removeEntry(fd.get(), child.c_str(), depth + 1) && whole;

    return whole && (::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}
} // namespace

bool FolderLister::isMountRoot(int folderFd, const char* name)
{
    struct statx info = {};
    if (::statx(folderFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &info) != 0)
        return false;
    if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // A system too old to say: another disk at least shows by its device.
    struct stat folder = {};
    return ::fstat(folderFd, &folder) == 0 &&
           (folder.st_dev != makedev(info.stx_dev_major, info.stx_dev_minor));
}

bool FolderLister::isPlainName(const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsChar('/');
}

FolderLister::Listing FolderLister::list(const juce::File& folder)
{
    Listing listing;
    const OpenFolder open(
        OwnedDescriptor(::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (open.get() == nullptr)
    {
        // Not there, or not a folder, is an empty folder; anything else (no
        // right to read it, no descriptor left) says nothing of what it holds.
        listing.complete = errno == ENOENT || errno == ENOTDIR;
        listing.error = listing.complete ? 0 : errno;
        return listing;
    }

    auto& entries = listing.entries;
    int readError = 0;
    const auto fd = ::dirfd(open.get());
    while (const auto* found = nextEntry(open.get(), readError))
    {
        const char* raw = found->d_name;
        const auto length = std::strlen(raw);
        if (isDotOrDotDot(raw))
            continue;
        if (!isStrictUtf8(raw, length))
        {
            listing.leftOut.push_back({escapedName(raw, length), 0});
            continue;
        }

        struct stat own
        {
        };
        if (::fstatat(fd, raw, &own, AT_SYMLINK_NOFOLLOW) != 0)
        {
            // Gone since the folder was read is no longer in it; anything else
            // (a folder that can be read but not searched, no memory) leaves
            // an entry out that is still there.
            if (const auto error = errno; error != ENOENT)
            {
                listing.complete = false;
                listing.leftOut.push_back({escapedName(raw, length), error});
            }
            continue;
        }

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
    if (readError != 0)
    {
        listing.complete = false;
        listing.error = readError;
    }
    return listing;
}

FolderLister::RawListing FolderLister::listRaw(int folderFd)
{
    RawListing listing;
    std::vector<std::string> names;
    listing.error = rawNamesIn(folderFd, names);
    listing.entries.reserve(names.size());
    for (auto& name : names)
    {
        RawEntry entry;
        if (::fstatat(folderFd, name.c_str(), &entry.info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            // Gone since the folder was read is no longer in it.
            if (errno == ENOENT)
                continue;
            entry.error = errno;
        }
        entry.name = std::move(name);
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

juce::File FolderLister::childOf(const juce::File& folder, const juce::String& name)
{
    if (!isPlainName(name))
        return {};
    return juce::File::createFileWithoutCheckingPath(
        juce::File::addTrailingSeparator(folder.getFullPathName()) + name);
}

bool FolderLister::removeTree(const juce::File& target)
{
    const auto parent = target.getParentDirectory();
    const auto name = target.getFileName();
    // "." or ".." as the last name would make the folder above the target's
    // the one that is emptied.
    if (parent == target || !isPlainName(name))
        return false;

    const OwnedDescriptor parentFd(
        ::open(parent.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.get() < 0)
        return errno == ENOENT;

    return removeEntry(parentFd.get(), name.toRawUTF8(), 0);
}

} // namespace tarnwhistle
