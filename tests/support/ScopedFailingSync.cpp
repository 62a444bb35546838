/*
 * Makes syncfs fail on any descriptor whose resolved path lies at or below an armed folder. The
 * constructor fills one shared record and sets armed last. The exported syncfs asks failureNow,
 * which counts a failure and returns the error on a match. Otherwise the call goes on to the next
 * syncfs.
 */
#include "tests/support/ScopedFailingSync.h"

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
struct FailingSyncs
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string under; // as the system resolves it
    int error = EIO;
    int failures = 0;
};

FailingSyncs& failing()
{
    static FailingSyncs shared;
    return shared;
}

int failureNow(int fd)
{
    auto& shared = failing();
    // The unlocked check lets every sync pass cheaply while nothing is armed. The path is looked
    // up outside the lock, and armed is checked again under it, because the destructor clears it
    // without taking the lock.
    if (!shared.armed.load())
        return 0;
    const auto path = pathOfDescriptor(fd);
    const std::lock_guard<std::mutex> guard(shared.lock);
    if (!shared.armed.load() || !isAtOrBelow(path, shared.under))
        return 0;
    ++shared.failures;
    return shared.error;
}
} // namespace

ScopedFailingSync::ScopedFailingSync(const juce::File& under, int error)
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.under = resolvedPath(under.getFullPathName().toStdString());
    shared.error = error;
    shared.failures = 0;
    shared.armed = true;
}

ScopedFailingSync::~ScopedFailingSync()
{
    failing().armed = false;
}

int ScopedFailingSync::failures() const
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    return shared.failures;
}

} // namespace tarnwhistle::test

extern "C" int syncfs(int fd) noexcept
{
    if (const auto error = tarnwhistle::test::failureNow(fd))
    {
        errno = error;
        return -1;
    }
    // Whatever would have answered without us: the C library's, or a
    // sanitizer's wrapper around it.
    static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "syncfs"));
    return next(fd);
}
