#include "tests/library/ScopedReadCount.h"

#include "tests/support/ResolvedPaths.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{
struct CountedReads
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string under; // as the system resolves it
    juce::int64 bytes = 0;

    void add(int fd, ssize_t got)
    {
        // Looked up only while a test counts: every read of the program passes here.
        if (got <= 0 || !armed.load())
            return;
        const auto path = pathOfDescriptor(fd);
        const std::lock_guard<std::mutex> guard(lock);
        if (armed.load() && isAtOrBelow(path, under))
            bytes += got;
    }
};

CountedReads& counted()
{
    static CountedReads shared;
    return shared;
}
} // namespace

ScopedReadCount::ScopedReadCount(const juce::File& under)
{
    auto& shared = counted();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.under = resolvedPath(under.getFullPathName().toStdString());
    shared.bytes = 0;
    shared.armed = true;
}

ScopedReadCount::~ScopedReadCount()
{
    counted().armed = false;
}

juce::int64 ScopedReadCount::bytes() const
{
    auto& shared = counted();
    const std::lock_guard<std::mutex> guard(shared.lock);
    return shared.bytes;
}

} // namespace tarnwhistle::test

extern "C" ssize_t read(int fd, void* data, size_t numBytes)
{
    // Whatever would have answered without us: the C library's, or a
    // sanitizer's wrapper around it.
    static const auto real = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(::dlsym(RTLD_NEXT, "read"));
    const auto got = real(fd, data, numBytes);
    const auto error = errno;
    tarnwhistle::test::counted().add(fd, got);
    errno = error;
    return got;
}
