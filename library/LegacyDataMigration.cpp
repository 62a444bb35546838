#include "library/LegacyDataMigration.h"

#include "library/CheckedFileWrites.h"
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
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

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

juce::Result copyFailure(int error)
{
    return juce::Result::fail("Could not copy the older data folder: " +
                              juce::String(std::generic_category().message(error)));
}

// The last failure of each root's copy in this load of the plug-in: a failed
// copy is not made again at every store operation, but once the wait is over.
// Made at the first failure, not when the module loads.
struct RecentFailures
{
    using Clock = std::chrono::steady_clock;
    std::mutex lock;
    std::map<juce::String, std::pair<Clock::time_point, juce::Result>> byRoot;

    static RecentFailures& shared()
    {
        static RecentFailures failures;
        return failures;
    }
};

std::optional<juce::Result> recentFailure(const juce::File& root)
{
    auto& failures = RecentFailures::shared();
    const std::lock_guard<std::mutex> guard(failures.lock);
    const auto found = failures.byRoot.find(root.getFullPathName());
    if (found == failures.byRoot.end() || RecentFailures::Clock::now() - found->second.first >=
                                              std::chrono::milliseconds(legacyCopyRetryMilliseconds))
        return std::nullopt;
    return found->second.second;
}

void remember(const juce::File& root, const juce::Result& result)
{
    auto& failures = RecentFailures::shared();
    const std::lock_guard<std::mutex> guard(failures.lock);
    failures.byRoot.erase(root.getFullPathName());
    if (result.failed())
        failures.byRoot.emplace(root.getFullPathName(), std::make_pair(RecentFailures::Clock::now(), result));
}

bool copyIsDueFrom(const juce::File& olderFolder, const juce::File& root)
{
    return root != olderFolder && olderFolder.isDirectory() && !rootIsInUse(root);
}

/** True when a copy into root has something still to do. */
bool copyIsDue(const juce::File& root, const juce::File& olderFolder, const juce::File& earlierCopy)
{
    const auto folders = findLegacyCopyFolders(root);
    return folders.error != 0 || folders.stagingLeft || folders.finishedLeft || isRealFolder(earlierCopy) ||
           copyIsDueFrom(olderFolder, root);
}

/** Waits for an exclusive lock on the open root, which every process and every
    instance in this one (each with a descriptor of its own) takes before it
    looks at the copy; the system drops it when its holder ends. A disk that
    keeps no such locks (a network home) has the copy made without one. */
int lockRoot(int rootFd)
{
    while (::flock(rootFd, LOCK_EX) != 0)
        if (errno != EINTR)
            return errno == ENOLCK || errno == EOPNOTSUPP || errno == EBADF ? 0 : errno;
    return 0;
}

/** A new file of exactly these bytes, or none: EEXIST when the name is taken. */
int writeNewFile(int folderFd, const char* name, const std::string& bytes, bool sync)
{
    return makeNewFile(folderFd, name, sync,
                       [&bytes](int out) { return writeOpenFile(out, bytes.data(), bytes.size()); });
}

std::string linesOf(const std::vector<LeftBehind>& items)
{
    juce::String text;
    for (const auto& item : items)
        text << item.path << ": " << item.reason << "\n";
    return text.toStdString();
}

/** The note, made whole in the finished copy and then linked into the root
    under the first of its names the root does not hold: no part of it is
    ever seen there. */
int placeNote(int finishedFd, int rootFd, const juce::File& olderFolder, const std::string& lines)
{
    juce::String text;
    text << "Tarnwhistle copied its older data folder into this one, except for what is listed below.\n"
         << "All of it is still in the older folder, which was left as it was:\n\n"
         << "    " << olderFolder.getFullPathName() << "\n\n"
         << "To bring an item over, copy it by hand from there to the same place in this folder.\n"
         << "In a name, \\x and two hex digits stand for one byte that is not shown as text;\n"
         << "a backslash in a name is written \\x5C.\n\n"
         << juce::String::fromUTF8(lines.data(), static_cast<int>(lines.size()));

    // One left by a run that stopped while it wrote it is made again.
    if (::unlinkat(finishedFd, legacyCopyNoteWorkName, 0) != 0 && errno != ENOENT)
        return errno;
    if (const auto error = writeNewFile(finishedFd, legacyCopyNoteWorkName, text.toStdString(), true))
        return error;

    const juce::String name(legacyCopyNoteFileName);
    for (int number = 1;; ++number)
    {
        const auto numbered = number == 1 ? name
                                          : name.upToLastOccurrenceOf(".txt", false, false) + " " +
                                                juce::String(number) + ".txt";
        const auto error = linkOrCopyNew(finishedFd, legacyCopyNoteWorkName, rootFd, numbered.toRawUTF8());
        if (error != EEXIST)
            return error;
    }
}

/** Makes a plain copy of source in the staging folder, with the list of what
    stayed behind beside it, forces all of it to disk and only then renames it
    finished. 0, or the system's reason for our failure; nothing of the copy
    is then left. */
int makeFinishedCopy(const juce::File& root, int rootFd, const LegacyCopyFolders& folders,
                     const juce::File& source)
{
    const auto* staging = folders.staging.c_str();
    if (::mkdirat(rootFd, staging, S_IRWXU) != 0)
        return errno;

    const auto error = [&]
    {
        const OwnedDescriptor stagingFd(::openat(rootFd, staging, folderFlags));
        struct stat rootInfo = {};
        struct stat stagingInfo = {};
        if (!stagingFd.isOpen() || ::fstat(rootFd, &rootInfo) != 0 ||
            ::fstat(stagingFd.get(), &stagingInfo) != 0)
            return errno;

        LegacyTreeCopy treeCopy;
        const OwnedDescriptor sourceFd(
            ::open(source.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
        if (!sourceFd.isOpen() && isShortage(errno))
            return errno;
        if (!sourceFd.isOpen())
            treeCopy.leaveAll(errno);
        else if (const auto failed = treeCopy.copy(sourceFd.get(), stagingFd.get(), {rootInfo, stagingInfo}))
            return failed;

        // A root that holds no store folder once the copy is in would have the
        // copy made again by a later run.
        if (!rootIsInUse(root) && !rootIsInUse(root.getChildFile(folders.staging)) &&
            ::mkdirat(stagingFd.get(), "Library", 0755) != 0)
            return errno;
        if (!treeCopy.leftBehind().empty())
            if (const auto failed =
                    writeNewFile(stagingFd.get(), legacyCopyListName, linesOf(treeCopy.leftBehind()), false))
                return failed;

        // Once, for the whole copy: it is on disk before anything takes it for finished.
        if (::syncfs(stagingFd.get()) != 0 ||
            ::renameat(rootFd, staging, rootFd, folders.finished.c_str()) != 0 || ::fsync(rootFd) != 0)
            return errno;
        return 0;
    }();

    if (error != 0)
        FolderLister::removeTree(root.getChildFile(folders.staging));
    return error;
}

/** Moves the finished copy in, writes the note of everything that did not
    arrive, and only then lets the copy go. 0, or our reason: the finished
    copy then stays for the next run. */
int moveInFinishedCopy(const juce::File& root, int rootFd, const LegacyCopyFolders& folders,
                       const juce::File& olderFolder)
{
    {
        const OwnedDescriptor finishedFd(::openat(rootFd, folders.finished.c_str(), folderFlags));
        if (!finishedFd.isOpen())
            return errno;
        LegacyMoveIn moveIn;
        if (const auto error = moveIn.moveAll(finishedFd.get(), rootFd))
            return error;

        juce::MemoryBlock listed;
        const auto list = root.getChildFile(folders.finished).getChildFile(legacyCopyListName);
        if (list.existsAsFile() && !list.loadFileAsData(listed))
            return EIO;
        auto lines = listed.toString().toStdString() + linesOf(moveIn.kept());
        // A run that stopped once its note was linked in has written it.
        struct stat note = {};
        const bool noted =
            ::fstatat(finishedFd.get(), legacyCopyNoteWorkName, &note, AT_SYMLINK_NOFOLLOW) == 0 &&
            note.st_nlink > 1;
        if (!lines.empty() && !noted)
            if (const auto error = placeNote(finishedFd.get(), rootFd, olderFolder, lines))
                return error;
    }

    // Renamed before it goes: should the removal stop part-way, the next run
    // takes what is left for a half-made copy and moves nothing in twice.
    if (::syncfs(rootFd) != 0 ||
        ::renameat(rootFd, folders.finished.c_str(), rootFd, folders.staging.c_str()) != 0)
        return errno;
    FolderLister::removeTree(root.getChildFile(folders.staging));
    return 0;
}

juce::Result bringIn(const juce::File& root, int rootFd, const juce::File& olderFolder,
                     const juce::File& earlierCopy)
{
    const auto folders = findLegacyCopyFolders(root);
    if (folders.error != 0)
        return copyFailure(folders.error);

    // Whether or not a copy is still due: a run that stopped while it made one
    // left this behind.
    errno = 0;
    if (folders.stagingLeft && !FolderLister::removeTree(root.getChildFile(folders.staging)))
        return copyFailure(errno != 0 ? errno : ENOTEMPTY);

    const bool fromEarlierCopy = isRealFolder(earlierCopy);
    if (!folders.finishedLeft)
    {
        if (!fromEarlierCopy && !copyIsDueFrom(olderFolder, root))
            return juce::Result::ok();
        if (const auto error =
                makeFinishedCopy(root, rootFd, folders, fromEarlierCopy ? earlierCopy : olderFolder))
            return copyFailure(error);
    }
    if (const auto error = moveInFinishedCopy(root, rootFd, folders, olderFolder))
        return copyFailure(error);

    // An earlier version's finished copy is ours, and all of it is in now.
    if (fromEarlierCopy)
        FolderLister::removeTree(earlierCopy);
    return juce::Result::ok();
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

    // Every store operation passes here: the usual answer costs no lock.
    if (!copyIsDue(root, olderFolder, earlierCopy))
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
    auto result = juce::Result::ok();
    if (!rootFd.isOpen())
        result = copyFailure(errno);
    else if (const auto error = lockRoot(rootFd.get()))
        result = copyFailure(error);
    // One attempt at a time: another thread may have failed while this one waited.
    else if (const auto failure = recentFailure(root))
        return *failure;
    else
        result = bringIn(root, rootFd.get(), olderFolder, earlierCopy);
    // Kept while the lock is held, for whoever waits at it.
    remember(root, result);
    return result;
}

} // namespace tarnwhistle
