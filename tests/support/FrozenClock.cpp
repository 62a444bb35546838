// The test programs' own clock_gettime and gettimeofday: they pass
// through to the system's until a test freezes them. Being defined in the
// program, they take the place of the C library's for every caller in it,
// the framework included.

#include "tests/support/FrozenClock.h"

#include <atomic>
#include <ctime>

#include <dlfcn.h>
#include <sys/time.h>

namespace
{
std::atomic<bool> frozen{false};
timespec frozenRealtime{}, frozenMonotonic{};

using ClockGetTime = int (*)(clockid_t, timespec*);
using GetTimeOfDay = int (*)(timeval*, void*);

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* reading) noexcept
{
    if (frozen.load(std::memory_order_acquire))
    {
        *reading =
            clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE ? frozenRealtime : frozenMonotonic;
        return 0;
    }
    static const auto system = next<ClockGetTime>("clock_gettime");
    return system(clock, reading);
}

extern "C" int gettimeofday(timeval* __restrict reading, void* __restrict zone) noexcept
{
    if (frozen.load(std::memory_order_acquire))
    {
        reading->tv_sec = frozenRealtime.tv_sec;
        reading->tv_usec = frozenRealtime.tv_nsec / 1000;
        return 0;
    }
    static const auto system = next<GetTimeOfDay>("gettimeofday");
    return system(reading, zone);
}

namespace tarnwhistle::test
{

FrozenMoment FrozenMoment::now()
{
    timespec realtime{}, monotonic{};
    ::clock_gettime(CLOCK_REALTIME, &realtime);
    ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
    return {realtime.tv_sec, realtime.tv_nsec, monotonic.tv_sec, monotonic.tv_nsec};
}

void freezeClocksAt(const FrozenMoment& moment)
{
    frozenRealtime = {moment.realtimeSeconds, moment.realtimeNanoseconds};
    frozenMonotonic = {moment.monotonicSeconds, moment.monotonicNanoseconds};
    frozen.store(true, std::memory_order_release);
}

} // namespace tarnwhistle::test
