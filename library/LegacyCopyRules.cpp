/*
 * Sorts the errno values met by the first-use copy into whose failure they are (a shortage, a full
 * disk, a refused name, something the disk does not do, a swapped entry) and turns them into
 * reasons the user is told. It also builds the copy's numbered names and a per-machine copy folder
 * name from a hash of the host name, the lock folder and the effective user. findLegacyCopyFolders
 * looks for this machine's folder first, then the two plain names of earlier versions, and stops
 * at the first look that fails. The mode helpers keep a copied item's permission bits, and add the
 * owner's rights to folders.
 */
#include "library/LegacyCopyRules.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

namespace tarnwhistle
{

bool isShortage(int error) noexcept
{
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

bool isWantOfRoom(int error) noexcept
{
    return error == ENOSPC || error == EDQUOT;
}

bool isPastLargestFile(int error) noexcept
{
    return error == EFBIG;
}

juce::uint64 processFileSizeLimit() noexcept
{
    rlimit limit{};
    // A failed getrlimit counts as no limit, so nothing is refused on its account.
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<juce::uint64>::max();
    return static_cast<juce::uint64>(limit.rlim_cur);
}

int asCopyFailure(int error, bool fatThroughFuse) noexcept
{
    // Only on FAT through FUSE does EPERM become ENOSPC; every other error, EPERM included, passes
    // through unchanged.
    return error == EPERM && fatThroughFuse ? ENOSPC : error;
}

bool isRefusedByTheUsersFolder(int error, bool fatThroughFuse) noexcept
{
    return error == EACCES || error == EROFS || (error == EPERM && !fatThroughFuse);
}

bool refusesName(int error) noexcept
{
    return error == EINVAL || error == EILSEQ || error == ENAMETOOLONG || error == EEXIST ||
           error == ENOENT || error == EPERM;
}

bool diskDoesNotDo(int error) noexcept
{
    return error == EINVAL || error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

bool keepsNoLocks(int error) noexcept
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EBADF;
}

bool olderFolderRefuses(int error) noexcept
{
    return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM;
}

bool wasSwapped(int error) noexcept
{
    return error == ELOOP || error == ENOTDIR;
}

juce::String withSystemReason(const juce::String& what, int error)
{
    if (error == 0)
        return what;
    return what + " (" + juce::String(std::generic_category().message(error)) + ")";
}

juce::String nameRefusedBecause(int error)
{
    if (error == EEXIST)
        return "the data folder's disk takes this name for another item already copied into the same "
               "folder, whose name differs only in letter case";
    // Through the FUSE driver, exFAT says ENOENT, which would only mislead.
    return withSystemReason("the data folder's disk does not take this name", error == ENOENT ? 0 : error);
}

std::string numberedLegacyCopyName(const std::string& name, int number)
{
    // Number 1 is the bare name, so the second is "name 2" and no name ever ends in " 1".
    return number == 1 ? name : name + " " + std::to_string(number);
}

juce::String legacyCopyNoteName(int number)
{
    const juce::String name(legacyCopyNoteFileName);
    // The four characters of ".txt" are dropped before numbering and put back after, so number 3
    // gives "Not copied from the older data folder 3.txt".
    return numberedLegacyCopyName(name.dropLastCharacters(4).toStdString(), number) + ".txt";
}

bool isLegacyCopyWorkingName(const std::string& name)
{
    return name.rfind(legacyCopyWorkingPrefix, 0) == 0;
}

std::string thisMachinesLockFolder()
{
    const auto* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info = {};
    // The runtime folder is taken only as an absolute path to a real directory (lstat, so never a
    // link) owned by this effective user; anything else falls back to /tmp.
    if (runtime != nullptr && runtime[0] == '/' && ::lstat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid())
        return runtime;
    return "/tmp";
}

std::string thisMachinesCopyFolderName()
{
    char host[256] = {};
    // Passing one byte less than the buffer keeps its last zero, so host stays terminated; a
    // failed call leaves an empty host.
    if (::gethostname(host, sizeof(host) - 1) != 0)
        host[0] = 0;
    const auto identity =
        std::string(host) + "\n" + thisMachinesLockFolder() + "\n" + std::to_string(::geteuid());
    // FNV-1a: the same key on every run of every version, in characters
    // every disk takes in a name.
    juce::uint64 hash = 14695981039346656037ull;
    for (const auto c : identity)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char key[17] = {};
    // Sixteen zero-padded lowercase hex digits, so the key always has the same length.
    std::snprintf(key, sizeof(key), "%016llx", static_cast<unsigned long long>(hash));
    return std::string(legacyCopyFolderName) + "-" + key;
}

namespace
{
/** The first of name's numbered names that holds no item of the user's
    (anything but a real folder), and whether a real folder is there. */
bool findFolder(const std::string& rootPath, const std::string& name, LegacyCopyFolder& folder, int& error)
{
    // Names held by anything but a directory are stepped over; the loop ends at the first name
    // that is missing or a real directory, or at a failed lstat.
    for (int number = 1;; ++number)
    {
        folder.name = numberedLegacyCopyName(name, number);
        struct stat info = {};
        if (::lstat((rootPath + folder.name).c_str(), &info) != 0)
        {
            // A missing name ends the search with folder.left false and folder.name the first free
            // name; any other errno is recorded and returns false.
            if (errno != ENOENT)
                error = errno;
            return error == 0;
        }
        folder.left = S_ISDIR(info.st_mode);
        if (folder.left)
            return true;
    }
}
} // namespace

LegacyCopyFolders findLegacyCopyFolders(const juce::File& root)
{
    const auto rootPath = root.getFullPathName().toStdString() + "/";
    LegacyCopyFolders folders;
    folders.wholeBefore.wholeByItsName = true;
    // Once a look fails, the later folders are not looked for, and folders.error says why.
    findFolder(rootPath, thisMachinesCopyFolderName(), folders.own, folders.error) &&
        findFolder(rootPath, legacyCopyFolderName, folders.versionBefore, folders.error) &&
        findFolder(rootPath, legacyCopyWholeFolderName, folders.wholeBefore, folders.error);
    return folders;
}

mode_t copiedFileMode(const struct stat& original) noexcept
{
    return original.st_mode & 0777;
}

mode_t copiedFolderMode(const struct stat& original) noexcept
{
    // A 0555 original folder becomes 0755.
    return (original.st_mode & 0777) | S_IRWXU;
}

mode_t dataFolderModeFor(const juce::File& olderFolder)
{
    struct stat info = {};
    // An older folder that cannot be looked at gives an owner-only 0700 data folder.
    if (::stat(olderFolder.getFullPathName().toRawUTF8(), &info) != 0)
        return 0700;
    return copiedFolderMode(info);
}

} // namespace tarnwhistle
