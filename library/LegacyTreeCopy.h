#pragma once

#include "library/LegacyCopyRules.h"
#include "records/FolderLister.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace tarnwhistle
{

/** A plain copy of the real folders and regular files below an older data
    folder into an empty folder. Everything it did not copy is kept with where
    it is below the older folder and why. Nothing in the older folder is
    changed and nothing outside it is read: every entry is opened relative to
    its folder without following a link, and must still be what the listing
    saw.

    What the older folder will not give (an entry that cannot be looked at,
    opened or read whole, one that changed meanwhile, a name that is not UTF-8,
    a link, pipe, device or socket, a folder nested deeper than a copy can be
    removed, the data folder itself) and what the data folder's disk will not
    name stays behind. A failure of the copy's own (no space, a write error, no
    descriptor or memory left) ends the copy: what it made is then not whole.

    Each folder is opened anew from the top, name by name, so the copy holds a
    handful of descriptors however deep the tree. Files keep their permission
    bits and their holes. A file the data folder's disk can never hold, or
    this process may not write (its file-size limit), stays behind. Nothing
    is synced here.

    The older folder's top is the copy: when it cannot be listed for a reason
    that may pass, the copy fails on our side; only a lasting refusal (see
    olderFolderRefuses) is named. */
class LegacyTreeCopy
{
public:
    /** Folders this many levels below the older folder, and anything deeper,
        stay behind: a copy that fails must be removable whole. */
    static constexpr int maxFolderDepth = FolderLister::maxRemovalDepth - 1;

    /** What a copy takes of the data folder's disk: bytes, in its blocks, and
        items (files and folders). */
    struct Need
    {
        juce::uint64 bytes = 0;
        juce::uint64 items = 0;
    };

    /** What the data folder's disk takes, as it says of itself. */
    struct Disk
    {
        juce::uint64 blockBytes = 1;
        bool keepsHoles = true;       // else a file takes its whole length
        juce::uint64 usersBytes = 0;  // all a user may ever have of it, free or not; 0 when it does not say
        juce::uint64 largestFile = 0; // 0 when it does not say
    };

    /** The disk the copy is made on: a file it can never hold, whatever is
        freed, stays behind and is named, and is not counted in the need. */
    void setDisk(const Disk& disk) { dataDisk = disk; }

    /** Walks the folder open as sourceFd as copy would, writing nothing, and
        adds up what the copy would take of the disk. 0, or the system's
        reason for the copy's own failure. */
    int measure(int sourceFd, const std::vector<struct stat>& notInto, Need& need);

    /** Copies what the folder open as sourceFd holds into the empty folder open
        as targetFd. A folder that is one of notInto (the data folder, the
        copy's own) is named, never walked into. 0 when the copy is whole but
        for what it names; otherwise the system's reason for the copy's own
        failure that ended it. With targetFd -1 it writes nothing: measure. */
    int copy(int sourceFd, int targetFd, const std::vector<struct stat>& notInto);

    /** For an older folder that could not be opened at all. */
    void leaveAll(int error);

    const std::vector<LeftBehind>& leftBehind() const noexcept { return left; }

private:
    struct Step
    {
        std::string name;
        dev_t device;
        ino_t inode;
        mode_t mode; // a folder's, as its copy is made
    };
    using FolderPath = std::vector<Step>;

    int copyFolder(int sourceTop, int targetTop, const FolderPath& path);
    int copyEntry(int sourceFd, int targetFd, const FolderLister::RawEntry& entry, const FolderPath& path);
    int copyFile(int sourceFd, int targetFd, const FolderLister::RawEntry& entry, const juce::String& named);
    /** The step opened for reading, never through a link and only while it is
        what was listed; -1 with the entry left behind when the older folder
        will not give it, or -1 with failure set when the failure is ours. */
    int openListed(int folderFd, const Step& step, int flags, const juce::String& named, int& failure);
    /** A new item that the disk refused with error: named and left when its
        name is what the disk refuses, else the disk's own refusal, returned. */
    int leaveRefusedName(int folderFd, const juce::String& named, int error);
    void leave(const juce::String& path, const juce::String& reason);
    void addToNeed(juce::uint64 bytes);
    juce::uint64 bytesOnDisk(const struct stat& info) const;
    /** Why the data folder's disk, or this process, can never take a file,
        or empty. */
    juce::String neverFitsBecause(const struct stat& info) const;

    std::vector<LeftBehind> left;
    std::vector<FolderPath> pending;
    std::vector<struct stat> excluded;
    Need* measured = nullptr;
    Disk dataDisk;
    juce::uint64 fileSizeLimit = 0; // this process's own, as the walk began
};

} // namespace tarnwhistle
