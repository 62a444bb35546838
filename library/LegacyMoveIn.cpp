#include "library/LegacyMoveIn.h"

#include "records/EscapedName.h"
#include "records/FolderLister.h"
#include "records/OwnedDescriptor.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
constexpr const char* keptBecauseTaken = "the data folder already holds an item of this name, which was kept";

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

/** Not an error of the system's: the folder was made in the data folder, or
    is there already, and what the copy's holds is to be merged into it. */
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

/** True when the item called name in each of the two folders is a regular
    file, and both hold the same bytes. Each is opened without following a
    link and without waiting: a pipe swapped in must not hold the thread. */
bool holdTheSameBytes(int firstFolderFd, int secondFolderFd, const char* name)
{
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const OwnedDescriptor firstFd(::openat(firstFolderFd, name, flags));
    const OwnedDescriptor secondFd(secondFolderFd >= 0 ? ::openat(secondFolderFd, name, flags) : -1);
    struct stat first = {}, second = {};
    if (!firstFd.isOpen() || !secondFd.isOpen() || ::fstat(firstFd.get(), &first) != 0 ||
        ::fstat(secondFd.get(), &second) != 0 || !S_ISREG(first.st_mode) || !S_ISREG(second.st_mode) ||
        first.st_size != second.st_size)
        return false;
    char a[16384], b[sizeof(a)];
    for (off_t at = 0; at < first.st_size;)
    {
        const auto got = ::pread(firstFd.get(), a, sizeof(a), at);
        if (got <= 0 || ::pread(secondFd.get(), b, static_cast<std::size_t>(got), at) != got ||
            std::memcmp(a, b, static_cast<std::size_t>(got)) != 0)
            return false;
        at += got;
    }
    return true;
}

bool isLibraryIndex(const std::vector<std::string>& path, const std::string& name)
{
    return path.size() == 1 && path.front() == "Library" && name == "index.json";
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

namespace
{
bool removeArrived(int parentFd, const char* name, int arrivedParentFd, int depth);

/** Removes what of the folder called name in the one open as parentFd
    arrived below the folder open as arrivedFd (-1 when none did), then the
    folder itself if that left it empty. */
bool removeArrivedFolder(int parentFd, const char* name, int arrivedFd, int depth)
{
    if (depth >= FolderLister::maxRemovalDepth || FolderLister::isMountRoot(parentFd, name))
        return false;
    const OwnedDescriptor folder(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen())
        return false;
    const auto listing = FolderLister::listRaw(folder.get());
    bool gone = listing.error == 0;
    for (const auto& entry : listing.entries)
        gone = removeArrived(folder.get(), entry.name.c_str(), arrivedFd, depth + 1) && gone;
    return gone && (::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool removeArrived(int parentFd, const char* name, int arrivedParentFd, int depth)
{
    struct stat info = {};
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISREG(info.st_mode))
        return holdTheSameBytes(parentFd, arrivedParentFd, name) &&
               (::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT);
    if (!S_ISDIR(info.st_mode))
        return false;
    // Nothing below a folder the data folder does not hold arrived.
    const OwnedDescriptor arrived(
        arrivedParentFd >= 0
            ? ::openat(arrivedParentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
            : -1);
    return removeArrivedFolder(parentFd, name, arrived.isOpen() ? arrived.get() : -1, depth);
}
} // namespace

bool removeWhatArrived(int parentFd, const char* name, int arrivedFd)
{
    struct stat info = {};
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    return S_ISDIR(info.st_mode) && removeArrivedFolder(parentFd, name, arrivedFd, 0);
}

int LegacyMoveIn::moveAll(int fromFd, int toFd)
{
    keptItems.clear();
    indexStale = false;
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
    juce::String shown;
    for (const auto& step : path)
        shown << escapedName(step.data(), step.size()) << "/";

    const OwnedDescriptor from(path.empty() ? -1 : openBelow(fromTop, path));
    if (!path.empty() && !from.isOpen())
        return errno;
    const OwnedDescriptor to(path.empty() ? -1 : openBelow(toTop, path));
    if (!path.empty() && !to.isOpen())
    {
        // A folder of the user's that this user may not open: what the
        // copy's holds stays there, named once.
        if (!isRefusedByTheUsersFolder(errno, fullAnswersNotPermitted))
            return errno;
        keptItems.push_back({shown, withSystemReason("the data folder's folder of this name could not be "
                                                     "opened to take what this one holds",
                                                     errno)});
        return 0;
    }
    const auto fromFd = path.empty() ? fromTop : from.get();
    const auto toFd = path.empty() ? toTop : to.get();

    const auto listing = FolderLister::listRaw(fromFd);
    if (listing.error != 0)
        return listing.error;

    for (const auto& entry : listing.entries)
    {
        if (entry.error != 0)
            return entry.error;
        if (path.empty() && isLegacyCopyWorkingName(entry.name))
            continue;
        const auto* name = entry.name.c_str();
        const bool isFolder = S_ISDIR(entry.info.st_mode);
        const auto named = shown + escapedName(entry.name.data(), entry.name.size()) + (isFolder ? "/" : "");
        auto placed =
            isFolder ? placeFolder(fromFd, toFd, entry) : placeWithoutReplacing(fromFd, name, toFd, name);
        const auto wasThere = placed == EEXIST;
        if (wasThere)
            placed = meetTakenName(fromFd, toFd, path, entry.name, isFolder, named);
        if (placed == mergeIt)
        {
            // Its index sums up what it held before, without what arrives.
            indexStale = indexStale || (wasThere && path.empty() && entry.name == "Library");
            auto inner = path;
            inner.push_back(entry.name);
            pending.push_back(std::move(inner));
            continue;
        }
        if (placed != 0 && isRefusedByTheUsersFolder(placed, fullAnswersNotPermitted))
        {
            keptItems.push_back(
                {named, withSystemReason("the data folder's folder it belongs in did not take it", placed)});
            continue;
        }
        if (placed != 0)
            return placed;
    }
    return 0;
}

int LegacyMoveIn::meetTakenName(int fromFd, int toFd, const FolderPath& path, const std::string& name,
                                bool isFolder, const juce::String& shown)
{
    // A look that fails tells nothing, and nothing may be decided on it.
    struct stat there = {};
    if (::fstatat(toFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (isFolder && S_ISDIR(there.st_mode))
        return mergeIt;
    if (!isFolder && S_ISREG(there.st_mode))
    {
        // Derived from the entries alone: it is made anew over both.
        if (isLibraryIndex(path, name))
            return 0;
        // Brought by an instance that stopped part-way, or by another
        // machine's copy: it arrived already.
        if (holdTheSameBytes(fromFd, toFd, name.c_str()))
            return 0;
    }
    keptItems.push_back({shown, keptBecauseTaken});
    return 0;
}

} // namespace tarnwhistle
