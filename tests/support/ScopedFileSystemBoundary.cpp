#include "tests/support/ScopedFileSystemBoundary.h"

#include "tests/support/ResolvedPaths.h"
#include "tests/support/ScopedForeignDisk.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>

namespace tarnwhistle::test
{
namespace
{
struct Boundary
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string folder; // as the system resolves it
    int refusals = 0;
};

Boundary& boundary()
{
    static Boundary shared;
    return shared;
}

/** True when this rename is to be refused as one across file systems. */
bool crosses(const std::string& from, const std::string& to)
{
    auto& shared = boundary();
    if (!shared.armed.load())
        return false;
    const std::lock_guard<std::mutex> guard(shared.lock);
    if (isAtOrBelow(from, shared.folder) == isAtOrBelow(to, shared.folder))
        return false;
    ++shared.refusals;
    return true;
}

struct AfterRename
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string destination; // where the name lies, as the system resolves it
    std::function<void()> action;
};

AfterRename& afterRename()
{
    static AfterRename shared;
    return shared;
}

/** The rename's own result, once the action for its destination has run. */
template <typename Destination> int renamed(int result, Destination destination)
{
    auto& shared = afterRename();
    if (result != 0 || !shared.armed.load())
        return result;
    const auto where = destination();
    std::function<void()> action;
    {
        const std::lock_guard<std::mutex> guard(shared.lock);
        if (where != shared.destination || !shared.action)
            return result;
        action = std::exchange(shared.action, nullptr);
    }
    action();
    return result;
}

template <typename Function> Function next(const char* name)
{
    // Whatever would have answered without us: the C library's, or a
    // sanitizer's wrapper around it.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

ScopedFileSystemBoundary::ScopedFileSystemBoundary(const juce::File& folder)
{
    auto& shared = boundary();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.folder = resolvedPath(folder.getFullPathName().toStdString());
    shared.refusals = 0;
    shared.armed = true;
}

ScopedFileSystemBoundary::~ScopedFileSystemBoundary()
{
    boundary().armed = false;
}

ScopedActionAfterRename::ScopedActionAfterRename(const juce::File& destination, std::function<void()> action)
{
    auto& shared = afterRename();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.destination = locationOf(destination.getFullPathName().toStdString());
    shared.action = std::move(action);
    shared.armed = true;
}

ScopedActionAfterRename::~ScopedActionAfterRename()
{
    auto& shared = afterRename();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.armed = false;
    shared.action = nullptr;
}

int ScopedFileSystemBoundary::refusals() const
{
    auto& shared = boundary();
    const std::lock_guard<std::mutex> guard(shared.lock);
    return shared.refusals;
}

} // namespace tarnwhistle::test

using namespace tarnwhistle::test;

extern "C" int rename(const char* from, const char* to) noexcept
{
    if (boundary().armed.load() && crosses(locationOf(from), locationOf(to)))
    {
        errno = EXDEV;
        return -1;
    }
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return renamed(real(from, to), [&] { return locationOf(to); });
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    if (boundary().armed.load() && crosses(locationAt(fromFolder, from), locationAt(toFolder, to)))
    {
        errno = EXDEV;
        return -1;
    }
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return renamed(real(fromFolder, from, toFolder, to), [&] { return locationAt(toFolder, to); });
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept
{
    auto error = boundary().armed.load() && crosses(locationAt(fromFolder, from), locationAt(toFolder, to))
                     ? EXDEV
                     : foreignDiskRefusesName(toFolder, to);
    if (error == 0 && (flags & RENAME_NOREPLACE) != 0 && foreignDiskRefusesNoReplace(toFolder, to))
        error = EINVAL;
    if (error != 0)
    {
        errno = error;
        return -1;
    }
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return renamed(real(fromFolder, from, toFolder, to, flags), [&] { return locationAt(toFolder, to); });
}
