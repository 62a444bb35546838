#include "tests/plugin/ScopedStalledLookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <netdb.h>

namespace tarnwhistle::test
{
namespace
{
/** Shared by the test and by libcurl's lookup threads. Never destroyed: a
    lookup thread may still be on its way out when the program ends. */
struct LookupGate
{
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    int inside = 0;
    int held = 0;
};

LookupGate& gate()
{
    static auto* const shared = new LookupGate;
    return *shared;
}

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

GetAddrInfo nextGetAddrInfo()
{
    // Whatever would have answered without us: the C library's, or a
    // sanitizer's wrapper around it.
    static const auto next = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next;
}

/** Holds the calling lookup while the gate holds, at most the longest stall. */
void holdWhileStalled()
{
    auto& shared = gate();
    std::unique_lock<std::mutex> guard(shared.lock);
    if (!shared.holding)
        return;
    ++shared.inside;
    ++shared.held;
    shared.changed.notify_all();
    shared.changed.wait_for(guard, std::chrono::milliseconds(ScopedStalledLookup::longestStallMs),
                            [&shared] { return !shared.holding; });
    --shared.inside;
    shared.changed.notify_all();
}
} // namespace

ScopedStalledLookup::ScopedStalledLookup()
{
    auto& shared = gate();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.holding = true;
    shared.held = 0;
}

ScopedStalledLookup::~ScopedStalledLookup()
{
    if (!released && !release())
        ADD_FAILURE() << "a lookup of " << hostName << " was still held at the end of the test";
}

bool ScopedStalledLookup::waitUntilStalled(int timeoutMs) const
{
    auto& shared = gate();
    std::unique_lock<std::mutex> guard(shared.lock);
    return shared.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                   [&shared] { return shared.inside > 0; });
}

int ScopedStalledLookup::stalledCount() const
{
    auto& shared = gate();
    const std::lock_guard<std::mutex> guard(shared.lock);
    return shared.held;
}

bool ScopedStalledLookup::release(int timeoutMs)
{
    released = true;
    auto& shared = gate();
    std::unique_lock<std::mutex> guard(shared.lock);
    shared.holding = false;
    shared.changed.notify_all();
    return shared.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                   [&shared] { return shared.inside == 0; });
}

} // namespace tarnwhistle::test

// Defined in the test program, so it comes before the C library's for every
// caller, libcurl's lookup threads included.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) noexcept
{
    if (node != nullptr && std::strcmp(node, tarnwhistle::test::ScopedStalledLookup::hostName) == 0)
    {
        tarnwhistle::test::holdWhileStalled();
        return EAI_NONAME;
    }

    const auto next = tarnwhistle::test::nextGetAddrInfo();
    return next != nullptr ? next(node, service, hints, result) : EAI_SYSTEM;
}
