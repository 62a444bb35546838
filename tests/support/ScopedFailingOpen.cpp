#include "tests/support/ScopedFailingOpen.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>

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
    bool armed = false;
    std::string path;
    int error = EACCES;
    int failures = 0;
};

FailingPath& failing()
{
    static FailingPath shared;
    return shared;
}

std::string resolved(const char* path)
{
    char buffer[PATH_MAX];
    return ::realpath(path, buffer) != nullptr ? std::string(buffer) : std::string(path);
}

/** The error this open is to fail with, or 0. */
int failureNow(const char* path)
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    if (!shared.armed || path == nullptr || resolved(path) != shared.path)
        return 0;
    ++shared.failures;
    return shared.error;
}

/** The same for a name opened relative to a folder's descriptor. */
int failureNowAt(int folderFd, const char* name)
{
    if (name == nullptr || name[0] == '/' || folderFd == AT_FDCWD)
        return failureNow(name);

    char folder[PATH_MAX];
    const auto link = "/proc/self/fd/" + std::to_string(folderFd);
    const auto length = ::readlink(link.c_str(), folder, sizeof(folder) - 1);
    if (length <= 0)
        return 0;
    return failureNow((std::string(folder, static_cast<size_t>(length)) + "/" + name).c_str());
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
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}
} // namespace

ScopedFailingOpen::ScopedFailingOpen(const juce::File& file, int error)
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.armed = true;
    shared.path = resolved(file.getFullPathName().toRawUTF8());
    shared.error = error;
    shared.failures = 0;
}

ScopedFailingOpen::~ScopedFailingOpen()
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.armed = false;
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
    if (const auto error = tarnwhistle::test::failureNowAt(folderFd, name))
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
    mode_t mode = 0;
    if (tarnwhistle::test::takesMode(flags))
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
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
