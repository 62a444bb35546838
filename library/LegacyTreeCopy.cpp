#include "library/LegacyTreeCopy.h"

#include "library/CheckedFileWrites.h"
#include "records/EscapedName.h"
#include "records/OutsideText.h"
#include "records/OwnedDescriptor.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
juce::String withSystemReason(const juce::String& what, int error)
{
    if (error == 0)
        return what;
    return what + " (" + juce::String(std::generic_category().message(error)) + ")";
}

juce::String escaped(const std::string& raw)
{
    return escapedName(raw.data(), raw.size());
}

constexpr const char* changedMeanwhile = "changed while it was copied";

// An open that O_NOFOLLOW refused, or that found another kind of entry than
// the listing saw, means the name was swapped meanwhile.
bool isSwapError(int error)
{
    return error == ELOOP || error == ENOTDIR;
}

bool isSameEntry(int fd, const struct stat& listed)
{
    struct stat opened
    {
    };
    return ::fstat(fd, &opened) == 0 && opened.st_dev == listed.st_dev && opened.st_ino == listed.st_ino;
}

juce::String whatItIs(const FolderLister::RawEntry& entry, int sourceFd)
{
    const auto mode = entry.info.st_mode;
    if (S_ISLNK(mode))
    {
        // Where it points is only read, never followed.
        std::string target(static_cast<std::size_t>(entry.info.st_size > 0 ? entry.info.st_size : 0) + 256,
                           '\0');
        const auto length = ::readlinkat(sourceFd, entry.name.c_str(), target.data(), target.size());
        if (length < 0)
            return "is a link, which is not followed";
        target.resize(static_cast<std::size_t>(length));
        return "is a link to " + escaped(target) + ", which is not followed";
    }
    if (S_ISFIFO(mode))
        return "is a named pipe";
    if (S_ISSOCK(mode))
        return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device";
    return "is neither a file nor a folder";
}

// Only the permission bits; a folder also keeps what its owner needs to fill
// it and, should the copy fail, to empty and remove it.
mode_t fileMode(const struct stat& info)
{
    return info.st_mode & 0777;
}

mode_t folderMode(const struct stat& info)
{
    return (info.st_mode & 0777) | S_IRWXU;
}

// The data folder's own entry of this name: ENOENT when it has none.
int lookInRoot(int rootFd, const std::string& name, struct stat& info)
{
    if (rootFd < 0)
        return ENOENT;
    return ::fstatat(rootFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}
} // namespace

int LegacyTreeCopy::copy(int sourceFd, int targetFd, int rootFd, const std::set<std::string>& reservedNames)
{
    left.clear();
    topNames.clear();
    reserved = reservedNames;
    return copyFolder(sourceFd, targetFd, rootFd, {}, 0);
}

void LegacyTreeCopy::leaveAll(int error)
{
    leave("./", withSystemReason("could not be opened", error));
}

int LegacyTreeCopy::copyFolder(int sourceFd, int targetFd, int rootFd, const juce::String& path, int depth)
{
    // What could be listed is copied all the same: one unreadable name must not
    // keep the rest of the older library from the user.
    const auto listing = FolderLister::listRaw(sourceFd);
    if (listing.error != 0)
        leave(path.isEmpty() ? juce::String("./") : path,
              withSystemReason("could not be read to its end", listing.error) +
                  "; what could be read of it was copied");

    for (const auto& entry : listing.entries)
    {
        if (depth == 0)
            topNames.insert(entry.name);
        if (const auto error = copyEntry(sourceFd, targetFd, rootFd, entry, path, depth))
            return error;
    }
    return 0;
}

int LegacyTreeCopy::copyEntry(int sourceFd, int targetFd, int rootFd, const FolderLister::RawEntry& entry,
                              const juce::String& path, int depth)
{
    const auto& name = entry.name;
    const bool isFolder = entry.error == 0 && S_ISDIR(entry.info.st_mode);
    const auto named = path + escaped(name) + (isFolder ? "/" : "");

    if (entry.error != 0)
    {
        leave(named, withSystemReason("could not be looked at", entry.error));
        return 0;
    }
    if (!isStrictUtf8(name.data(), name.size()))
    {
        leave(named, "its name is not valid UTF-8");
        return 0;
    }
    if (depth == 0 && reserved.count(name) != 0)
    {
        leave(named, "has a name the copy works under");
        return 0;
    }
    if (!isFolder && !S_ISREG(entry.info.st_mode))
    {
        leave(named, whatItIs(entry, sourceFd));
        return 0;
    }

    // What the data folder holds already stays as it is: a folder takes in
    // what the older one holds, anything else keeps its place.
    struct stat inRoot
    {
    };
    const auto rootLook = lookInRoot(rootFd, name, inRoot);
    if (rootLook != 0 && rootLook != ENOENT)
        return rootLook;
    const bool rootHasIt = rootLook == 0;
    if (rootHasIt && !(isFolder && S_ISDIR(inRoot.st_mode)))
    {
        leave(named, "the data folder already holds an item of this name, which was kept");
        return 0;
    }

    if (!isFolder)
        return copyFile(sourceFd, targetFd, entry, named);

    if (depth + 1 > maxFolderDepth)
    {
        leave(named, "lies more than " + juce::String(maxFolderDepth) +
                         " folders deep, where a copy is not made; nor of what it holds");
        return 0;
    }

    const OwnedDescriptor source(openListed(sourceFd, entry, O_DIRECTORY, named));
    if (!source.isOpen())
        return 0;

    if (::mkdirat(targetFd, name.c_str(), S_IRWXU) != 0)
        return errno;
    const OwnedDescriptor target(
        ::openat(targetFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target.isOpen() || ::fchmod(target.get(), folderMode(entry.info)) != 0)
        return errno;

    const OwnedDescriptor rootFolder(
        rootHasIt ? ::openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (rootHasIt && !rootFolder.isOpen())
        return errno;
    return copyFolder(source.get(), target.get(), rootFolder.get(), named, depth + 1);
}

int LegacyTreeCopy::copyFile(int sourceFd, int targetFd, const FolderLister::RawEntry& entry,
                             const juce::String& named)
{
    using Outcome = FileCopyResult::Outcome;
    const auto* name = entry.name.c_str();

    // Not blocking: a pipe swapped in for the file must not hold the thread.
    const OwnedDescriptor in(openListed(sourceFd, entry, O_NONBLOCK, named));
    if (!in.isOpen())
        return 0;

    OwnedDescriptor out(
        ::openat(targetFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!out.isOpen())
        return errno;

    const auto copied = copyOpenFile(in.get(), out.get());
    if (copied.outcome == Outcome::targetNotWritten)
        return copied.error != 0 ? copied.error : EIO;
    if (!copied.wasCopied())
    {
        // A part of a file is not a copy of it: it goes, and the file is named.
        leave(named, copied.error != 0 ? withSystemReason("could not be read to its end", copied.error)
                                       : juce::String(changedMeanwhile));
        out.close();
        return ::unlinkat(targetFd, name, 0) == 0 ? 0 : errno;
    }

    if (::fchmod(out.get(), fileMode(entry.info)) != 0 || !out.close())
        return errno;
    return 0;
}

int LegacyTreeCopy::openListed(int sourceFd, const FolderLister::RawEntry& entry, int flags,
                               const juce::String& named)
{
    OwnedDescriptor opened(
        ::openat(sourceFd, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | flags));
    if (!opened.isOpen())
    {
        const auto error = errno;
        leave(named, isSwapError(error) ? juce::String(changedMeanwhile)
                                        : withSystemReason("could not be opened", error));
        return -1;
    }
    if (!isSameEntry(opened.get(), entry.info))
    {
        leave(named, changedMeanwhile);
        return -1;
    }
    return opened.release();
}

void LegacyTreeCopy::leave(const juce::String& path, const juce::String& reason)
{
    left.push_back({path, reason});
}

juce::String LegacyTreeCopy::noteText(const juce::File& source) const
{
    juce::String text;
    text << "Tarnwhistle copied its older data folder into this one, except for what is listed below.\n"
         << "All of it is still in the older folder, which was left as it was:\n\n"
         << "    " << source.getFullPathName() << "\n\n"
         << "To bring an item over, copy it by hand from there to the same place in this folder.\n"
         << "In a name, \\x and two hex digits stand for one byte that is not shown as text;\n"
         << "a backslash in a name is written \\x5C.\n\n";
    for (const auto& item : left)
        text << item.path << ": " << item.reason << "\n";
    return text;
}

} // namespace tarnwhistle
