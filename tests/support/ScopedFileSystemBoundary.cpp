/*
 * Intercepts rename, renameat and renameat2 to make one folder act as a separate file system, and
 * to run a one-time action after a rename lands on a given destination. crosses refuses any rename
 * where exactly one end lies at or below the armed folder. renameat2 also asks the foreign-disk
 * code whether the destination's name, or its no-replace flag, is refused. A rename that passes
 * goes to the real call; only if that succeeds does renamed run the destination's action, and the
 * two at-forms then tell the foreign disk what was renamed.
 */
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
    // Equal answers mean both ends are inside or both are outside. With folder /data, /data/a to
    // /data/b passes, while /data/a to /tmp/a is refused and counted.
    if (isAtOrBelow(from, shared.folder) == isAtOrBelow(to, shared.folder))
        return false;
    ++shared.refusals;
    return true;
}

/** Something to do once, at a rename to one destination. */
struct RenameAction
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string destination; // where the name lies, as the system resolves it
    std::function<void()> action;

    void arm(const juce::File& to, std::function<void()> what)
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Stored in resolved form, so it can be compared with the destination each intercepted
        // rename works out through its lambda.
        destination = locationOf(to.getFullPathName().toStdString());
        action = std::move(what);
        armed = true;
    }

    void disarm()
    {
        const std::lock_guard<std::mutex> guard(lock);
        armed = false;
        action = nullptr;
    }

    template <typename Destination> void runFor(Destination where)
    {
        if (!armed.load())
            return;
        // The destination is worked out only while armed, and compared under the lock. The action
        // is taken out so it runs only once, outside the lock, where it may itself rename without
        // deadlocking.
        const auto to = where();
        std::function<void()> taken;
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (to != destination || !action)
                return;
            taken = std::exchange(action, nullptr);
        }
        taken();
    }
};

RenameAction& afterRename()
{
    static RenameAction shared;
    return shared;
}

/** The rename's own result, with the action for its destination run when it
    went through. */
template <typename Destination, typename Rename> int renamed(Destination destination, Rename rename)
{
    const auto result = rename();
    // A failed rename put nothing at the destination, so the action waits for a later rename that
    // succeeds.
    if (result == 0)
        afterRename().runFor(destination);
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
    afterRename().arm(destination, std::move(action));
}

ScopedActionAfterRename::~ScopedActionAfterRename()
{
    afterRename().disarm();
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
    // The armed check keeps locationOf off every rename while no boundary is set.
    if (boundary().armed.load() && crosses(locationOf(from), locationOf(to)))
    {
        errno = EXDEV;
        return -1;
    }
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return renamed([&] { return locationOf(to); }, [&] { return real(from, to); });
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    if (boundary().armed.load() && crosses(locationAt(fromFolder, from), locationAt(toFolder, to)))
    {
        errno = EXDEV;
        return -1;
    }
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    const auto result = renamed([&] { return locationAt(toFolder, to); },
                                [&] { return real(fromFolder, from, toFolder, to); });
    if (result == 0)
        foreignDiskRenamed(toFolder, to);
    return result;
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept
{
    // The boundary check comes first; only if it passes does the foreign disk judge the
    // destination's name, and the no-replace check runs only when both have passed.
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
    const auto result = renamed([&] { return locationAt(toFolder, to); },
                                [&] { return real(fromFolder, from, toFolder, to, flags); });
    if (result == 0)
        foreignDiskRenamed(toFolder, to);
    return result;
}
