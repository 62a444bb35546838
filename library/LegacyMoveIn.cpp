#include "library/LegacyMoveIn.h"

#include "records/EscapedName.h"
#include "records/FolderLister.h"
#include "records/OwnedDescriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace tarnwhistle
{

namespace
{
/** The folder at path below the one open as top, opened name by name without
    following a link; -1 with errno set when it cannot be. */
int openBelow(int top, const std::vector<std::string>& path)
{
    OwnedDescriptor folder(-1);
    for (const auto& name : path)
    {
        folder.reset(::openat(folder.isOpen() ? folder.get() : top, name.c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.isOpen())
            return -1;
    }
    return folder.release();
}

/** Not an error of the system's: the folder was made in the data folder, and
    what the copy's holds is to be merged into it. */
constexpr int mergeIt = -1;

/** A folder goes in by one rename that never replaces. Where the disk cannot
    be told not to replace, it is made there instead and merged item by item:
    such disks (FAT through its FUSE driver) may lose what a renamed folder
    holds. 0, mergeIt, EEXIST when the name is taken, or the system's reason. */
int placeFolder(int fromFd, int toFd, const FolderLister::RawEntry& entry)
{
    const auto* name = entry.name.c_str();
    if (::renameat2(fromFd, name, toFd, name, RENAME_NOREPLACE) == 0)
        return 0;
    if (!diskDoesNotDo(errno))
        return errno;
    if (::mkdirat(toFd, name, S_IRWXU) != 0)
        return errno;
    // A disk that keeps no permission bits keeps its own.
    return ::fchmodat(toFd, name, entry.info.st_mode & 07777, 0) == 0 || diskDoesNotDo(errno) ? mergeIt
                                                                                              : errno;
}
} // namespace

int placeWithoutReplacing(int fromFd, const char* fromName, int toFd, const char* toName)
{
    if (::renameat2(fromFd, fromName, toFd, toName, RENAME_NOREPLACE) == 0)
        return 0;
    if (!diskDoesNotDo(errno))
        return errno;
    struct stat there = {};
    if (::fstatat(toFd, toName, &there, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(fromFd, fromName, toFd, toName) == 0 ? 0 : errno;
}

int LegacyMoveIn::moveAll(int fromFd, int toFd)
{
    keptItems.clear();
    pending.assign(1, FolderPath{});
    while (!pending.empty())
    {
        const auto path = std::move(pending.back());
        pending.pop_back();
        if (const auto error = moveFolder(fromFd, toFd, path))
            return error;
    }
    return 0;
}

int LegacyMoveIn::moveFolder(int fromTop, int toTop, const FolderPath& path)
{
    const OwnedDescriptor from(path.empty() ? -1 : openBelow(fromTop, path));
    if (!path.empty() && !from.isOpen())
        return errno;
    const OwnedDescriptor to(path.empty() ? -1 : openBelow(toTop, path));
    if (!path.empty() && !to.isOpen())
        return errno;
    const auto fromFd = path.empty() ? fromTop : from.get();
    const auto toFd = path.empty() ? toTop : to.get();

    const auto listing = FolderLister::listRaw(fromFd);
    if (listing.error != 0)
        return listing.error;

    juce::String shown;
    for (const auto& step : path)
        shown << escapedName(step.data(), step.size()) << "/";
    for (const auto& entry : listing.entries)
    {
        if (entry.error != 0)
            return entry.error;
        if (path.empty() && isLegacyCopyWorkingName(entry.name))
            continue;
        const auto* name = entry.name.c_str();
        const bool isFolder = S_ISDIR(entry.info.st_mode);
        auto placed =
            isFolder ? placeFolder(fromFd, toFd, entry) : placeWithoutReplacing(fromFd, name, toFd, name);
        if (placed == 0)
            continue;
        if (placed != EEXIST && placed != mergeIt)
            return placed;

        // The data folder holds the name. A look that fails tells nothing, and
        // nothing may be decided on it.
        struct stat there = {};
        if (placed == EEXIST && ::fstatat(toFd, name, &there, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (placed == mergeIt || (isFolder && S_ISDIR(there.st_mode)))
        {
            auto inner = path;
            inner.push_back(entry.name);
            pending.push_back(std::move(inner));
            continue;
        }
        keptItems.push_back(
            {shown + escapedName(entry.name.data(), entry.name.size()) + (isFolder ? "/" : ""),
             "the data folder already holds an item of this name, which was kept"});
    }
    return 0;
}

} // namespace tarnwhistle
