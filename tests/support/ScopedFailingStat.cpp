/*
 * Makes fstatat of one named entry in one folder fail with a chosen error. arm stores the entry's
 * resolved parent folder and its bare name in one shared record. The exported fstatat and
 * fstatat64 both pass through fstatatOrFail, which asks failureNow whether the call names that
 * entry from a descriptor of that folder. failureNow lets the first looksBeforeFailure such looks
 * through, then counts each later one and returns the error. A call that does not match, or any
 * call after disarm, goes to the next definition of the same symbol.
 */
#include "tests/support/ScopedFailingStat.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{
struct FailingEntry
{
    std::mutex lock;
    bool armed = false;
    std::string folder; // as the system resolves it
    std::string name;
    int error = EACCES;
    int failures = 0;
    int looksLeft = 0;
};

FailingEntry& failing()
{
    static FailingEntry shared;
    return shared;
}

std::string folderOf(int folderFd)
{
    char target[PATH_MAX];
    const auto link = "/proc/self/fd/" + std::to_string(folderFd);
    const auto length = ::readlink(link.c_str(), target, sizeof(target));
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

bool isTheEntry(const FailingEntry& shared, int folderFd, const char* name)
{
    // Only a look relative to an open folder can match: AT_FDCWD never does, and a name holding a
    // path such as a/b is compared whole against the stored bare name; the folder is compared by
    // the descriptor's resolved target.
    return shared.armed && name != nullptr && folderFd != AT_FDCWD && shared.name == name &&
           folderOf(folderFd) == shared.folder;
}

/** The error this look is to fail with, or 0. */
int failureNow(int folderFd, const char* name)
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    if (!isTheEntry(shared, folderFd, name))
        return 0;
    // With looksBeforeFailure of 1, the first matching look goes through, and the second and every
    // later one fail, each adding to failures.
    if (shared.looksLeft > 0)
    {
        --shared.looksLeft;
        return 0;
    }
    ++shared.failures;
    return shared.error;
}

using Fstatat = int (*)(int, const char*, struct stat*, int);

Fstatat nextFstatat(const char* symbol)
{
    // Whatever would have answered without us: the C library's, or a
    // sanitizer's wrapper around it.
    return reinterpret_cast<Fstatat>(dlsym(RTLD_NEXT, symbol));
}

int fstatatOrFail(Fstatat next, int folderFd, const char* name, struct stat* info, int flags)
{
    if (const auto error = failureNow(folderFd, name))
    {
        errno = error;
        return -1;
    }
    return next(folderFd, name, info, flags);
}

void arm(const juce::File& entry, int error, int looksBeforeFailure)
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    char resolved[PATH_MAX];
    const auto folder = entry.getParentDirectory().getFullPathName().toStdString();
    shared.armed = true;
    shared.folder = ::realpath(folder.c_str(), resolved) != nullptr ? std::string(resolved) : folder;
    shared.name = entry.getFileName().toStdString();
    shared.error = error;
    shared.failures = 0;
    shared.looksLeft = looksBeforeFailure;
}

void disarm()
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.armed = false;
}
} // namespace

ScopedFailingStat::ScopedFailingStat(const juce::File& entry, int error, int looksBeforeFailure)
{
    arm(entry, error, looksBeforeFailure);
}

ScopedFailingStat::~ScopedFailingStat()
{
    disarm();
}

int ScopedFailingStat::failures() const
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    return shared.failures;
}

} // namespace tarnwhistle::test

// Both names: the C library answers to each, and a caller built for large
// files calls the second.
extern "C" int fstatat(int folderFd, const char* name, struct stat* info, int flags) noexcept
{
    // Looked up on the first call and kept in a function-local static, so later calls skip dlsym.
    static const auto next = tarnwhistle::test::nextFstatat("fstatat");
    return tarnwhistle::test::fstatatOrFail(next, folderFd, name, info, flags);
}

extern "C" int fstatat64(int folderFd, const char* name, struct stat64* info, int flags) noexcept
{
    static const auto next = tarnwhistle::test::nextFstatat("fstatat64");
    // fstatatOrFail hands the buffer only to next, so the cast just carries the stat64 pointer
    // through to the real fstatat64.
    return tarnwhistle::test::fstatatOrFail(next, folderFd, name, reinterpret_cast<struct stat*>(info),
                                            flags);
}
