#include "tests/support/ScopedFailingOpen.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>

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

using Open = int (*)(const char*, int, ...);

Open nextOpen(const char* name)
{
    // Whatever would have answered without us: the C library's, or a
    // sanitizer's wrapper around it.
    return reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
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
    static const auto next = tarnwhistle::test::nextOpen("open");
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
    static const auto next = tarnwhistle::test::nextOpen("open64");
    return openOrFail(next, path, flags, mode);
}
