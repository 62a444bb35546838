/*
 * Makes reads of one folder's directory stream fail part-way through. The constructor arms one
 * shared record with the folder's resolved path, a count of entries and an error. The exported
 * readdir asks failureNow on each call, which matches the stream's folder, counts the entries down
 * and then reports the error. Any other read goes on to the next readdir.
 */
#include "tests/support/ScopedFailingReaddir.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{
// One record for the whole process, because the exported readdir has no object to ask; every field
// is read and written under lock.
struct FailingFolder
{
    std::mutex lock;
    bool armed = false;
    std::string path;
    int entriesLeft = 0;
    int error = EIO;
    int failures = 0;
};

FailingFolder& failing()
{
    static FailingFolder shared;
    return shared;
}

using ReadDir = dirent* (*)(DIR*);

ReadDir nextReaddir()
{
    // Whatever would have answered without us: the C library's, or a
    // sanitizer's wrapper around it.
    static const auto next = reinterpret_cast<ReadDir>(dlsym(RTLD_NEXT, "readdir"));
    return next;
}

// The folder a stream reads, taken from the target of /proc/self/fd/N for its descriptor; readlink
// does not end the text with a zero, so its length bounds the string, and a link that cannot be
// read gives an empty string.
std::string folderOf(DIR* dir)
{
    char target[PATH_MAX];
    const auto link = "/proc/self/fd/" + std::to_string(::dirfd(dir));
    const auto length = ::readlink(link.c_str(), target, sizeof(target));
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

/** The error this read is to fail with, or 0. */
int failureNow(DIR* dir)
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    if (!shared.armed || folderOf(dir) != shared.path)
        return 0;
    // With entriesBeforeFailure of 3, the first three reads of the folder ("." and ".." included)
    // go through, and the fourth and every later one fail and are counted.
    if (shared.entriesLeft > 0)
    {
        --shared.entriesLeft;
        return 0;
    }
    ++shared.failures;
    return shared.error;
}
} // namespace

ScopedFailingReaddir::ScopedFailingReaddir(const juce::File& folder, int entriesBeforeFailure, int error)
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    // The stream's folder is known by the path the system resolved.
    char resolved[PATH_MAX];
    const auto path = folder.getFullPathName().toStdString();
    shared.armed = true;
    // realpath gives the resolved form that /proc/self/fd shows, so the two can be compared; if it
    // fails, the path is kept as written.
    shared.path = ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
    shared.entriesLeft = entriesBeforeFailure;
    shared.error = error;
    shared.failures = 0;
}

ScopedFailingReaddir::~ScopedFailingReaddir()
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.armed = false;
}

int ScopedFailingReaddir::failures() const
{
    auto& shared = failing();
    const std::lock_guard<std::mutex> guard(shared.lock);
    return shared.failures;
}

} // namespace tarnwhistle::test

extern "C" dirent* readdir(DIR* dir)
{
    if (const auto error = tarnwhistle::test::failureNow(dir))
    {
        errno = error;
        return nullptr;
    }
    return tarnwhistle::test::nextReaddir()(dir);
}
