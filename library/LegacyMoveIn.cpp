#include "library/LegacyMoveIn.h"

#include "library/CheckedFileWrites.h"
#include "records/EscapedName.h"
#include "records/OwnedDescriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// FAT and exFAT, and some network disks, make no hard links.
bool takesNoLinks(int error) noexcept
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

/** Puts the file called name from one folder into the other, where nothing
    has that name, and then takes it out of the copy. EEXIST when the name is
    there. */
int placeFile(int fromFd, int toFd, const char* name)
{
    if (const auto error = linkOrCopyNew(fromFd, name, toFd, name))
        return error;
    return ::unlinkat(fromFd, name, 0) == 0 ? 0 : errno;
}
} // namespace

int linkOrCopyNew(int fromFd, const char* fromName, int toFd, const char* toName)
{
    if (::linkat(fromFd, fromName, toFd, toName, 0) == 0)
        return 0;
    if (!takesNoLinks(errno))
        return errno;

    const OwnedDescriptor in(::openat(fromFd, fromName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};
    if (!in.isOpen() || ::fstat(in.get(), &info) != 0)
        return errno;
    return makeNewFile(toFd, toName, false,
                       [&](int out)
                       {
                           const auto copied = copyOpenFile(in.get(), out);
                           if (!copied.wasCopied())
                               return copied.error != 0 ? copied.error : EIO;
                           return ::fchmod(out, copiedFileMode(info)) == 0 ? 0 : errno;
                       });
}

int LegacyMoveIn::moveAll(int fromFd, int toFd)
{
    keptItems.clear();
    return moveFolder(fromFd, toFd, {}, true);
}

int LegacyMoveIn::moveFolder(int fromFd, int toFd, const juce::String& path, bool isTop)
{
    const auto listing = FolderLister::listRaw(fromFd);
    if (listing.error != 0)
        return listing.error;

    for (const auto& entry : listing.entries)
    {
        if (entry.error != 0)
            return entry.error;
        if (isTop && isLegacyCopyWorkingName(entry.name))
            continue;
        const auto named = path + escapedName(entry.name.data(), entry.name.size()) +
                           (S_ISDIR(entry.info.st_mode) ? "/" : "");
        if (const auto error = moveEntry(fromFd, toFd, entry, named))
            return error;
    }
    return 0;
}

int LegacyMoveIn::moveEntry(int fromFd, int toFd, const FolderLister::RawEntry& entry,
                            const juce::String& named)
{
    const auto* name = entry.name.c_str();
    const bool isFolder = S_ISDIR(entry.info.st_mode);

    auto error = ::renameat2(fromFd, name, toFd, name, RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (error == EINVAL || error == ENOSYS)
    {
        // This disk cannot be told not to replace: nothing is moved over a name.
        if (!isFolder)
            error = placeFile(fromFd, toFd, name);
        else if (::mkdirat(toFd, name, S_IRWXU) == 0)
            return mergeFolder(fromFd, toFd, entry, named, true);
        else
            error = errno;
    }
    if (error != EEXIST)
        return error;

    // The data folder holds the name. A look that fails tells nothing, and
    // nothing may be decided on it.
    struct stat there = {};
    if (::fstatat(toFd, name, &there, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (isFolder && S_ISDIR(there.st_mode))
        return mergeFolder(fromFd, toFd, entry, named, false);
    // Linked in by a run that stopped before the copy's name went.
    if (there.st_dev == entry.info.st_dev && there.st_ino == entry.info.st_ino)
        return ::unlinkat(fromFd, name, 0) == 0 ? 0 : errno;

    keptItems.push_back({named, "the data folder already holds an item of this name, which was kept"});
    return 0;
}

int LegacyMoveIn::mergeFolder(int fromFd, int toFd, const FolderLister::RawEntry& entry,
                              const juce::String& named, bool madeHere)
{
    const OwnedDescriptor from(::openat(fromFd, entry.name.c_str(), folderFlags));
    if (!from.isOpen())
        return errno;
    const OwnedDescriptor to(::openat(toFd, entry.name.c_str(), folderFlags));
    if (!to.isOpen())
        return errno;
    if (const auto error = moveFolder(from.get(), to.get(), named, false))
        return error;
    return !madeHere || ::fchmod(to.get(), entry.info.st_mode & 07777) == 0 ? 0 : errno;
}

} // namespace tarnwhistle
