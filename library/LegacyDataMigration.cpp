#include "library/LegacyDataMigration.h"

#include "library/CheckedFileWrites.h"
#include "library/LegacyCopyNote.h"
#include "library/LegacyMoveIn.h"
#include "library/LegacyTreeCopy.h"
#include "records/FolderLister.h"
#include "records/OwnedDescriptor.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
using Need = LegacyTreeCopy::Need;

bool rootIsInUse(const juce::File& root)
{
    for (const auto* child : {"Library", "Scenes", "Characters", "Presets"})
        if (root.getChildFile(child).exists())
            return true;
    return false;
}

// A real folder at that name: a link there leads somewhere that is not ours
// to move into the root or to empty.
bool isRealFolder(const juce::File& file)
{
    struct stat info = {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode);
}

/** What a copy into root has left to do, read from names alone: cheap enough
    for every store operation, and asked again under the lock. */
struct WorkLeft
{
    LegacyCopyFolders folders;
    bool fromEarlierCopy = false; // an earlier version's finished copy lies beside the root
    bool copyDue = false;         // the older folder is still to be copied

    bool any() const
    {
        return folders.error != 0 || folders.copyingLeft || folders.wholeLeft || fromEarlierCopy || copyDue;
    }
};

WorkLeft workLeft(const juce::File& root, const juce::File& olderFolder, const juce::File& earlierCopy)
{
    WorkLeft work;
    work.folders = findLegacyCopyFolders(root);
    work.fromEarlierCopy = isRealFolder(earlierCopy);
    work.copyDue = root != olderFolder && olderFolder.isDirectory() && !rootIsInUse(root);
    return work;
}

/** True unless the disk plainly lacks the room or the free items the copy needs. */
bool hasRoomFor(const struct statvfs& disk, const Need& need)
{
    // Some disks (btrfs, FAT through FUSE) count no items at all.
    return static_cast<juce::uint64>(disk.f_bavail) * disk.f_frsize >= need.bytes &&
           (disk.f_files == 0 || disk.f_favail >= need.items);
}

// The last failure of each root's copy in this load of the plug-in: a failed
// copy is not made again at every store operation, but once the wait is over,
// and after a want of room only once the disk has room for what it needs.
// Made at the first failure, not when the module loads.
struct RecentFailure
{
    std::chrono::steady_clock::time_point at;
    juce::Result result;
    Need need; // none unless the copy failed for want of room
};

struct RecentFailures
{
    std::mutex lock;
    std::map<juce::String, RecentFailure> byRoot;
};

RecentFailures& recentFailures()
{
    static RecentFailures failures;
    return failures;
}

std::optional<juce::Result> recentFailure(const juce::File& root)
{
    auto& failures = recentFailures();
    std::optional<RecentFailure> last;
    {
        const std::lock_guard<std::mutex> guard(failures.lock);
        if (const auto found = failures.byRoot.find(root.getFullPathName()); found != failures.byRoot.end())
            last = found->second;
    }
    struct statvfs disk = {};
    if (!last || (std::chrono::steady_clock::now() - last->at >=
                      std::chrono::milliseconds(legacyCopyRetryMilliseconds) &&
                  (last->need.bytes == 0 || ::statvfs(root.getFullPathName().toRawUTF8(), &disk) != 0 ||
                   hasRoomFor(disk, last->need))))
        return std::nullopt;
    return last->result;
}

juce::Result remember(const juce::File& root, int error, const Need& need)
{
    auto& failures = recentFailures();
    const std::lock_guard<std::mutex> guard(failures.lock);
    failures.byRoot.erase(root.getFullPathName());
    if (error == 0)
        return juce::Result::ok();
    const auto result = juce::Result::fail("Could not copy the older data folder: " +
                                           juce::String(std::generic_category().message(error)));
    failures.byRoot.emplace(root.getFullPathName(), RecentFailure{std::chrono::steady_clock::now(), result,
                                                                  isWantOfRoom(error) ? need : Need{}});
    return result;
}

/** Waits for an exclusive lock on the open root, which every process and every
    instance in this one (each with a descriptor of its own) takes before it
    looks at the copy; the system drops it when its holder ends. A disk that
    keeps no such locks (a network home) has the copy made without one. */
int lockRoot(int rootFd)
{
    while (::flock(rootFd, LOCK_EX) != 0)
        if (errno != EINTR)
            return keepsNoLocks(errno) ? 0 : errno;
    return 0;
}

/** Removes a folder of the copy's own. 0, or why something of it stays. */
int removeOwn(const juce::File& folder)
{
    errno = 0;
    return FolderLister::removeTree(folder) ? 0 : (errno != 0 ? errno : ENOTEMPTY);
}

std::string linesOf(const std::vector<LeftBehind>& items)
{
    juce::String text;
    for (const auto& item : items)
        text << item.path << ": " << item.reason << "\n";
    return text.toStdString();
}

/** A new file of exactly these bytes, forced to disk when asked, or none. */
int writeNewFile(int folderFd, const char* name, const std::string& bytes, bool sync)
{
    return makeNewFile(folderFd, name, sync,
                       [&bytes](int out) { return writeOpenFile(out, bytes.data(), bytes.size()); });
}

/** The stage the copy in the folder open as copyFd has come to, by its mark,
    or -1 with error set when a look at the marks fails. */
int stageOf(int copyFd, int& error)
{
    for (int stage = legacyCopyStages - 1; stage > copyBeingMade; --stage)
    {
        if (::faccessat(copyFd, legacyCopyStageMarks[stage], F_OK, AT_SYMLINK_NOFOLLOW) == 0)
            return stage;
        if (errno != ENOENT)
            return error = errno, -1;
    }
    return copyBeingMade;
}

/** The copy comes to the next stage, on disk, by one rename of its mark. */
int markStage(int copyFd, int stage)
{
    return ::renameat(copyFd, legacyCopyStageMarks[stage - 1], copyFd, legacyCopyStageMarks[stage]) == 0 &&
                   ::fsync(copyFd) == 0
               ? 0
               : errno;
}

/** Makes a plain copy of source in the copy's folder, with the list of what
    stayed behind beside it, and only once the data folder's disk has room
    for all of it (need says how much); forces all of it to disk and only then
    marks it whole. 0, or the system's reason for our failure; nothing of the
    copy is then left. */
int makeWholeCopy(const juce::File& root, int rootFd, const char* folder, const juce::File& source,
                  Need& need)
{
    // Gone, or not the user's to read, the older folder is named; away for a
    // moment, it is tried again.
    const OwnedDescriptor sourceFd(
        ::open(source.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    const auto sourceError = sourceFd.isOpen() ? 0 : errno;
    if (sourceError != 0 && !olderFolderRefuses(sourceError))
        return sourceError;

    LegacyTreeCopy treeCopy;
    struct stat rootInfo = {};
    struct statvfs disk = {};
    if (::fstat(rootFd, &rootInfo) != 0 || ::fstatvfs(rootFd, &disk) != 0)
        return errno;
    if (sourceFd.isOpen())
    {
        if (const auto failed = treeCopy.measure(sourceFd.get(), {rootInfo}, disk.f_frsize, need))
            return failed;
        if (!hasRoomFor(disk, need))
            return ENOSPC;
    }

    if (::mkdirat(rootFd, folder, S_IRWXU) != 0)
        return errno;
    const auto error = [&]
    {
        const OwnedDescriptor copyFd(::openat(rootFd, folder, folderFlags));
        struct stat copyInfo = {};
        if (!copyFd.isOpen() || ::fstat(copyFd.get(), &copyInfo) != 0)
            return errno;
        if (const auto failed = writeNewFile(copyFd.get(), legacyCopyStageMarks[copyBeingMade], {}, false))
            return failed;

        if (sourceError != 0)
            treeCopy.leaveAll(sourceError);
        else if (const auto failed = treeCopy.copy(sourceFd.get(), copyFd.get(), {rootInfo, copyInfo}))
            return failed;

        // A root that holds no store folder once the copy is in would have the
        // copy made again by a later run.
        if (!rootIsInUse(root) && !rootIsInUse(root.getChildFile(folder)) &&
            ::mkdirat(copyFd.get(), "Library", 0755) != 0)
            return errno;
        if (!treeCopy.leftBehind().empty())
            if (const auto failed =
                    writeNewFile(copyFd.get(), legacyCopyListName, linesOf(treeCopy.leftBehind()), false))
                return failed;

        // Once, for the whole copy: it is on disk before anything takes it for whole.
        return ::syncfs(copyFd.get()) == 0 ? markStage(copyFd.get(), copyWhole) : errno;
    }();

    if (error != 0)
        FolderLister::removeTree(root.getChildFile(folder));
    return error;
}

/** Moves the whole copy in and, when anything did not arrive, makes the note
    that names it whole beside it; only then marks it moved in: a stop before
    that has the move-in and the note made again, never a second note placed.
    0, or our reason. */
int moveIn(int rootFd, int copyFd, const juce::File& folder, const juce::File& olderFolder)
{
    LegacyMoveIn moveIn;
    if (const auto error = moveIn.moveAll(copyFd, rootFd))
        return error;

    errno = 0;
    // What the older folder would not give, as the copy found it; a look that
    // fails may not leave it out of the note.
    juce::MemoryBlock listed;
    if (::faccessat(copyFd, legacyCopyListName, F_OK, AT_SYMLINK_NOFOLLOW) == 0
            ? !folder.getChildFile(legacyCopyListName).loadFileAsData(listed)
            : errno != ENOENT)
        return errno != 0 ? errno : EIO;
    const auto lines = listed.toString() + juce::String(linesOf(moveIn.kept()));
    if (lines.isNotEmpty())
    {
        // One left part-made by a run that stopped while it wrote it is made again.
        if (::unlinkat(copyFd, legacyCopyNoteWorkName, 0) != 0 && errno != ENOENT)
            return errno;
        if (const auto error = writeNewFile(copyFd, legacyCopyNoteWorkName,
                                            legacyCopyNoteText(olderFolder, lines).toStdString(), true))
            return error;
    }
    // Every move on disk before the copy can go.
    return ::syncfs(rootFd) == 0 ? markStage(copyFd, copyMovedIn) : errno;
}

/** Places the note, if the moved-in copy holds one, under the first of its
    names the root does not hold. 0, or our reason. */
int placeNote(int rootFd, int copyFd)
{
    for (int number = 1;; ++number)
    {
        const auto placed = placeWithoutReplacing(copyFd, legacyCopyNoteWorkName, rootFd,
                                                  legacyCopyNoteName(number).toRawUTF8());
        if (placed == 0)
            return ::fsync(rootFd) == 0 ? 0 : errno;
        // No note, or one placed by a run that stopped before the copy went.
        if (placed == ENOENT)
            return 0;
        if (placed != EEXIST)
            return placed;
    }
}

/** The version before kept a whole copy under another name: marked whole
    where it lies, it becomes this version's copy. 0, or our reason. */
int adoptWholeCopy(const juce::File& root, int rootFd, const LegacyCopyFolders& folders)
{
    {
        const OwnedDescriptor wholeFd(::openat(rootFd, folders.whole.c_str(), folderFlags));
        if (!wholeFd.isOpen())
            return errno;
        auto error = writeNewFile(wholeFd.get(), legacyCopyStageMarks[copyWhole], {}, true);
        if (error == EEXIST)
            error = 0; // marked by a run that stopped before the rename
        if (error == 0 && ::fsync(wholeFd.get()) != 0)
            error = errno;
        if (error != 0)
            return error;
    }
    // Beside it, only a half-made copy of the version before can lie.
    if (folders.copyingLeft)
        if (const auto error = removeOwn(root.getChildFile(folders.copying)))
            return error;
    return ::renameat(rootFd, folders.whole.c_str(), rootFd, folders.copying.c_str()) == 0 &&
                   ::fsync(rootFd) == 0
               ? 0
               : errno;
}

/** Whatever is left to do, under the lock. 0, or our reason. */
int bringIn(const juce::File& root, int rootFd, const juce::File& olderFolder, const juce::File& earlierCopy,
            Need& need)
{
    const auto work = workLeft(root, olderFolder, earlierCopy);
    const auto& folders = work.folders;
    if (folders.error != 0)
        return folders.error;
    if (folders.wholeLeft)
        if (const auto error = adoptWholeCopy(root, rootFd, folders))
            return error;

    const auto* name = folders.copying.c_str();
    const auto folder = root.getChildFile(folders.copying);
    auto stage = -1;
    if (folders.copyingLeft || folders.wholeLeft)
    {
        const OwnedDescriptor copyFd(::openat(rootFd, name, folderFlags));
        if (!copyFd.isOpen())
            return errno;
        auto error = 0;
        stage = stageOf(copyFd.get(), error);
        // Whether or not a copy is still due: a run that stopped while it
        // made one left this behind.
        if (stage == copyBeingMade)
            error = removeOwn(folder);
        if (error != 0)
            return error;
    }
    if (stage < copyWhole)
    {
        if (!work.fromEarlierCopy && !work.copyDue)
            return 0;
        if (const auto error =
                makeWholeCopy(root, rootFd, name, work.fromEarlierCopy ? earlierCopy : olderFolder, need))
            return error;
        // An earlier version's finished copy is ours, and all of it is in ours now.
        if (work.fromEarlierCopy)
            FolderLister::removeTree(earlierCopy);
        stage = copyWhole;
    }

    const OwnedDescriptor copyFd(::openat(rootFd, name, folderFlags));
    if (!copyFd.isOpen())
        return errno;
    if (stage == copyWhole)
        if (const auto error = moveIn(rootFd, copyFd.get(), folder, olderFolder))
            return error;
    if (const auto error = placeNote(rootFd, copyFd.get()))
        return error;
    return removeOwn(folder);
}
} // namespace

juce::File legacyDataDirectoryFor(const juce::File& root)
{
    return root.getParentDirectory().getParentDirectory().getChildFile("Tarnwhistle");
}

juce::Result migrateLegacyDataDirectory(const juce::File& root)
{
    const auto olderFolder = legacyDataDirectoryFor(root);
    // Where an earlier version left a finished copy it could not move in.
    const auto earlierCopy = root.getSiblingFile(root.getFileName() + ".migrated");

    // Every store operation passes here: the usual answer costs no lock, and
    // while a failed copy waits, a few system calls at most.
    if (!workLeft(root, olderFolder, earlierCopy).any())
        return juce::Result::ok();
    if (const auto failure = recentFailure(root))
        return *failure;

    const auto parent = root.getParentDirectory();
    if (parent != root && !parent.exists())
        parent.createDirectory();
    // A data folder the copy makes is no wider than the folder it copies.
    if (::mkdir(root.getFullPathName().toRawUTF8(), dataFolderModeFor(olderFolder)) != 0 &&
        !root.isDirectory())
        return juce::Result::fail("Could not create Tarnwhistle data directory");

    // Followed when the root is a link: the user may keep the data on another disk.
    const OwnedDescriptor rootFd(
        ::open(root.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.isOpen())
        return remember(root, errno, {});
    if (const auto error = lockRoot(rootFd.get()))
        return remember(root, error, {});
    // One attempt at a time: another thread may have failed while this one waited.
    if (const auto failure = recentFailure(root))
        return *failure;
    Need need;
    // Kept while the lock is held, for whoever waits at it.
    return remember(root, bringIn(root, rootFd.get(), olderFolder, earlierCopy, need), need);
}

} // namespace tarnwhistle
