#include "tests/support/ScopedFailingWrite.h"

#include "tests/support/ResolvedPaths.h"

#include <atomic>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{
struct FailingWrites
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string under; // as the system resolves it
    int writesLeft = 0;
    int error = ENOSPC;
    int failures = 0;
};

FailingWrites& failing()
{
    static FailingWrites shared;
    return shared;
}

/** The error this write is to fail with, or 0. */
int failureNow(int fd)
{
    auto& shared = failing();
    if (!shared.armed.load())
        return 0;
    const auto path = pathOfDescriptor(fd);
    const std::lock_guard<std::mutex> guard(shared.lock);
    if (!shared.armed.load() || !isAtOrBelow(path, shared.under))
        return 0;
    if (shared.writesLeft > 0)
    {
        --shared.writesLeft;
        return 0;
    }
    ++shared.failures;
    return shared.error;
}
} // namespace

ScopedFailingWrite::ScopedFailingWrite(const juce::File& under, int writesBeforeFailure, int error)
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.under = resolvedPath(under.getFullPathName().toStdString());
    shared.writesLeft = writesBeforeFailure;
    shared.error = error;
    shared.failures = 0;
    shared.armed = true;
}

ScopedFailingWrite::~ScopedFailingWrite()
{
    failing().armed = false;
}

int ScopedFailingWrite::failures() const
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    return shared.failures;
}

} // namespace tarnwhistle::test

extern "C" ssize_t write(int fd, const void* data, size_t numBytes)
{
    if (const auto error = tarnwhistle::test::failureNow(fd))
    {
        errno = error;
        return -1;
    }
    // Whatever would have answered without us: the C library's, or a
    // sanitizer's wrapper around it.
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    return next(fd, data, numBytes);
}
