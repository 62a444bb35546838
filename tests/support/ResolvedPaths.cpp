/*
 * Turns paths into absolute forms so that test fakes can compare the path a caller used with the
 * one they were set up for. resolvedPath follows every link, while locationOf resolves only the
 * folder so that a link itself is named. The At forms first build a path from a folder descriptor
 * through /proc.
 */
#include "tests/support/ResolvedPaths.h"

#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace tarnwhistle::test
{

namespace
{
// The path name stands for relative to the folder open as folderFd; empty when
// that cannot be told.
std::string pathAt(int folderFd, const char* name)
{
    if (name == nullptr)
        return {};
    if (name[0] == '/' || folderFd == AT_FDCWD)
        return name;
    const auto folder = pathOfDescriptor(folderFd);
    return folder.empty() ? std::string() : folder + "/" + name;
}
} // namespace

std::string resolvedPath(const std::string& path)
{
    char buffer[PATH_MAX];
    // A path realpath cannot resolve, such as a file not yet made, falls back to its resolved
    // folder plus its last name.
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : locationOf(path);
}

std::string locationOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return resolvedPath(".") + "/" + path;
    char buffer[PATH_MAX];
    const auto folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (::realpath(folder.c_str(), buffer) == nullptr)
        return path;
    // For "/etc" the folder is "/", so no second slash is added and the result is "/" + "etc".
    return std::string(buffer) + (std::string(buffer) == "/" ? "" : "/") + path.substr(slash + 1);
}

std::string locationAt(int folderFd, const char* name)
{
    const auto path = pathAt(folderFd, name);
    return path.empty() ? path : locationOf(path);
}

std::string pathOfDescriptor(int fd)
{
    char target[PATH_MAX];
    const auto link = "/proc/self/fd/" + std::to_string(fd);
    const auto length = ::readlink(link.c_str(), target, sizeof(target));
    // readlink does not terminate its result, so the string is built from the returned length. A
    // failure gives an empty string.
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

std::string resolvedPathAt(int folderFd, const char* name)
{
    const auto path = pathAt(folderFd, name);
    return path.empty() ? path : resolvedPath(path);
}

bool isAtOrBelow(const std::string& path, const std::string& top)
{
    // The slash check keeps "/a/bc" from counting as below "/a/b". An empty top matches nothing.
    return !top.empty() && path.compare(0, top.size(), top) == 0 &&
           (path.size() == top.size() || path[top.size()] == '/');
}

} // namespace tarnwhistle::test
