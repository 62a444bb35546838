#include "library/LegacyDataMigration.h"

#include "library/CheckedFileWrites.h"
#include "library/LegacyCopyLock.h"
#include "library/LegacyCopyNote.h"
#include "library/LegacyCopyRoom.h"
#include "library/LegacyMoveIn.h"
#include "library/LegacyTreeCopy.h"
#include "library/LibraryStore.h"
#include "records/EscapedName.h"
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
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
using Need = LegacyTreeCopy::Need;

/** Names past this many of the note's are not tried: only items of the
    user's at every one of them would take the note so far. */
constexpr int lastNoteNumber = 100000;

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

bool holdsName(const juce::File& root, const char* name)
{
    struct stat info = {};
    return ::lstat((root.getFullPathName().toStdString() + "/" + name).c_str(), &info) == 0;
}

/** The older folder's copy is still to be made: the data folder is not in
    use, or was taken into use while the copy was due, and no instance has
    brought it in since. */
bool olderFolderCopyDue(const juce::File& root, const juce::File& olderFolder)
{
    return root != olderFolder && olderFolder.isDirectory() && !holdsName(root, legacyCopyInName) &&
           (!rootIsInUse(root) || holdsName(root, legacyCopyDueName));
}

/** What a copy into root has left to do, read from names alone: cheap enough
    for every store operation, and asked again under the lock. */
struct WorkLeft
{
    LegacyCopyFolders folders;
    bool fromEarlierCopy = false; // an earlier version's finished copy lies beside the root
    bool copyDue = false;         // the older folder is still to be copied

    bool any() const { return folders.error != 0 || folders.anyLeft() || fromEarlierCopy || copyDue; }
};

/** An earlier version's copy beside the data folder is still to come in.
    One that was moved in but could not be removed whole is not copied again. */
bool earlierCopyDue(const juce::File& root, const juce::File& earlierCopy)
{
    return isRealFolder(earlierCopy) && !holdsName(root, legacyCopyEarlierCopyInName);
}

WorkLeft workLeft(const juce::File& root, const juce::File& olderFolder, const juce::File& earlierCopy)
{
    WorkLeft work;
    work.folders = findLegacyCopyFolders(root);
    work.fromEarlierCopy = earlierCopyDue(root, earlierCopy);
    work.copyDue = olderFolderCopyDue(root, olderFolder);
    return work;
}

/** What an attempt learnt of the room on the data folder's disk. */
struct Room
{
    Need need;                   // what the copy takes, once measured
    bool shownShort = false;     // the disk's own figures showed too little
    bool diskReserves = true;    // the disk sets bytes aside when asked
    bool fatThroughFuse = false; // the disk answers EPERM when full
};

// The last try of each root's copy in this load of the plug-in, when it did
// not bring the copy in: a copy is not tried again at every store operation,
// but once the wait is over, and after a want of room only once the disk may
// have room for what it needs. Made at the first failure, not when the
// module loads.
struct RecentFailure
{
    std::chrono::steady_clock::time_point at;
    int error = 0;
    Need need;                  // none unless the copy failed for want of room
    bool untilNextLoad = false; // a want of room nothing here can ask the disk about
};

struct RecentTries
{
    std::mutex lock;
    std::map<juce::String, RecentFailure> failures;
    std::map<juce::String, int> underWay; // tries of this process going on now
};

RecentTries& recentTries()
{
    static RecentTries tries;
    return tries;
}

std::optional<RecentFailure> lastFailure(const juce::File& root)
{
    auto& tries = recentTries();
    const std::lock_guard<std::mutex> guard(tries.lock);
    if (const auto found = tries.failures.find(root.getFullPathName()); found != tries.failures.end())
        return found->second;
    return std::nullopt;
}

/** While a try of this process is under way, for legacyCopyDueLine. */
class TryUnderWay
{
public:
    explicit TryUnderWay(const juce::File& root) : key(root.getFullPathName())
    {
        const std::lock_guard<std::mutex> guard(recentTries().lock);
        ++recentTries().underWay[key];
    }

    ~TryUnderWay()
    {
        const std::lock_guard<std::mutex> guard(recentTries().lock);
        if (--recentTries().underWay[key] == 0)
            recentTries().underWay.erase(key);
    }

    TryUnderWay(const TryUnderWay&) = delete;
    TryUnderWay& operator=(const TryUnderWay&) = delete;

private:
    juce::String key;
};

/** True while the last failure is not to be tried again. */
bool stands(const RecentFailure& last, const juce::File& root)
{
    if (last.untilNextLoad ||
        std::chrono::steady_clock::now() - last.at < std::chrono::milliseconds(legacyCopyRetryMilliseconds))
        return true;
    // The disk's figures are looked at here; a quota, which they do not show,
    // is asked about by the attempt, before it writes anything.
    struct statvfs disk = {};
    return last.need.bytes != 0 && ::statvfs(root.getFullPathName().toRawUTF8(), &disk) == 0 &&
           !figuresShowRoomFor(disk, last.need);
}

void remember(const juce::File& root, int failure, const Room& room)
{
    const auto error = asCopyFailure(failure, room.fatThroughFuse);
    auto& tries = recentTries();
    const std::lock_guard<std::mutex> guard(tries.lock);
    tries.failures.erase(root.getFullPathName());
    if (error == 0)
        return;
    RecentFailure last{std::chrono::steady_clock::now(), error, {}, false};
    if (isWantOfRoom(error))
    {
        last.need = room.need;
        // The disk refused a write its figures had room for, and sets nothing
        // aside: only a write would tell whether the limit still stands, and
        // that write would fill it again.
        last.untilNextLoad = !room.shownShort && !room.diskReserves;
    }
    tries.failures.emplace(root.getFullPathName(), last);
}

/** Removes a folder of the copy's own. 0, or why something of it stays. */
int removeOwn(const juce::File& folder)
{
    errno = 0;
    return FolderLister::removeTree(folder) ? 0 : (errno != 0 ? errno : ENOTEMPTY);
}

juce::String escapedPath(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    return escapedName(path.data(), path.size());
}

/** One line an item; prefix, when not empty, says where the items lie. */
std::string linesOf(const std::vector<LeftBehind>& items, const juce::String& prefix)
{
    juce::String text;
    for (const auto& item : items)
        text << prefix << item.path << ": " << item.reason << "\n";
    return text.toStdString();
}

/** A new file of exactly these bytes, forced to disk when asked, or none. */
int writeNewFile(int folderFd, const char* name, const std::string& bytes, bool sync)
{
    return makeNewFile(folderFd, name, sync,
                       [&bytes](int out) { return writeOpenFile(out, bytes.data(), bytes.size()); });
}

/** An empty mark of the copy's in the data folder, forced to disk with its
    name when asked. 0, or the system's reason. */
int markDataFolder(int rootFd, const char* name, bool sync)
{
    const auto made = writeNewFile(rootFd, name, {}, sync);
    if (made != 0 && made != EEXIST)
        return made;
    return !sync || ::fsync(rootFd) == 0 ? 0 : errno;
}

/** A try that did not bring the copy in leaves the data folder to the store:
    the mark that keeps the copy due goes to disk first. Only a copy that
    comes in removes it, so a try that does costs no sync for it. */
void keepDueOnDisk(int rootFd)
{
    if (::faccessat(rootFd, legacyCopyDueName, F_OK, AT_SYMLINK_NOFOLLOW) == 0)
        ::fsync(rootFd);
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

/** The copy stays due while the data folder is taken into use without it:
    before a store operation makes a store folder there, the mark that says
    so is made, and forced to disk when asked (no try follows). False when
    the data folder cannot even take that mark. */
bool keepDue(const juce::File& root, const juce::File& olderFolder, bool sync)
{
    if (!olderFolderCopyDue(root, olderFolder) || rootIsInUse(root))
        return true;
    const auto parent = root.getParentDirectory();
    if (parent != root && !parent.exists())
        parent.createDirectory();
    // A data folder the copy makes is no wider than the folder it copies.
    if (::mkdir(root.getFullPathName().toRawUTF8(), dataFolderModeFor(olderFolder)) != 0 &&
        !root.isDirectory())
        return false;
    // Followed when the root is a link: the user may keep the data on another disk.
    const OwnedDescriptor rootFd(
        ::open(root.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return rootFd.isOpen() && markDataFolder(rootFd.get(), legacyCopyDueName, sync) == 0;
}

/** Makes a plain copy of source in the copy's folder, with the list of what
    stayed behind beside it, and only once the data folder's disk has room
    for all of it: before anything of the older folder is read for the copy
    or written, its figures are looked at and it is asked to set the bytes
    aside. room brings in what a try that was short of room needed, asked for
    first, and takes out what this one learnt. Forces all of it to disk and
    only then marks it whole. 0, or the system's reason for our failure;
    nothing of the copy is then left. */
int makeWholeCopy(const juce::File& root, int rootFd, const char* folder, const juce::File& source,
                  bool fromEarlierCopy, Room& room)
{
    // Gone, or not the user's to read, the older folder is named; away for a
    // moment, it is tried again.
    const OwnedDescriptor sourceFd(
        ::open(source.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    const auto sourceError = sourceFd.isOpen() ? 0 : errno;
    if (sourceError != 0 && !olderFolderRefuses(sourceError))
        return sourceError;

    struct stat rootInfo = {};
    if (::fstat(rootFd, &rootInfo) != 0 || ::mkdirat(rootFd, folder, S_IRWXU) != 0)
        return errno;
    const auto error = [&]
    {
        const OwnedDescriptor copyFd(::openat(rootFd, folder, folderFlags));
        struct stat copyInfo = {};
        if (!copyFd.isOpen() || ::fstat(copyFd.get(), &copyInfo) != 0)
            return errno;

        LegacyCopyRoom disk;
        auto failed = disk.ask(copyFd.get(), room.fatThroughFuse);
        // A try after a want of room: the disk is asked for what the last one
        // needed before the older folder is walked again.
        if (failed == 0)
            failed = disk.reserve(room.need);
        LegacyTreeCopy treeCopy;
        treeCopy.setDisk(disk.disk());
        if (failed == 0 && sourceFd.isOpen())
        {
            room.need = {};
            failed = treeCopy.measure(sourceFd.get(), {rootInfo, copyInfo}, room.need);
            room.shownShort = failed == 0 && !disk.figuresShowRoomFor(room.need);
            if (failed == 0)
                failed = room.shownShort ? ENOSPC : disk.reserve(room.need);
        }
        room.diskReserves = disk.reserves();
        if (failed != 0)
            return failed;

        if ((failed = writeNewFile(copyFd.get(), legacyCopyStageMarks[copyBeingMade], {}, false)) != 0 ||
            (fromEarlierCopy &&
             (failed = writeNewFile(copyFd.get(), legacyCopyFromEarlierName, {}, false)) != 0))
            return failed;
        if (sourceError != 0)
            treeCopy.leaveAll(sourceError);
        else if ((failed = treeCopy.copy(sourceFd.get(), copyFd.get(), {rootInfo, copyInfo})) != 0)
            return failed;

        // A root that holds no store folder once the copy is in would have the
        // copy made again by a later run.
        if (!rootIsInUse(root) && !rootIsInUse(root.getChildFile(folder)) &&
            ::mkdirat(copyFd.get(), "Library", 0755) != 0)
            return errno;
        // What an earlier copy did not give stays in it: its lines say where.
        const auto where = fromEarlierCopy ? escapedPath(source) + "/" : juce::String();
        if (!treeCopy.leftBehind().empty())
            if ((failed = writeNewFile(copyFd.get(), legacyCopyListName,
                                       linesOf(treeCopy.leftBehind(), where), false)) != 0)
                return failed;

        // Once, for the whole copy: it is on disk before anything takes it for whole.
        return ::syncfs(copyFd.get()) == 0 ? markStage(copyFd.get(), copyWhole) : errno;
    }();

    if (error != 0)
        FolderLister::removeTree(root.getChildFile(folder));
    return error;
}

/** An earlier version's copy beside the data folder, all of it that
    arrived in the data folder, goes; what did not arrive stays where it is,
    named in lines. One that does not go whole is marked in the data folder
    as moved in, so that no later run copies it again. 0, or our reason. */
int removeEarlierCopy(int rootFd, const juce::File& earlierCopy, juce::String& lines)
{
    const OwnedDescriptor parentFd(::open(earlierCopy.getParentDirectory().getFullPathName().toRawUTF8(),
                                          O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.isOpen() && removeWhatArrived(parentFd.get(), earlierCopy.getFileName().toRawUTF8(), rootFd))
        return 0;
    if (const auto marked = markDataFolder(rootFd, legacyCopyEarlierCopyInName, true))
        return marked;
    lines << escapedPath(earlierCopy)
          << "/: is an earlier copy of the older data folder; what of it did not arrive in this folder stays "
             "in it\n";
    return 0;
}

/** Moves the whole copy in and, when anything did not arrive, makes the note
    that names it whole beside it; then marks the data folder as holding the
    copy, and only then the copy as moved in: a stop before that has the
    move-in and the note made again, never a second note placed. 0, or our
    reason. */
int moveIn(const juce::File& root, int rootFd, int copyFd, const juce::File& folder,
           const juce::File& olderFolder, const juce::File& earlierCopy, bool fatThroughFuse)
{
    LegacyMoveIn moveIn(fatThroughFuse);
    if (const auto error = moveIn.moveAll(copyFd, rootFd))
        return error;
    if (moveIn.libraryIndexIsStale())
        if (const auto rebuilt = rebuildLibraryIndex(root); rebuilt.failed())
            return EIO;

    errno = 0;
    const auto fromEarlierCopy =
        ::faccessat(copyFd, legacyCopyFromEarlierName, F_OK, AT_SYMLINK_NOFOLLOW) == 0;
    if (!fromEarlierCopy && errno != ENOENT)
        return errno;

    errno = 0;
    // What the older folder would not give, as the copy found it; a look that
    // fails may not leave it out of the note.
    juce::MemoryBlock listed;
    if (::faccessat(copyFd, legacyCopyListName, F_OK, AT_SYMLINK_NOFOLLOW) == 0
            ? !folder.getChildFile(legacyCopyListName).loadFileAsData(listed)
            : errno != ENOENT)
        return errno != 0 ? errno : EIO;
    auto lines = listed.toString() +
                 juce::String(linesOf(moveIn.kept(), fromEarlierCopy ? escapedPath(earlierCopy) + "/" : ""));
    if (fromEarlierCopy)
        if (const auto error = removeEarlierCopy(rootFd, earlierCopy, lines))
            return error;

    if (lines.isNotEmpty())
    {
        // One left part-made by a run that stopped while it wrote it is made again.
        if (::unlinkat(copyFd, legacyCopyNoteWorkName, 0) != 0 && errno != ENOENT)
            return errno;
        if (const auto error = writeNewFile(copyFd, legacyCopyNoteWorkName,
                                            legacyCopyNoteText(olderFolder, lines).toStdString(), true))
            return error;
    }
    // Every move on disk before the data folder says the copy is in.
    if (::syncfs(rootFd) != 0)
        return errno;
    // Not forced to disk: all it follows is, and a load that finds it gone
    // after a crash only copies again what is in, which arrives as the same
    // bytes.
    if (const auto error = markDataFolder(rootFd, legacyCopyInName, false))
        return error;
    return markStage(copyFd, copyMovedIn);
}

/** Places the note, if the moved-in copy holds one, under the first of its
    names the root does not hold; past the names the IR Library looks at,
    the data folder says where it is first. 0, or our reason. */
int placeNote(int rootFd, int copyFd)
{
    if (::faccessat(copyFd, legacyCopyNoteWorkName, F_OK, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    for (int number = 1; number <= lastNoteNumber; ++number)
    {
        const auto name = legacyCopyNoteName(number);
        if (number > legacyCopyNoteLastNumber)
        {
            if (::unlinkat(rootFd, legacyCopyNotePlaceName, 0) != 0 && errno != ENOENT)
                return errno;
            if (const auto error = writeNewFile(rootFd, legacyCopyNotePlaceName, name.toStdString(), true))
                return error;
        }
        const auto placed = placeWithoutReplacing(copyFd, legacyCopyNoteWorkName, rootFd, name.toRawUTF8());
        if (placed == 0)
            return ::fsync(rootFd) == 0 ? 0 : errno;
        // No note, or one placed by a run that stopped before the copy went.
        if (placed == ENOENT)
            return 0;
        if (placed != EEXIST)
            return placed;
    }
    return EEXIST;
}

/** What is left to do with the copy at the root's folder called name, which
    came to stage: moved in when whole, its note placed, and gone. 0, or our
    reason. */
int finishCopy(const juce::File& root, int rootFd, const std::string& name, int stage,
               const juce::File& olderFolder, const juce::File& earlierCopy, bool fatThroughFuse)
{
    const auto folder = root.getChildFile(name);
    const OwnedDescriptor copyFd(::openat(rootFd, name.c_str(), folderFlags));
    if (!copyFd.isOpen())
        return errno;
    // Another instance's copy of the older folder came in first, from this
    // machine or another: all this one holds is in already, or named in that
    // one's note. An earlier copy beside the data folder is still to go.
    errno = 0;
    const auto ofEarlierCopy =
        ::faccessat(copyFd.get(), legacyCopyFromEarlierName, F_OK, AT_SYMLINK_NOFOLLOW) == 0;
    if (!ofEarlierCopy && errno != ENOENT)
        return errno;
    if (stage == copyWhole && !ofEarlierCopy && holdsName(root, legacyCopyInName))
        return removeOwn(folder);
    if (stage == copyWhole)
        if (const auto error =
                moveIn(root, rootFd, copyFd.get(), folder, olderFolder, earlierCopy, fatThroughFuse))
            return error;
    if (const auto error = placeNote(rootFd, copyFd.get()))
        return error;
    if (const auto error = removeOwn(folder))
        return error;
    return ::unlinkat(rootFd, legacyCopyDueName, 0) == 0 || errno == ENOENT ? 0 : errno;
}

/** The stage of the copy at the root's folder called name, by its mark, or
    -1 with error set. The version before the last kept a whole copy under a
    name of its own, with no mark: marked whole where it lies, it is this
    version's. It is never renamed: FAT through its FUSE driver loses what a
    renamed folder holds. */
int stageOfCopy(int rootFd, const std::string& name, bool wholeByItsName, int& error)
{
    const OwnedDescriptor copyFd(::openat(rootFd, name.c_str(), folderFlags));
    if (!copyFd.isOpen())
        return error = errno, -1;
    const auto stage = stageOf(copyFd.get(), error);
    if (stage != copyBeingMade || !wholeByItsName)
        return stage;
    error = writeNewFile(copyFd.get(), legacyCopyStageMarks[copyWhole], {}, true);
    if (error == 0 && ::fsync(copyFd.get()) != 0)
        error = errno;
    return error == 0 ? copyWhole : -1;
}

/** Whatever is left to do, under the lock: what a run on this machine that
    stopped part-way left, then the copy, if one is still due. 0, or our
    reason. */
int bringIn(const juce::File& root, int rootFd, const juce::File& olderFolder, const juce::File& earlierCopy,
            Room& room)
{
    room.fatThroughFuse = isFatThroughFuse(rootFd);
    auto work = workLeft(root, olderFolder, earlierCopy);
    if (work.folders.error != 0)
        return work.folders.error;
    for (const auto* left : {&work.folders.own, &work.folders.versionBefore, &work.folders.wholeBefore})
    {
        if (!left->left)
            continue;
        auto error = 0;
        const auto stage = stageOfCopy(rootFd, left->name, left->wholeByItsName, error);
        if (stage < 0)
            return error;
        // Whether or not a copy is still due: a run that stopped while it
        // made one left this behind.
        error = stage == copyBeingMade ? removeOwn(root.getChildFile(left->name))
                                       : finishCopy(root, rootFd, left->name, stage, olderFolder, earlierCopy,
                                                    room.fatThroughFuse);
        if (error != 0)
            return error;
    }

    // What was left may have been all that was due.
    work = workLeft(root, olderFolder, earlierCopy);
    if (work.folders.error != 0)
        return work.folders.error;
    if (!work.fromEarlierCopy && !work.copyDue)
        return 0;
    const auto& name = work.folders.own.name;
    if (const auto error =
            makeWholeCopy(root, rootFd, name.c_str(), work.fromEarlierCopy ? earlierCopy : olderFolder,
                          work.fromEarlierCopy, room))
        return error;
    return finishCopy(root, rootFd, name, copyWhole, olderFolder, earlierCopy, room.fatThroughFuse);
}

juce::File earlierCopyFor(const juce::File& root)
{
    // Where an earlier version left a finished copy it could not move in.
    return root.getSiblingFile(root.getFileName() + ".migrated");
}

juce::String reasonFor(int error)
{
    if (error == legacyCopyLockHeld)
        return "another instance of the plug-in is copying it";
    return juce::String(std::generic_category().message(error));
}
} // namespace

juce::File legacyDataDirectoryFor(const juce::File& root)
{
    return root.getParentDirectory().getParentDirectory().getChildFile("Tarnwhistle");
}

juce::Result migrateLegacyDataDirectory(const juce::File& root)
{
    const auto olderFolder = legacyDataDirectoryFor(root);
    const auto earlierCopy = earlierCopyFor(root);

    // Every store operation passes here: the usual answer costs no lock, and
    // while a copy waits to be tried again, a few system calls at most.
    if (!workLeft(root, olderFolder, earlierCopy).any())
        return juce::Result::ok();
    const auto last = lastFailure(root);
    const auto standing = last && stands(*last, root);
    if (!keepDue(root, olderFolder, standing))
        return juce::Result::fail("Could not create Tarnwhistle data directory");
    if (standing)
        return juce::Result::ok();

    // Followed when the root is a link: the user may keep the data on another disk.
    const OwnedDescriptor rootFd(
        ::open(root.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.isOpen())
    {
        // Nothing here to copy into yet: an earlier copy beside a data folder
        // that is not there.
        if (errno != ENOENT)
            remember(root, errno, {});
        return juce::Result::ok();
    }
    const TryUnderWay underWay(root);
    LegacyCopyLock lock;
    if (const auto error = lock.take(rootFd.get()))
    {
        keepDueOnDisk(rootFd.get());
        remember(root, error, {});
        return juce::Result::ok();
    }
    // One attempt at a time: another thread may have failed while this one
    // waited. A try after a want of room asks the disk for that room first.
    Room room;
    if (const auto again = lastFailure(root))
    {
        if (stands(*again, root))
        {
            keepDueOnDisk(rootFd.get());
            return juce::Result::ok();
        }
        room.need = again->need;
    }
    const auto error = bringIn(root, rootFd.get(), olderFolder, earlierCopy, room);
    if (error != 0)
        keepDueOnDisk(rootFd.get());
    // Kept while the lock is held, for whoever waits at it.
    remember(root, error, room);
    return juce::Result::ok();
}

juce::String legacyCopyDueLine(const juce::File& root)
{
    if (!olderFolderCopyDue(root, legacyDataDirectoryFor(root)) &&
        !earlierCopyDue(root, earlierCopyFor(root)))
        return {};

    juce::String reason = "it is copied at the library's next use";
    {
        auto& tries = recentTries();
        const std::lock_guard<std::mutex> guard(tries.lock);
        const auto key = root.getFullPathName();
        if (tries.underWay.count(key) != 0)
            reason = "it is being copied";
        else if (const auto found = tries.failures.find(key); found != tries.failures.end())
            reason = reasonFor(found->second.error);
    }
    return "The older data folder is not copied yet: " + reason;
}

} // namespace tarnwhistle
