#include "library/LegacyCopyRules.h"

#include <cerrno>
#include <system_error>

namespace tarnwhistle
{

bool isShortage(int error) noexcept
{
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

bool refusesName(int error) noexcept
{
    return error == EINVAL || error == EILSEQ || error == ENAMETOOLONG || error == EEXIST || error == ENOENT;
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

namespace
{
std::string numbered(const char* name, int number)
{
    return number == 1 ? std::string(name) : std::string(name) + " " + std::to_string(number);
}

enum class Found
{
    nothing,
    ownFolder,
    usersItem
};

Found lookAt(const juce::File& root, const std::string& name, int& error)
{
    struct stat info = {};
    const auto path = root.getFullPathName().toStdString() + "/" + name;
    if (::lstat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? Found::ownFolder : Found::usersItem;
    if (errno != ENOENT)
        error = errno;
    return Found::nothing;
}
} // namespace

bool isLegacyCopyWorkingName(const std::string& name)
{
    return name.rfind(legacyCopyWorkingPrefix, 0) == 0;
}

LegacyCopyFolders findLegacyCopyFolders(const juce::File& root)
{
    for (int number = 1;; ++number)
    {
        LegacyCopyFolders folders;
        folders.staging = numbered(legacyCopyStagingName, number);
        folders.finished = numbered(legacyCopyFinishedName, number);
        const auto staging = lookAt(root, folders.staging, folders.error);
        const auto finished = lookAt(root, folders.finished, folders.error);
        if (folders.error != 0 || (staging != Found::usersItem && finished != Found::usersItem))
        {
            folders.stagingLeft = staging == Found::ownFolder;
            folders.finishedLeft = finished == Found::ownFolder;
            return folders;
        }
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
