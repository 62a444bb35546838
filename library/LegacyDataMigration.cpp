#include "library/LegacyDataMigration.h"

#include "library/CheckedFileWrites.h"
#include "library/LegacyTreeCopy.h"
#include "records/FolderLister.h"
#include "records/OwnedDescriptor.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
bool rootIsInUse(const juce::File& root)
{
    if (!root.exists())
        return false;

    for (const auto* child : {"Library", "Scenes", "Characters", "Presets"})
        if (root.getChildFile(child).exists())
            return true;
    return false;
}

// A real folder at that name: a link there leads somewhere that is not ours
// to move into the root or to empty.
bool isRealFolder(const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode);
}

juce::Result copyFailure(int error)
{
    return juce::Result::fail("Could not copy the older data folder: " +
                              juce::String(std::generic_category().message(error)));
}

/** An exclusive lock on a file beside the root, held for its lifetime. Every
    process, and every instance in this one (each opens its own descriptor),
    waits here for the holder; the system drops the lock when a holder dies. */
class CopyLock
{
public:
    explicit CopyLock(const juce::File& file)
        : fd(::open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644))
    {
        error = fd.isOpen() ? 0 : errno;
        while (fd.isOpen() && ::flock(fd.get(), LOCK_EX) != 0)
            if (errno != EINTR)
            {
                error = errno;
                fd.close();
            }
    }

    /** 0 while it is held, or why it could not be taken. */
    int failure() const noexcept { return error; }

private:
    OwnedDescriptor fd;
    int error = 0;
};

/** The last failure of each root's copy in this load of the plug-in: a failed
    copy is not made again at every store operation, but once the wait is over. */
class RecentFailures
{
public:
    static std::optional<juce::Result> find(const juce::File& root)
    {
        auto& shared = instance();
        const std::lock_guard<std::mutex> guard(shared.lock);
        const auto found = shared.failures.find(root.getFullPathName());
        if (found == shared.failures.end() ||
            Clock::now() - found->second.at >= std::chrono::milliseconds(legacyCopyRetryMilliseconds))
            return std::nullopt;
        return found->second.result;
    }

    static void record(const juce::File& root, const juce::Result& result)
    {
        auto& shared = instance();
        const std::lock_guard<std::mutex> guard(shared.lock);
        if (result.wasOk())
            shared.failures.erase(root.getFullPathName());
        else
            shared.failures.insert_or_assign(root.getFullPathName(), Failure{Clock::now(), result});
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Failure
    {
        Clock::time_point at;
        juce::Result result;
    };

    static RecentFailures& instance()
    {
        static RecentFailures shared;
        return shared;
    }

    std::mutex lock;
    std::map<juce::String, Failure> failures;
};

/** Moves everything in the folder open as fromFd into the one open as toFd, name
    by name, never over anything: a folder of a name the target holds as a
    folder too is merged into it, and any other item of a name the target
    holds stays where it is, for the caller to remove with the rest. Both lie
    in the root, so each move is a rename within one file system. 0, or the
    system's reason for a move that failed. */
int moveInto(int fromFd, int toFd)
{
    const auto listing = FolderLister::listRaw(fromFd);
    if (listing.error != 0)
        return listing.error;

    for (const auto& entry : listing.entries)
    {
        const auto* name = entry.name.c_str();
        if (::renameat2(fromFd, name, toFd, name, RENAME_NOREPLACE) == 0)
            continue;

        auto error = errno;
        if (error == EINVAL || error == ENOSYS)
        {
            // A file system that cannot refuse to replace: look first.
            struct stat existing
            {
            };
            if (::fstatat(toFd, name, &existing, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            {
                if (::renameat(fromFd, name, toFd, name) == 0)
                    continue;
                return errno;
            }
            error = EEXIST;
        }
        if (error != EEXIST)
            return error;

        struct stat existing
        {
        };
        if (entry.error != 0 || !S_ISDIR(entry.info.st_mode) ||
            ::fstatat(toFd, name, &existing, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(existing.st_mode))
            continue;

        const OwnedDescriptor from(::openat(fromFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const OwnedDescriptor to(::openat(toFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!from.isOpen() || !to.isOpen())
            return errno;
        if (const auto failed = moveInto(from.get(), to.get()))
            return failed;
    }
    return 0;
}

/** The note's name: the first that neither the older folder's top nor the
    root holds, so the note never takes the place of a user's file. */
std::string noteNameFor(const LegacyTreeCopy& treeCopy, int rootFd)
{
    const juce::String base(legacyCopyNoteFileName);
    for (int number = 1;; ++number)
    {
        const auto name = (number == 1 ? base
                                       : base.upToLastOccurrenceOf(".txt", false, false) + " " +
                                             juce::String(number) + ".txt")
                              .toStdString();
        struct stat existing
        {
        };
        if (treeCopy.topLevelNames().count(name) == 0 &&
            ::fstatat(rootFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return name;
    }
}

int writeNote(const LegacyTreeCopy& treeCopy, const juce::File& olderFolder, int stagingFd, int rootFd)
{
    if (treeCopy.leftBehind().empty())
        return 0;

    const auto note = treeCopy.noteText(olderFolder).toStdString();
    const auto name = noteNameFor(treeCopy, rootFd);
    OwnedDescriptor out(::openat(stagingFd, name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!out.isOpen())
        return errno;
    if (const auto error = writeOpenFile(out.get(), note.data(), note.size()))
        return error;
    return out.close() ? 0 : errno;
}

/** Makes the copy of source in the staging folder, and marks it finished only
    once all of it is on disk. The note sends the user to the older folder for
    what stayed behind. 0, or the system's reason for our failure; the staging
    folder is then gone. */
int makeFinishedCopy(const juce::File& source, const juce::File& olderFolder, const juce::File& root,
                     int rootFd)
{
    if (::mkdirat(rootFd, legacyCopyStagingName, S_IRWXU) != 0)
        return errno;

    const auto error = [&]
    {
        const OwnedDescriptor staging(
            ::openat(rootFd, legacyCopyStagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!staging.isOpen())
            return errno;

        LegacyTreeCopy treeCopy;
        const OwnedDescriptor sourceFd(
            ::open(source.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
        if (!sourceFd.isOpen())
            treeCopy.leaveAll(errno);
        else if (const auto failed = treeCopy.copy(sourceFd.get(), staging.get(), rootFd,
                                                   {legacyCopyStagingName, legacyCopyFinishedName}))
            return failed;

        // A root that holds no store folder once the copy is in would have
        // the copy made again by a later run.
        if (!rootIsInUse(root) && !rootIsInUse(root.getChildFile(legacyCopyStagingName)) &&
            ::mkdirat(staging.get(), "Library", S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH) != 0)
            return errno;

        if (const auto failed = writeNote(treeCopy, olderFolder, staging.get(), rootFd))
            return failed;

        // Once, for the whole copy: it is on disk before anything takes it for finished.
        if (::syncfs(staging.get()) != 0)
            return errno;
        if (::renameat(rootFd, legacyCopyStagingName, rootFd, legacyCopyFinishedName) != 0)
            return errno;
        return ::fsync(rootFd) == 0 ? 0 : errno;
    }();

    if (error != 0)
        FolderLister::removeTree(root.getChildFile(legacyCopyStagingName));
    return error;
}

juce::Result bringIn(const juce::File& root, const juce::File& olderFolder, const juce::File& earlierCopy)
{
    if (!root.isDirectory() && root.createDirectory().failed())
        return juce::Result::fail("Could not create Tarnwhistle data directory");

    // Followed when the root is a link: the user may keep the data on another disk.
    const OwnedDescriptor rootFd(
        ::open(root.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.isOpen())
        return copyFailure(errno);

    // Only the holder of the lock stages a copy: one found now was left by a
    // run that stopped part-way.
    const auto staging = root.getChildFile(legacyCopyStagingName);
    if (isRealFolder(staging) && !FolderLister::removeTree(staging))
        return copyFailure(ENOTEMPTY);

    const auto finished = root.getChildFile(legacyCopyFinishedName);
    if (!isRealFolder(finished))
    {
        const auto& source = isRealFolder(earlierCopy) ? earlierCopy : olderFolder;
        if (const auto error = makeFinishedCopy(source, olderFolder, root, rootFd.get()))
            return copyFailure(error);
    }

    {
        const OwnedDescriptor from(
            ::openat(rootFd.get(), legacyCopyFinishedName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!from.isOpen())
            return copyFailure(errno);
        if (const auto error = moveInto(from.get(), rootFd.get()))
            return copyFailure(error);
    }

    // What is left in it is what the root held already.
    if (!FolderLister::removeTree(finished))
        return copyFailure(ENOTEMPTY);
    // An earlier version's finished copy is ours, and all of it is in now.
    if (isRealFolder(earlierCopy))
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
    const auto legacy = legacyDataDirectoryFor(root);
    // Where an earlier version left a finished copy it could not move in.
    const auto earlierCopy = root.getSiblingFile(root.getFileName() + ".migrated");
    const auto copyIsDue = [&]
    {
        return isRealFolder(root.getChildFile(legacyCopyFinishedName)) || isRealFolder(earlierCopy) ||
               (root != legacy && legacy.isDirectory() && !rootIsInUse(root));
    };

    // Every store operation passes here: the usual answer costs no lock.
    if (!copyIsDue())
        return juce::Result::ok();
    if (const auto failure = RecentFailures::find(root))
        return *failure;

    const auto parent = root.getParentDirectory();
    if (parent != root && !parent.exists())
        parent.createDirectory();

    auto result = juce::Result::ok();
    {
        // Held for the copy only. Whoever comes second finds the root in use.
        const CopyLock lock(root.getSiblingFile("." + root.getFileName() + ".lock"));
        if (lock.failure() != 0)
            result = copyFailure(lock.failure());
        else if (copyIsDue())
            result = bringIn(root, legacy, earlierCopy);
    }
    RecentFailures::record(root, result);
    return result;
}

} // namespace tarnwhistle
