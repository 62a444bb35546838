#pragma once

#include <juce_core/juce_core.h>

#include <string>

#include <sys/stat.h>

namespace tarnwhistle
{

/** What the first-use copy of an older data folder goes by, each answered here
    once: whose failure an error is, which names in the data folder are the
    copy's own, and what the data folder may hold and with what rights. */

//==============================================================================
// Whose failure

/** This process or this machine ran short (descriptors, memory), wherever the
    call was made: the copy's own failure, never the fault of the item it was
    at. */
bool isShortage(int error) noexcept;

/** The data folder's disk is short of room (no space, a quota): the copy
    waits until the disk has room for it. */
bool isWantOfRoom(int error) noexcept;

/** A file is larger than the data folder's disk takes for one file (FAT's
    4 GiB), or than this process may write (its file-size limit): no room
    that is freed makes it fit, so only the item stays behind. */
bool isPastLargestFile(int error) noexcept;

/** The most bytes this process may write to one file (its own file-size
    limit, which is not the disk's); the largest number when it has none. */
juce::uint64 processFileSizeLimit() noexcept;

/** The data folder's disk will not take the name of an item: a character it
    does not allow (exFAT answers EINVAL, or ENOENT through its FUSE driver;
    FAT through its FUSE driver EPERM, which in a folder the copy has just
    made can mean nothing else), a name too long, or a name it takes for one
    already made in the same folder (a disk that ignores letter case). Only
    the item stays behind. */
bool refusesName(int error) noexcept;

/** The disk does not do what was asked, though it holds the bytes: FAT and
    exFAT make no hard links and keep no holes or permission bits, and some
    disks cannot be told not to replace a name or asked where a file's data
    lies. What only keeps a file's shape goes without. */
bool diskDoesNotDo(int error) noexcept;

/** The copy's own failure as the user is told it and as the copy waits on
    it. FAT through its FUSE driver answers EPERM to every new item and every
    write once it is full, so on that disk alone EPERM is a disk without room;
    anywhere else it is what it says (a folder made append-only or immutable,
    say). */
int asCopyFailure(int error, bool fatThroughFuse) noexcept;

/** The item could not be put into a folder of the data folder's that the
    user may not write into (read-only, another user's, immutable): only the
    item stays behind. On FAT through its FUSE driver, EPERM is a full disk
    instead. */
bool isRefusedByTheUsersFolder(int error, bool fatThroughFuse) noexcept;

/** The disk keeps no locks between processes, even on a file open for
    writing (a network home whose lock service does not answer). */
bool keepsNoLocks(int error) noexcept;

/** The older folder itself will not be there for the copy, now or later: it
    is gone, or not the user's to read. Any other failure to open or list it
    is passing (a disk that answers late, a network home away for a moment),
    and the copy's own. */
bool olderFolderRefuses(int error) noexcept;

/** An entry opened for the copy is not what was listed: O_NOFOLLOW met a
    link, or O_DIRECTORY a file. */
bool wasSwapped(int error) noexcept;

/** "what (the system's reason)", or what alone for 0. */
juce::String withSystemReason(const juce::String& what, int error);

/** Why an item whose name the data folder's disk refused stayed behind. */
juce::String nameRefusedBecause(int error);

/** An item of the older folder that did not arrive, for the note. */
struct LeftBehind
{
    juce::String path; // below the older folder, escaped, "/" after a folder's name
    juce::String reason;
};

//==============================================================================
// The copy's own names

/** The note, in the data folder, that names what stayed behind; when the data
    folder holds an item of that name, the first free one of "... 2.txt",
    "... 3.txt" and so on. */
inline constexpr const char* legacyCopyNoteFileName = "Not copied from the older data folder.txt";
juce::String legacyCopyNoteName(int number);

/** The one way the copy's names are numbered: "name", "name 2", "name 3"... */
std::string numberedLegacyCopyName(const std::string& name, int number);

/** The folder in the data folder that the copy is made in, and stays in
    until all of it is moved in: in the data folder itself, so that each move
    is a rename within one disk. A real folder at that name is the copy's;
    anything else there is the user's, and the copy works under the next name,
    "... 2" and so on. The folder is never renamed: FAT through its FUSE
    driver loses what a renamed folder holds. The version before made its
    copy under this name alone; this one adds the machine's key
    (thisMachinesCopyFolderName): only an instance on the machine that made
    a copy can tell, by the machine's own lock, that no one is making it any
    more, so no instance ever touches another machine's. */
inline constexpr const char* legacyCopyFolderName = ".tarnwhistle-copying";

/** The folder that this machine's lock for the copy lies in: the user's own
    runtime folder where there is one, else the system's temporary folder. */
std::string thisMachinesLockFolder();

/** legacyCopyFolderName followed by a key of this machine (its name, the
    folder its locks lie in and the user). */
std::string thisMachinesCopyFolderName();

/** Where the version before kept a copy once it was whole. One left there is
    whole, and is moved in from where it lies. */
inline constexpr const char* legacyCopyWholeFolderName = ".tarnwhistle-copied";

/** What the copy has come to, said by one empty file in its folder, made
    when the copy begins and renamed at each step: a folder without it, or
    with the first, is half-made. */
enum LegacyCopyStage
{
    copyBeingMade,
    copyWhole,   // forced to disk: it is moved in from here
    copyMovedIn, // moved in, with the note made whole beside the mark: the note is placed from here
    legacyCopyStages
};
inline constexpr const char* legacyCopyStageMarks[legacyCopyStages] = {
    ".tarnwhistle-being-made", ".tarnwhistle-whole", ".tarnwhistle-moved-in"};

/** In the copy's folder, beside what it holds: the lines of what the older
    folder would not give, and the note once the copy is moved in. */
inline constexpr const char* legacyCopyListName = ".tarnwhistle-left-behind";
inline constexpr const char* legacyCopyNoteWorkName = ".tarnwhistle-note";

/** In the data folder, kept there: the file every instance locks before it
    looks at the copy. A network home locks only a file open for writing,
    which the data folder itself cannot be. When an item of the user's that
    is not a plain file holds the name, "... 2" and so on. */
inline constexpr const char* legacyCopyLockName = ".tarnwhistle-lock";

/** In the copy's folder, while the copy asks the disk for room: a file the
    disk is asked to set the copy's bytes aside for, and that lets them go. */
inline constexpr const char* legacyCopyRoomName = ".tarnwhistle-room";

/** In the copy's folder: the copy was made of an earlier version's copy
    beside the data folder, which goes once the copy is moved in. */
inline constexpr const char* legacyCopyFromEarlierName = ".tarnwhistle-from-earlier-copy";

/** In the data folder, once an earlier version's copy beside it was moved in
    but could not be removed whole: it is not copied again. */
inline constexpr const char* legacyCopyEarlierCopyInName = ".tarnwhistle-earlier-copy-in";

/** In the data folder, made before the data folder is taken into use while
    the copy is still due: a data folder in use holds no copy due otherwise.
    Removed once the copy is in. */
inline constexpr const char* legacyCopyDueName = ".tarnwhistle-copy-due";

/** In the data folder, kept there: the copy is in, all of it moved in or
    named in the note, by whichever instance on whichever machine brought it.
    Nothing is copied after it. */
inline constexpr const char* legacyCopyInName = ".tarnwhistle-copied-in";

/** In the data folder, when the note lies past legacyCopyNoteLastNumber of
    its names: the note's name, for the IR Library to find it there. */
inline constexpr const char* legacyCopyNotePlaceName = ".tarnwhistle-note-at";

/** Every name the copy works under begins so. An item of the older folder's
    top with such a name is left behind, or a later run would take it for the
    copy's own. */
inline constexpr const char* legacyCopyWorkingPrefix = ".tarnwhistle-";
bool isLegacyCopyWorkingName(const std::string& name);

/** One folder a copy into root works in, by its name now. */
struct LegacyCopyFolder
{
    std::string name;
    bool left = false;           // a real folder at the name: a copy was begun there
    bool wholeByItsName = false; // the version before's whole copy, which has no mark
};

/** The folders of copies into root that this machine may finish or remove:
    its own first, then those of the versions before. */
struct LegacyCopyFolders
{
    LegacyCopyFolder own;           // this machine's: a new copy is made here
    LegacyCopyFolder versionBefore; // the version before's, under the plain name
    LegacyCopyFolder wholeBefore;   // a whole copy of the one before that
    int error = 0;                  // a look at one of the names failed: nothing is known

    bool anyLeft() const noexcept { return own.left || versionBefore.left || wholeBefore.left; }
};

LegacyCopyFolders findLegacyCopyFolders(const juce::File& root);

//==============================================================================
// What the data folder may hold

/** A copied file keeps its permission bits. */
mode_t copiedFileMode(const struct stat& original) noexcept;

/** A copied folder too, with the owner's read, write and search added, so
    that whatever the copy makes it can fill and, after a failure, remove. */
mode_t copiedFolderMode(const struct stat& original) noexcept;

/** A data folder the copy makes is no wider than the older folder. */
mode_t dataFolderModeFor(const juce::File& olderFolder);

} // namespace tarnwhistle
