/*
 * Makes one folder act as a disk of a chosen Kind by intercepting calls and refusing or changing
 * them as that Kind says. One shared record holds the resolved folder, the Kind and an optional
 * full folder. kindAt and folderOnTheDisk decide whether a descriptor or a name lies on the disk,
 * and every refusal goes through refused so that it is counted. Names are judged for a full
 * folder, refused characters and case clashes. Kind's flags decide which shape changes, locks,
 * no-replace renames, links and preallocation are refused, and fstatfs and a made-up mountinfo
 * report the kind.
 */
#include "tests/support/ScopedForeignDisk.h"

#include "tests/support/ResolvedPaths.h"
#include "tests/support/ScopedFailingWrite.h"
#include "tests/support/ScopedLockWatch.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/magic.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{
struct ForeignDisk
{
    std::mutex lock;
    std::atomic<bool> armed{false};
    std::string folder; // as the system resolves it
    // Read only after armed is seen true; the constructor writes it before setting armed.
    ScopedForeignDisk::Kind kind;
    std::string full; // a folder that takes no new name, as the system resolves it
    int refusals = 0;
};

ForeignDisk& disk()
{
    static ForeignDisk shared;
    return shared;
}

/** The disk's kind when what the descriptor fd names, or name in the folder
    open as fd, lies on it; nothing otherwise. */
std::optional<ScopedForeignDisk::Kind> kindAt(int fd, const char* name = nullptr)
{
    auto& shared = disk();
    if (!shared.armed.load())
        return std::nullopt;
    // With a name, this is the place the name would have in fd's folder; without one, it is where
    // the open descriptor itself points.
    const auto path = name == nullptr ? pathOfDescriptor(fd) : locationAt(fd, name);
    const std::lock_guard<std::mutex> guard(shared.lock);
    if (path.empty() || !isAtOrBelow(path, shared.folder))
        return std::nullopt;
    return shared.kind;
}

/** The folder a name lies in, when that is on the disk; empty otherwise. */
std::string folderOnTheDisk(int folderFd, const char* name)
{
    auto& shared = disk();
    if (!shared.armed.load() || name == nullptr)
        return {};
    const auto location = locationAt(folderFd, name);
    // Everything before the last slash, so the check is on the folder that will hold the name,
    // which may not exist yet.
    const auto folder = location.substr(0, location.find_last_of('/'));
    const std::lock_guard<std::mutex> guard(shared.lock);
    return isAtOrBelow(folder, shared.folder) ? folder : std::string();
}

bool holdsRefusedCharacter(const char* name)
{
    for (const auto* c = name; *c != 0; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || std::strchr("\"*:<>?\\|", *c) != nullptr)
            return true;
    return false;
}

// Another entry of the folder whose name differs from this one in letter case alone.
bool holdsAnotherCase(const std::string& folder, const char* name)
{
    auto* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return false;
    bool found = false;
    while (const auto* entry = ::readdir(listing))
        found = found || (::strcasecmp(entry->d_name, name) == 0 && std::strcmp(entry->d_name, name) != 0);
    ::closedir(listing);
    return found;
}

// Every refusal on the disk passes through here so refusals counts it; the error comes back
// unchanged.
int refused(int error)
{
    auto& shared = disk();
    const std::lock_guard<std::mutex> guard(shared.lock);
    ++shared.refusals;
    return error;
}

template <typename Function> Function next(const char* name)
{
    // Whatever would have answered without us: the C library's, or a
    // sanitizer's wrapper around it.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

int foreignDiskMountTable(const char* name)
{
    if (name == nullptr || std::strcmp(name, "/proc/self/mountinfo") != 0)
        return -1;
    auto& shared = disk();
    if (!shared.armed.load())
        return -1;
    // A root ext4 line, plus, for a kind reached through FUSE, a line that mounts the disk's
    // folder as fuse.fusefat; any other name or kind returns -1.
    std::string table = "1 0 8:1 / / rw - ext4 /dev/root rw\n";
    {
        const std::lock_guard<std::mutex> guard(shared.lock);
        if (!shared.kind.fatThroughFuse)
            return -1;
        // The table writes a space in a path as a backslash and its octal code.
        std::string point;
        for (const auto c : shared.folder)
            point += c == ' ' ? std::string("\\040") : std::string(1, c);
        table += "2 1 0:99 / " + point + " rw,nosuid,nodev - fuse.fusefat fusefat rw\n";
    }
    // The table goes into an anonymous memory file, rewound to its start so it can be read like
    // the real file; the descriptor is not closed here.
    const auto fd = ::memfd_create("mountinfo", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, table.data(), table.size()) != static_cast<ssize_t>(table.size()) ||
        ::lseek(fd, 0, SEEK_SET) != 0)
        return -1;
    return fd;
}

ScopedForeignDisk::ScopedForeignDisk(const juce::File& folder, Kind kind)
{
    linkLockRules();
    auto& shared = disk();
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.folder = resolvedPath(folder.getFullPathName().toStdString());
    shared.kind = kind;
    shared.full.clear();
    shared.refusals = 0;
    shared.armed = true;
}

ScopedForeignDisk::~ScopedForeignDisk()
{
    disk().armed = false;
}

void ScopedForeignDisk::fillUp(const juce::File& folder)
{
    auto& shared = disk();
    const auto resolved = resolvedPath(folder.getFullPathName().toStdString());
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.full = resolved;
}

int ScopedForeignDisk::refusals() const
{
    auto& shared = disk();
    const std::lock_guard<std::mutex> guard(shared.lock);
    return shared.refusals;
}

int foreignDiskRefusesName(int folderFd, const char* name)
{
    const auto folder = folderOnTheDisk(folderFd, name);
    if (folder.empty())
        return 0;
    auto& shared = disk();
    bool full = false;
    {
        const std::lock_guard<std::mutex> guard(shared.lock);
        // A folder set by fillUp takes no new name at or below it: with full set to /mnt/disk/a,
        // creating /mnt/disk/a/b/c is refused with EPERM.
        full = !shared.full.empty() && isAtOrBelow(folder, shared.full);
    }
    if (full)
        return refused(EPERM);
    const auto kind = shared.kind;
    // Only the last part of the name is judged, so for a/b:c the colon is found in b:c, and the
    // case clash is looked for in the folder that holds it.
    const auto* last = std::strrchr(name, '/') != nullptr ? std::strrchr(name, '/') + 1 : name;
    if (kind.refusedNameError != 0 && holdsRefusedCharacter(last))
        return refused(kind.refusedNameError);
    if (kind.ignoresCase && holdsAnotherCase(folder, last))
        return refused(EEXIST);
    return 0;
}

bool foreignDiskRefusesNoReplace(int folderFd, const char* name)
{
    // refused returns the error it is given, which is never 0, so the && only adds to the count
    // when the kind refuses no-replace.
    return !folderOnTheDisk(folderFd, name).empty() && disk().kind.refusesNoReplace && refused(EINVAL) != 0;
}

void foreignDiskRenamed(int folderFd, const char* name)
{
    // Unless the kind keeps renamed folders, a folder renamed onto the disk loses everything
    // inside it. The depth-first walk removes children before their parents and skips level 0,
    // which is the renamed folder itself.
    if (folderOnTheDisk(folderFd, name).empty() || disk().kind.keepsRenamedFolders)
        return;
    const auto folder = locationAt(folderFd, name);
    struct stat info = {};
    // lstat leaves a link at the destination alone, rather than emptying what it points to.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    // Deepest first; the folder itself stays, empty.
    ::nftw(
        folder.c_str(),
        [](const char* path, const struct stat*, int, FTW* at)
        { return at->level == 0 ? 0 : ::remove(path); },
        16, FTW_DEPTH | FTW_PHYS);
}

int foreignDiskRefusesLock(int fd)
{
    const auto kind = kindAt(fd);
    // kept and onlyThisMachine let every lock through. onlyForWriting lets a lock through on a
    // descriptor opened for writing. none refuses with ENOLCK, and any other refusal uses EBADF.
    if (!kind || kind->locks == ScopedForeignDisk::Locks::kept ||
        kind->locks == ScopedForeignDisk::Locks::onlyThisMachine)
        return 0;
    const auto mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
    if (kind->locks == ScopedForeignDisk::Locks::onlyForWriting && (mode == O_WRONLY || mode == O_RDWR))
        return 0;
    return refused(kind->locks == ScopedForeignDisk::Locks::none ? ENOLCK : EBADF);
}

bool foreignDiskLockReachesNoOne(int fd)
{
    const auto kind = kindAt(fd);
    return kind && kind->locks == ScopedForeignDisk::Locks::onlyThisMachine;
}

namespace
{
/** The error a call that only keeps a file's shape fails with on the disk, or 0. */
int shapeRefused(int fd, const char* name, int error)
{
    const auto kind = kindAt(fd, name);
    return kind && !kind->keepsShape ? refused(error) : 0;
}
} // namespace

} // namespace tarnwhistle::test

using namespace tarnwhistle::test;

extern "C" int mkdirat(int folderFd, const char* name, mode_t mode) noexcept
{
    if (const auto error = foreignDiskRefusesName(folderFd, name))
    {
        errno = error;
        return -1;
    }
    static const auto real = next<int (*)(int, const char*, mode_t)>("mkdirat");
    return real(folderFd, name, mode);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    auto error = foreignDiskRefusesName(toFolder, to);
    // On the disk, a kind without takesLinks refuses hard links with EPERM, once the name itself
    // has passed.
    if (error == 0 && !folderOnTheDisk(toFolder, to).empty() && !disk().kind.takesLinks)
        error = refused(EPERM);
    if (error != 0)
    {
        errno = error;
        return -1;
    }
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int ftruncate(int fd, off_t length) noexcept
{
    // On a kind that does not keep shape, truncating is refused with EPERM, and the chmod calls
    // below are refused with ENOSYS.
    if (const auto error = shapeRefused(fd, nullptr, EPERM))
    {
        errno = error;
        return -1;
    }
    static const auto real = next<int (*)(int, off_t)>("ftruncate");
    return real(fd, length);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept
{
    if (const auto error = shapeRefused(fd, nullptr, ENOSYS))
    {
        errno = error;
        return -1;
    }
    static const auto real = next<int (*)(int, mode_t)>("fchmod");
    return real(fd, mode);
}

extern "C" int fchmodat(int folderFd, const char* name, mode_t mode, int flags) noexcept
{
    if (const auto error = shapeRefused(folderFd, name, ENOSYS))
    {
        errno = error;
        return -1;
    }
    static const auto real = next<int (*)(int, const char*, mode_t, int)>("fchmodat");
    return real(folderFd, name, mode, flags);
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) noexcept
{
    const auto kind = kindAt(fd);
    // A disk that does not keep shape or does not set space aside refuses with EOPNOTSUPP.
    // Otherwise a quota that allows less than length refuses with EDQUOT: with 10 bytes left and a
    // length of 30, allowed is 10, which is less than 30.
    auto error = kind && (!kind->keepsShape || !kind->setsAside) ? refused(EOPNOTSUPP) : 0;
    // A quota sets nothing aside past it.
    if (const auto allowed = quotaAllows(fd, static_cast<juce::uint64>(length), false);
        error == 0 && allowed >= 0 && allowed < length)
        error = EDQUOT;
    if (error != 0)
    {
        errno = error;
        return -1;
    }
    static const auto real = next<int (*)(int, int, off_t, off_t)>("fallocate");
    return real(fd, mode, offset, length);
}

extern "C" int fstatfs(int fd, struct statfs* info) noexcept
{
    static const auto real = next<int (*)(int, struct statfs*)>("fstatfs");
    const auto result = real(fd, info);
    // Only on success, and only f_type, is changed: a kind that says it is FAT reports the FAT
    // magic, and one reached through FUSE reports the FUSE magic.
    if (const auto kind = result == 0 ? kindAt(fd) : std::nullopt; kind && kind->saysItIsFat)
        info->f_type = MSDOS_SUPER_MAGIC;
    else if (kind && kind->fatThroughFuse)
        info->f_type = FUSE_SUPER_MAGIC;
    return result;
}

extern "C" off_t lseek(int fd, off_t offset, int whence) noexcept
{
    // Only hole and data seeks are refused, on kinds that do not keep shape; plain seeks, such as
    // the rewind in the mount table above, always go to the real lseek.
    if ((whence == SEEK_DATA || whence == SEEK_HOLE) && shapeRefused(fd, nullptr, EINVAL) != 0)
    {
        errno = EINVAL;
        return -1;
    }
    static const auto real = next<off_t (*)(int, off_t, int)>("lseek");
    return real(fd, offset, whence);
}
