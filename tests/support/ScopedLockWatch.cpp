/*
 * Stands in for flock across the whole test program: while a watch lives it counts exclusive
 * requests, then applies the foreign-disk lock rules and passes whatever they leave to the next
 * flock in link order.
 */
#include "tests/support/ScopedLockWatch.h"

#include "tests/support/ScopedForeignDisk.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <sys/file.h>

namespace tarnwhistle::test
{
namespace
{
std::atomic<bool> watching{false};
std::atomic<int> requests{0};
} // namespace

ScopedLockWatch::ScopedLockWatch()
{
    // Cleared while watching is still off, so a new watch never starts with an earlier watch's
    // count.
    requests = 0;
    watching = true;
}

ScopedLockWatch::~ScopedLockWatch()
{
    watching = false;
}

void linkLockRules() {}

bool ScopedLockWatch::waitForRequests(int count) const
{
    for (int waited = 0; requests.load() < count; ++waited)
    {
        // Polls once a millisecond, so 60000 polls bound the wait at no less than about a minute.
        if (waited > 60000)
            return false;
        juce::Thread::sleep(1);
    }
    return true;
}

} // namespace tarnwhistle::test

extern "C" int flock(int fd, int operation) noexcept
{
    // Counted before the rules run, so a refused request, or one granted without being taken,
    // still counts.
    if (tarnwhistle::test::watching.load() && (operation & LOCK_EX) != 0)
        ++tarnwhistle::test::requests;
    if ((operation & LOCK_EX) != 0)
    {
        if (const auto error = tarnwhistle::test::foreignDiskRefusesLock(fd))
        {
            errno = error;
            return -1;
        }
        if (tarnwhistle::test::foreignDiskLockReachesNoOne(fd))
            return 0;
    }
    // Whatever would have answered without us: the C library's, or a
    // sanitizer's wrapper around it.
    static const auto next = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
    return next(fd, operation);
}
