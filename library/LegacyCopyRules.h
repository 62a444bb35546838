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

/** The data folder's disk is short of room (no space, a quota, a file larger
    than it takes): the copy waits until the disk has room for it. */
bool isWantOfRoom(int error) noexcept;

/** The data folder's disk will not take the name of an item: a character it
    does not allow (exFAT answers EINVAL, or ENOENT through its FUSE driver),
    a name too long, or a name it takes for one already made in the same
    folder (a disk that ignores letter case). Only the item stays behind. */
bool refusesName(int error) noexcept;

/** The disk does not do what was asked, though it holds the bytes: FAT and
    exFAT make no hard links and keep no holes or permission bits, and some
    disks cannot be told not to replace a name or asked where a file's data
    lies. What only keeps a file's shape goes without. */
bool diskDoesNotDo(int error) noexcept;

/** The disk keeps no locks between processes (a network home). */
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

/** The folders in the data folder that a copy passes through, by rename: made
    in the first; whole and on disk in the second, and moved in from there;
    with its note made whole in the third, from which the note is placed. All
    lie in the data folder itself, so each move is a rename within one disk.
    A real folder at one of them is the copy's; anything else there is the
    user's, and the copy works under the next set, "... 2" and so on. */
enum LegacyCopyStage
{
    copyBeingMade,
    copyFinished,
    copyMovedIn,
    legacyCopyStages
};
inline constexpr const char* legacyCopyStageNames[legacyCopyStages] = {
    ".tarnwhistle-copying", ".tarnwhistle-copied", ".tarnwhistle-noting"};

/** In a finished copy, beside what it holds: the lines of what the older
    folder would not give. In a moved-in one: the note, whole. */
inline constexpr const char* legacyCopyListName = ".tarnwhistle-left-behind";
inline constexpr const char* legacyCopyNoteWorkName = ".tarnwhistle-note";

/** Every name the copy works under begins so. An item of the older folder's
    top with such a name is left behind, or a later run would take it for the
    copy's own. */
inline constexpr const char* legacyCopyWorkingPrefix = ".tarnwhistle-";
bool isLegacyCopyWorkingName(const std::string& name);

/** The set of working folders a copy into root uses now, and which of them it
    left there. */
struct LegacyCopyFolders
{
    std::string names[legacyCopyStages];
    bool left[legacyCopyStages] = {};
    int error = 0; // a look at one of the names failed: nothing is known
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
