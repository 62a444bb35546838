/*
 * Intercepts write and syncfs so that a folder acts as a full, quota-bound or failing disk. Two
 * FailingCalls records, one for writes and one for syncs, count calls on descriptors at or below a
 * resolved folder and then fail with an error; for ScopedActionAtWrite, the write record runs a
 * one-time action instead. A Quota record caps the summed length of the regular files below a
 * folder. The exported write checks the write record first, then trims or refuses the write by the
 * quota before the real call; syncfs checks only the sync record.
 */
#include "tests/support/ScopedFailingWrite.h"

#include "tests/support/ResolvedPaths.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{
/** Calls on descriptors of anything at or below a path that fail, after a
    number that go through. */
struct FailingCalls
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string under; // as the system resolves it
    int callsLeft = 0;
    int error = ENOSPC;
    int failures = 0;
    std::function<void()> action; // instead of a failure, once

    void arm(const juce::File& folder, int callsBeforeFailure, int withError, std::function<void()> what = {})
    {
        const std::lock_guard<std::mutex> guard(lock);
        under = resolvedPath(folder.getFullPathName().toStdString());
        callsLeft = callsBeforeFailure;
        error = withError;
        failures = 0;
        action = std::move(what);
        // Set last, inside the lock, so a caller that checks armed again under the lock finds
        // every field filled.
        armed = true;
    }

    /** The error this call is to fail with, or 0. */
    int failureNow(int fd)
    {
        // An unlocked first look lets calls pass cheaply while unarmed; it is checked again under
        // the lock, because the destructors clear armed without taking it.
        if (!armed.load())
            return 0;
        const auto path = pathOfDescriptor(fd);
        std::function<void()> taken;
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (!armed.load() || !isAtOrBelow(path, under))
                return 0;
            if (callsLeft > 0)
            {
                --callsLeft;
                return 0;
            }
            if (!action)
            {
                ++failures;
                return error;
            }
            // The action is taken out and the record disarmed under the lock, then run once the
            // lock is released, so the action may itself write below the folder without a deadlock
            // or a second run; the call then goes on as if nothing failed.
            taken = std::exchange(action, nullptr);
            armed = false;
        }
        taken();
        return 0;
    }

    int failed()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return failures;
    }
};

FailingCalls& writes()
{
    static FailingCalls shared;
    return shared;
}

FailingCalls& syncs()
{
    static FailingCalls shared;
    return shared;
}

struct Quota
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string under; // as the system resolves it
    juce::uint64 bytes = 0;
    juce::uint64 written = 0;
};

Quota& quota()
{
    static Quota shared;
    return shared;
}

/** The lengths of the regular files at or below path, added up. */
juce::uint64 heldBelow(const std::string& path)
{
    // nftw takes a plain function pointer, so the lambda cannot capture anything; the sum lives in
    // a static that is reset on each call and read back after the walk. FTW_PHYS does not follow
    // links, so a file reached through one is not added again, and 16 is the most descriptors nftw
    // keeps open.
    static juce::uint64 held = 0;
    held = 0;
    ::nftw(
        path.c_str(),
        [](const char*, const struct stat* info, int, FTW*)
        {
            if (S_ISREG(info->st_mode))
                held += static_cast<juce::uint64>(info->st_size);
            return 0;
        },
        16, FTW_PHYS);
    return held;
}

template <typename Function> Function next(const char* name)
{
    // Whatever would have answered without us: the C library's, or a
    // sanitizer's wrapper around it.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

ScopedFailingWrite::ScopedFailingWrite(const juce::File& under, int writesBeforeFailure, int error)
{
    writes().arm(under, writesBeforeFailure, error);
}

ScopedFailingWrite::~ScopedFailingWrite()
{
    writes().armed = false;
}

int ScopedFailingWrite::failures() const
{
    return writes().failed();
}

ScopedActionAtWrite::ScopedActionAtWrite(const juce::File& under, std::function<void()> action,
                                         int writesBefore)
{
    writes().arm(under, writesBefore, 0, std::move(action));
}

ScopedActionAtWrite::~ScopedActionAtWrite()
{
    writes().armed = false;
}

ScopedFailingSync::ScopedFailingSync(const juce::File& under, int error)
{
    syncs().arm(under, 0, error);
}

ScopedFailingSync::~ScopedFailingSync()
{
    syncs().armed = false;
}

int ScopedFailingSync::failures() const
{
    return syncs().failed();
}

ScopedQuota::ScopedQuota(const juce::File& folder, juce::uint64 bytes)
{
    auto& shared = quota();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.under = resolvedPath(folder.getFullPathName().toStdString());
    shared.bytes = bytes;
    shared.written = 0;
    shared.armed = true;
}

ScopedQuota::~ScopedQuota()
{
    quota().armed = false;
}

void ScopedQuota::setBytes(juce::uint64 bytes)
{
    auto& shared = quota();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.bytes = bytes;
}

juce::uint64 ScopedQuota::written() const
{
    auto& shared = quota();
    const std::lock_guard<std::mutex> guard(shared.lock);
    return shared.written;
}

juce::int64 quotaAllows(int fd, juce::uint64 bytes, bool isWrite)
{
    auto& shared = quota();
    if (!shared.armed.load())
        return -1;
    const auto path = pathOfDescriptor(fd);
    const std::lock_guard<std::mutex> guard(shared.lock);
    if (!shared.armed.load() || path.empty() || !isAtOrBelow(path, shared.under))
        return -1;
    const auto held = heldBelow(shared.under);
    // With a 100-byte quota, 90 bytes held and a 30-byte write, allowed is min(30, 10) = 10; with
    // 100 or more held it is 0. The held sum already includes what earlier writes put there, and
    // written adds up only what each write call was allowed.
    const auto allowed = held < shared.bytes ? juce::jmin(bytes, shared.bytes - held) : 0;
    if (isWrite)
        shared.written += allowed;
    return static_cast<juce::int64>(allowed);
}

} // namespace tarnwhistle::test

using namespace tarnwhistle::test;

extern "C" ssize_t write(int fd, const void* data, size_t numBytes)
{
    if (const auto error = writes().failureNow(fd))
    {
        errno = error;
        return -1;
    }
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    // A negative answer means no quota applies. If zero bytes are allowed for a non-empty write,
    // it becomes EDQUOT; otherwise the write is cut to what is allowed, and the real write reports
    // that shorter count.
    if (const auto allowed = quotaAllows(fd, numBytes, true); allowed >= 0)
    {
        if (allowed == 0 && numBytes > 0)
        {
            errno = EDQUOT;
            return -1;
        }
        numBytes = static_cast<size_t>(allowed);
    }
    return real(fd, data, numBytes);
}

extern "C" int syncfs(int fd) noexcept
{
    if (const auto error = syncs().failureNow(fd))
    {
        errno = error;
        return -1;
    }
    static const auto real = next<int (*)(int)>("syncfs");
    return real(fd);
}
