#include "library/LegacyDataMigration.h"

#include "library/CheckedFileWrites.h"
#include "library/LegacyTreeCopy.h"
#include "library/RecordIds.h"
#include "records/FolderLister.h"
#include "records/OwnedDescriptor.h"

#include <cerrno>

#include <fcntl.h>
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

juce::File siblingOf(const juce::File& root, const juce::String& suffix)
{
    return root.getSiblingFile(root.getFileName() + suffix);
}

enum class EntryKind
{
    missing,
    folder,
    regularFile,
    other // a symbolic link, pipe, device or socket
};

// What the name itself is, never what a link there points to.
EntryKind kindOf(const juce::File& file)
{
    struct stat info
    {
    };
    if (::lstat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return EntryKind::missing;
    if (S_ISDIR(info.st_mode))
        return EntryKind::folder;
    if (S_ISREG(info.st_mode))
        return EntryKind::regularFile;
    return EntryKind::other;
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
        while (fd.isOpen() && ::flock(fd.get(), LOCK_EX) != 0)
            if (errno != EINTR)
                fd.close();
    }

    bool isHeld() const noexcept { return fd.isOpen(); }

private:
    OwnedDescriptor fd;
};

// Moves everything in source into target: files replace files of the same name,
// folders merge into real folders of the same name, as a copy over target would.
// Only what the copy makes is moved: real folders and regular files. A link on
// either side is never followed, and what the root already holds under a name
// of another kind stays. False when something the copy made may still be in
// source: a folder that could not be read whole, or a move that failed.
bool moveContentsInto(const juce::File& source, const juce::File& target)
{
    if (target.createDirectory().failed())
        return false;

    const auto listing = FolderLister::list(source);
    bool whole = listing.complete;
    for (const auto& entry : listing.entries)
    {
        if (entry.isLink)
            continue;

        const auto destination = FolderLister::childOf(target, entry.name);
        if (entry.isRegularFile)
        {
            whole = entry.file.moveFileTo(destination) && whole;
        }
        else if (entry.isFolder)
        {
            const auto kind = kindOf(destination);
            if (kind == EntryKind::missing)
                whole = entry.file.moveFileTo(destination) && whole;
            else if (kind == EntryKind::folder)
                whole = moveContentsInto(entry.file, destination) && whole;
        }
    }
    return whole;
}

// The note, and a root that is in use once the copy is in place: a copy of an
// older folder that holds no store folder would otherwise be made again
// should the run stop before the first store folder is created.
bool finishStaging(const juce::File& staging, const LegacyTreeCopy& treeCopy, const juce::File& legacy)
{
    if (!rootIsInUse(staging) && staging.getChildFile("Library").createDirectory().failed())
        return false;
    if (treeCopy.leftBehind().empty())
        return true;

    const auto note = treeCopy.noteText(legacy).toStdString();
    return replaceFileWithBytes(staging.getChildFile(legacyCopyNoteFileName), note.data(), note.size());
}

// Only a real folder at the finished-copy name is a finished copy: a link there
// leads somewhere that is not ours to move into the root or to empty.
bool isFinishedCopy(const juce::File& complete)
{
    return kindOf(complete) == EntryKind::folder;
}

// The finished copy goes only once all of it is in the root; until then it
// stays, and the next store operation moves in the rest. What is already in
// the root is used meanwhile.
void placeCompleteCopy(const juce::File& complete, const juce::File& root)
{
    if (!root.exists() && complete.moveFileTo(root))
        return;

    if (moveContentsInto(complete, root))
        FolderLister::removeTree(complete);
}

// Only the holder of the lock stages a copy, so a staging folder found by the
// holder was left by a run that stopped part-way. A link at such a name is not
// one we made, and it is left as it is.
void removeAbandonedStagingFolders(const juce::File& root)
{
    const auto prefix = root.getFileName() + ".migrating";
    for (const auto& entry : FolderLister::list(root.getParentDirectory()).entries)
        if (!entry.isLink && entry.name.startsWithIgnoreCase(prefix))
            FolderLister::removeTree(entry.file);
}
} // namespace

juce::File legacyDataDirectoryFor(const juce::File& root)
{
    return root.getParentDirectory().getParentDirectory().getChildFile("Tarnwhistle");
}

bool migrateLegacyDataDirectory(const juce::File& root)
{
    const auto complete = siblingOf(root, ".migrated");
    const auto legacy = legacyDataDirectoryFor(root);
    const auto copyIsDue = [&] { return root != legacy && legacy.isDirectory() && !rootIsInUse(root); };

    // Every store operation passes here: the usual answer costs no lock.
    if (!copyIsDue() && !isFinishedCopy(complete))
        return true;

    const auto parent = root.getParentDirectory();
    if (parent != root && !parent.exists())
        parent.createDirectory();

    // Held for the copy only. Whoever comes second finds the root in use.
    const CopyLock lock(root.getSiblingFile("." + root.getFileName() + ".lock"));
    if (!lock.isHeld())
        return !copyIsDue();

    removeAbandonedStagingFolders(root);

    // A complete copy left behind means the last run stopped while moving it in.
    if (isFinishedCopy(complete))
    {
        placeCompleteCopy(complete, root);
        return true;
    }

    if (!copyIsDue())
        return true;

    const auto staging =
        siblingOf(root, ".migrating-" + juce::String(::getpid()) + "-" + createRecordId().substring(0, 8));
    LegacyTreeCopy treeCopy;
    if (!treeCopy.copy(legacy, staging) || !finishStaging(staging, treeCopy, legacy) ||
        !staging.moveFileTo(complete))
    {
        FolderLister::removeTree(staging);
        return false;
    }

    placeCompleteCopy(complete, root);
    return true;
}

} // namespace tarnwhistle
