/*
 * Replaces statvfs and fstatvfs so a test can make a folder's disk look nearly full or report odd
 * figures. Each call first asks the real function. While a ScopedDiskRoom is armed and the path
 * resolves to the folder or below it, answer overwrites the block and item counts from one shared
 * DiskRoom. The setters change that record under its lock between calls, and asked counts the
 * matched questions.
 */
#include "tests/support/ScopedDiskRoom.h"

#include "tests/support/ResolvedPaths.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <sys/statvfs.h>

namespace tarnwhistle::test
{
namespace
{
struct DiskRoom
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string folder; // as the system resolves it
    juce::uint64 freeBytes = 0;
    juce::uint64 totalBytes = 0; // 0: as the real disk says
    juce::uint64 keptForRoot = 0;
    bool noBlocks = false, noItems = false, noAnswer = false;
    int asked = 0;
};

DiskRoom& room()
{
    static DiskRoom shared;
    return shared;
}

/** The real answer, with the room set for the disk when path lies on it. */
int answer(const std::string& path, int realResult, struct statvfs* info)
{
    auto& shared = room();
    // A failed real call and a path that could not be resolved pass through unchanged.
    if (realResult != 0 || !shared.armed.load() || path.empty())
        return realResult;
    const std::lock_guard<std::mutex> guard(shared.lock);
    if (!isAtOrBelow(path, shared.folder))
        return realResult;
    ++shared.asked;
    if (shared.noAnswer)
    {
        errno = ENOSYS;
        return -1;
    }
    // Counts are in fragment-size units. With f_frsize 4096 and freeBytes 10000, f_bavail is 2, so
    // the reported room rounds down.
    const auto block = info->f_frsize > 0 ? info->f_frsize : 4096;
    info->f_bavail = static_cast<fsblkcnt_t>(shared.freeBytes / block);
    // f_bfree adds the root reserve on top of the bytes free to every user.
    info->f_bfree = static_cast<fsblkcnt_t>((shared.freeBytes + shared.keptForRoot) / block);
    if (shared.totalBytes != 0)
        info->f_blocks = static_cast<fsblkcnt_t>(shared.totalBytes / block);
    // These come after the sizes above, so countNoBlocks overrides any free or total bytes that
    // were set.
    if (shared.noBlocks)
        info->f_blocks = info->f_bfree = info->f_bavail = 0;
    if (shared.noItems)
        info->f_files = info->f_ffree = info->f_favail = 0;
    return realResult;
}

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

ScopedDiskRoom::ScopedDiskRoom(const juce::File& folder, juce::uint64 freeBytes)
{
    auto& shared = room();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.folder = resolvedPath(folder.getFullPathName().toStdString());
    shared.freeBytes = freeBytes;
    shared.totalBytes = 0;
    shared.keptForRoot = 0;
    shared.noBlocks = shared.noItems = shared.noAnswer = false;
    shared.asked = 0;
    shared.armed = true;
}

ScopedDiskRoom::~ScopedDiskRoom()
{
    // Only the flag is cleared. The next constructor resets every other field, so no setting
    // carries over into a later scope.
    room().armed = false;
}

namespace
{
/** Changes what the disk answers, between two questions. */
template <typename Change> void change(Change&& what)
{
    auto& shared = room();
    const std::lock_guard<std::mutex> guard(shared.lock);
    what(shared);
}
} // namespace

void ScopedDiskRoom::setFreeBytes(juce::uint64 freeBytes)
{
    change([freeBytes](DiskRoom& disk) { disk.freeBytes = freeBytes; });
}

void ScopedDiskRoom::setTotalBytes(juce::uint64 totalBytes)
{
    change([totalBytes](DiskRoom& disk) { disk.totalBytes = totalBytes; });
}

void ScopedDiskRoom::setKeptForRoot(juce::uint64 bytes)
{
    change([bytes](DiskRoom& disk) { disk.keptForRoot = bytes; });
}

void ScopedDiskRoom::countNoBlocks()
{
    change([](DiskRoom& disk) { disk.noBlocks = true; });
}

void ScopedDiskRoom::countNoItems()
{
    change([](DiskRoom& disk) { disk.noItems = true; });
}

void ScopedDiskRoom::answerNothing()
{
    change([](DiskRoom& disk) { disk.noAnswer = true; });
}

int ScopedDiskRoom::asked() const
{
    auto& shared = room();
    const std::lock_guard<std::mutex> guard(shared.lock);
    return shared.asked;
}

} // namespace tarnwhistle::test

using namespace tarnwhistle::test;

extern "C" int statvfs(const char* path, struct statvfs* info) noexcept
{
    static const auto real = next<int (*)(const char*, struct statvfs*)>("statvfs");
    const auto result = real(path, info);
    // Paths are resolved only while a scope is armed, so calls made outside one only pay for the
    // flag check.
    return room().armed.load() ? answer(resolvedPath(path), result, info) : result;
}

extern "C" int fstatvfs(int fd, struct statvfs* info) noexcept
{
    static const auto real = next<int (*)(int, struct statvfs*)>("fstatvfs");
    const auto result = real(fd, info);
    // An open descriptor is matched through the path /proc reports for it. An empty path, when
    // that cannot be told, passes through.
    return room().armed.load() ? answer(pathOfDescriptor(fd), result, info) : result;
}
