#include "library/LegacyCopyRules.h"

#include <cerrno>
#include <system_error>
#include <utility>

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

int asCopyFailure(int error) noexcept
{
    return error == EPERM ? ENOSPC : error;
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
    return number == 1 ? name : name + " " + std::to_string(number);
}

juce::String legacyCopyNoteName(int number)
{
    const juce::String name(legacyCopyNoteFileName);
    return numberedLegacyCopyName(name.dropLastCharacters(4).toStdString(), number) + ".txt";
}

bool isLegacyCopyWorkingName(const std::string& name)
{
    return name.rfind(legacyCopyWorkingPrefix, 0) == 0;
}

LegacyCopyFolders findLegacyCopyFolders(const juce::File& root)
{
    const auto rootPath = root.getFullPathName().toStdString() + "/";
    for (int number = 1;; ++number)
    {
        LegacyCopyFolders folders;
        folders.copying = numberedLegacyCopyName(legacyCopyFolderName, number);
        folders.whole = numberedLegacyCopyName(legacyCopyWholeFolderName, number);
        bool usersItem = false;
        for (auto [name, left] :
             {std::pair{&folders.copying, &folders.copyingLeft}, {&folders.whole, &folders.wholeLeft}})
        {
            struct stat info = {};
            if (::lstat((rootPath + *name).c_str(), &info) == 0)
            {
                *left = S_ISDIR(info.st_mode);
                usersItem = usersItem || !S_ISDIR(info.st_mode);
            }
            else if (errno != ENOENT)
            {
                folders.error = errno;
            }
        }
        if (folders.error != 0 || !usersItem)
            return folders;
    }
}

mode_t copiedFileMode(const struct stat& original) noexcept
{
    return original.st_mode & 0777;
}

mode_t copiedFolderMode(const struct stat& original) noexcept
{
    return (original.st_mode & 0777) | S_IRWXU;
}

mode_t dataFolderModeFor(const juce::File& olderFolder)
{
    struct stat info = {};
    if (::stat(olderFolder.getFullPathName().toRawUTF8(), &info) != 0)
        return 0700;
    return copiedFolderMode(info);
}

} // namespace tarnwhistle
