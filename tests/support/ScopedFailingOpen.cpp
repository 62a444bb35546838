/*
 * Replaces open, open64, openat and openat64 so a test can make opening one file fail with a
 * chosen errno, or run an action just before it is opened. One shared FailingPath holds the
 * target's resolved path. ScopedFailingOpen arms it with an error and counts failures while it
 * lives. ScopedActionBeforeOpen arms it with an action that runs once, after the given number of
 * opens pass through, and then disarms. The openat forms also consult the ScopedForeignDisk
 * helpers first.
 */
#include "tests/support/ScopedFailingOpen.h"

#include "tests/support/ResolvedPaths.h"
#include "tests/support/ScopedForeignDisk.h"

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{
struct FailingPath
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string path;
    int error = EACCES;
    int failures = 0;
    std::function<void()> action; // instead of a failure, once
    int opensBeforeAction = 0;
};

FailingPath& failing()
{
    static FailingPath shared;
    return shared;
}

/** The error this open is to fail with, or 0. */
int failureNow(const std::string& resolved)
{
    auto& shared = failing();
    std::function<void()> action;
    {
        const std::lock_guard<std::mutex> guard(shared.lock);
        // Resolving happened before the lock. An empty result, from a path that could not be told,
        // never matches.
        if (!shared.armed || resolved.empty() || resolved != shared.path)
            return 0;
        // With no action the slot stays armed, so every open of the file fails until the scope
        // ends.
        if (!shared.action)
        {
            ++shared.failures;
            return shared.error;
        }
        // With opensBefore 2, the first two opens of the file go through and the third runs the
        // action.
        if (shared.opensBeforeAction > 0)
        {
            --shared.opensBeforeAction;
            return 0;
        }
        action = std::exchange(shared.action, nullptr);
        shared.armed = false;
    }
    // This runs outside the lock, so the action may open files itself, the same one included, and
    // finds the slot disarmed.
    action();
    return 0;
}

int failureNow(const char* path)
{
    // The unlocked armed check keeps path resolution off every open made outside a scope.
    return path == nullptr || !failing().armed ? 0 : failureNow(resolvedPath(path));
}

/** The same for a name opened relative to a folder's descriptor. */
int failureNowAt(int folderFd, const char* name)
{
    return !failing().armed ? 0 : failureNow(resolvedPathAt(folderFd, name));
}

void arm(const juce::File& file, int error, std::function<void()> action, int opensBeforeAction = 0)
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.armed = true;
    shared.path = resolvedPath(file.getFullPathName().toStdString());
    shared.error = error;
    shared.failures = 0;
    shared.action = std::move(action);
    shared.opensBeforeAction = opensBeforeAction;
}

void disarm()
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.armed = false;
    shared.action = nullptr;
}

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

template <typename Function> Function next(const char* name)
{
    // Whatever would have answered without us: the C library's, or a
    // sanitizer's wrapper around it.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool takesMode(int flags)
{
    // O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared, and a plain
    // O_DIRECTORY open takes no mode.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}
} // namespace

ScopedFailingOpen::ScopedFailingOpen(const juce::File& file, int error)
{
    arm(file, error, nullptr);
}

ScopedFailingOpen::~ScopedFailingOpen()
{
    disarm();
}

ScopedActionBeforeOpen::ScopedActionBeforeOpen(const juce::File& file, std::function<void()> action,
                                               int opensBefore)
{
    // Error 0 is never returned here, since an armed action makes failureNow answer 0.
    arm(file, 0, std::move(action), opensBefore);
}

ScopedActionBeforeOpen::~ScopedActionBeforeOpen()
{
    disarm();
}

int ScopedFailingOpen::failures() const
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    return shared.failures;
}

} // namespace tarnwhistle::test

namespace
{
int openOrFail(tarnwhistle::test::Open next, const char* path, int flags, mode_t mode)
{
    if (const auto error = tarnwhistle::test::failureNow(path))
    {
        errno = error;
        return -1;
    }
    return next(path, flags, mode);
}

int openAtOrFail(tarnwhistle::test::OpenAt next, int folderFd, const char* name, int flags, mode_t mode)
{
    // A non-negative descriptor from the foreign-disk helper answers the call outright, before any
    // failure is checked.
    if (const auto table = tarnwhistle::test::foreignDiskMountTable(name); table >= 0)
        return table;
    auto error = tarnwhistle::test::failureNowAt(folderFd, name);
    // The foreign-disk refusal is checked only for opens that may create the name, and only when
    // no injected failure already applies.
    if (error == 0 && (flags & O_CREAT) != 0)
        error = tarnwhistle::test::foreignDiskRefusesName(folderFd, name);
    if (error != 0)
    {
        errno = error;
        return -1;
    }
    return next(folderFd, name, flags, mode);
}
} // namespace

// Both names: the C library answers to each, and a caller built for large
// files calls the second.
extern "C" int open(const char* path, int flags, ...)
{
    // The mode is read only when the flags say a third argument was passed. It is read as int,
    // because a variadic call promotes mode_t.
    mode_t mode = 0;
    if (tarnwhistle::test::takesMode(flags))
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    // Looked up once, on the first call, and kept for the rest of the program.
    static const auto next = tarnwhistle::test::next<tarnwhistle::test::Open>("open");
    return openOrFail(next, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (tarnwhistle::test::takesMode(flags))
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    static const auto next = tarnwhistle::test::next<tarnwhistle::test::Open>("open64");
    return openOrFail(next, path, flags, mode);
}

extern "C" int openat(int folderFd, const char* name, int flags, ...)
{
    mode_t mode = 0;
    if (tarnwhistle::test::takesMode(flags))
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    static const auto next = tarnwhistle::test::next<tarnwhistle::test::OpenAt>("openat");
    return openAtOrFail(next, folderFd, name, flags, mode);
}

extern "C" int openat64(int folderFd, const char* name, int flags, ...)
{
    mode_t mode = 0;
    if (tarnwhistle::test::takesMode(flags))
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    static const auto next = tarnwhistle::test::next<tarnwhistle::test::OpenAt>("openat64");
    return openAtOrFail(next, folderFd, name, flags, mode);
}
