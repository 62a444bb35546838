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

/** The data folder's disk will not take the name of an item: a character it
    does not allow (exFAT answers EINVAL, or ENOENT through its FUSE driver),
    a name too long, or a name it takes for one already made in the same
    folder (a disk that ignores letter case). Only the item stays behind. */
bool refusesName(int error) noexcept;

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

/** The note, in the data folder, that names what stayed behind. When the data
    folder holds an item of this name when the note is written, the note takes
    the first of "... 2.txt", "... 3.txt" and so on that is free. */
inline constexpr const char* legacyCopyNoteFileName = "Not copied from the older data folder.txt";

/** The folder in the data folder that the copy is made in, and the name it
    takes once it is whole and on disk, until all of it is moved in. Both lie
    in the data folder itself, so each move is a rename within one disk. A
    real folder at one of them is the copy's; anything else there is the
    user's, and the copy works under the next pair, "... 2" and so on. */
inline constexpr const char* legacyCopyStagingName = ".tarnwhistle-copying";
inline constexpr const char* legacyCopyFinishedName = ".tarnwhistle-copied";

/** In a copy, beside what it holds: the lines of what stayed behind. */
inline constexpr const char* legacyCopyListName = ".tarnwhistle-left-behind";

/** In a finished copy: the note, made whole there before it is linked into
    the data folder, so that no part of it is ever seen there. */
inline constexpr const char* legacyCopyNoteWorkName = ".tarnwhistle-note";

/** Every name the copy works under begins so. An item of the older folder's
    top with such a name is left behind, or a later run would take it for the
    copy's own. */
inline constexpr const char* legacyCopyWorkingPrefix = ".tarnwhistle-";
bool isLegacyCopyWorkingName(const std::string& name);

/** The pair of working folders a copy into root uses now. */
struct LegacyCopyFolders
{
    std::string staging, finished;
    bool stagingLeft = false;  // a real folder: a run stopped while it made a copy
    bool finishedLeft = false; // a real folder: a whole copy not yet all moved in
    int error = 0;             // a look at one of the names failed: nothing is known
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
