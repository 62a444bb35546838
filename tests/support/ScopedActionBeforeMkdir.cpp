/*
 * Replaces mkdir for the whole test program so that a test can run one action just before a chosen
 * folder is made. The constructor arms one shared slot with the folder's resolved path. Each mkdir
 * resolves its own path, and the first match takes the action, disarms the slot and runs it before
 * the real mkdir.
 */
#include "tests/support/ScopedActionBeforeMkdir.h"

#include "tests/support/ResolvedPaths.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <sys/stat.h>

namespace tarnwhistle::test
{
namespace
{
struct BeforeMkdir
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string path; // as the system resolves it
    std::function<void()> action;
};

BeforeMkdir& beforeMkdir()
{
    static BeforeMkdir shared;
    return shared;
}

void runFor(const char* path)
{
    auto& shared = beforeMkdir();
    if (!shared.armed.load() || path == nullptr)
        return;
    // Resolving happens outside the lock. The armed flag is checked again under the lock, since
    // the scope may have ended in the meantime.
    const auto resolved = resolvedPath(path);
    std::function<void()> taken;
    {
        const std::lock_guard<std::mutex> guard(shared.lock);
        if (!shared.armed.load() || resolved != shared.path)
            return;
        taken = std::exchange(shared.action, nullptr);
        shared.armed = false;
    }
    // The action runs after the lock is released, so it may call mkdir itself, even on the same
    // path, and finds the slot already disarmed.
    taken();
}
} // namespace

ScopedActionBeforeMkdir::ScopedActionBeforeMkdir(const juce::File& folder, std::function<void()> action)
{
    auto& shared = beforeMkdir();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.path = resolvedPath(folder.getFullPathName().toStdString());
    shared.action = std::move(action);
    shared.armed = true;
}

ScopedActionBeforeMkdir::~ScopedActionBeforeMkdir()
{
    auto& shared = beforeMkdir();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.armed = false;
    shared.action = nullptr;
}

} // namespace tarnwhistle::test

extern "C" int mkdir(const char* path, mode_t mode) noexcept
{
    tarnwhistle::test::runFor(path);
    static const auto real = reinterpret_cast<int (*)(const char*, mode_t)>(dlsym(RTLD_NEXT, "mkdir"));
    return real(path, mode);
}
