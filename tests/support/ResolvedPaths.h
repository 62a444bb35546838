#pragma once

#include <string>

namespace tarnwhistle::test
{

/** The path as the system resolves it, links followed; for a path that does
    not exist yet, its folder resolved and its last name kept. */
std::string resolvedPath(const std::string& path);

/** Where the name itself lies: its folder resolved, its last name kept, so
    that a link is the link and not what it points to. */
std::string locationOf(const std::string& path);

/** The same for a name relative to the folder open as folderFd (or to the
    working folder, or absolute). */
std::string locationAt(int folderFd, const char* name);

/** What an open descriptor names now, as the system resolves it; empty when
    it cannot be told. */
std::string pathOfDescriptor(int fd);

/** The path name relative to the folder open as folderFd (or to the working
    folder, or absolute), resolved. */
std::string resolvedPathAt(int folderFd, const char* name);

/** True when path is top itself or lies below it. */
bool isAtOrBelow(const std::string& path, const std::string& top);

} // namespace tarnwhistle::test
