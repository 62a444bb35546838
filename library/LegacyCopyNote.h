#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwhistle
{

/** The whole text of the note in the data folder that names what the first-use
    copy left in the older data folder: a fixed header naming olderFolder, then
    lines, one item each ("<escaped path>: <reason>\n"). */
juce::String legacyCopyNoteText(const juce::File& olderFolder, const juce::String& lines);

/** No more than this much of a note is read: it is outside input once it is on
    disk, and the user may have made it anything. */
inline constexpr juce::int64 legacyCopyNoteReadLimit = 1024 * 1024;

/** The highest of the note's numbered names a look goes to. The copy takes
    the first free one, so only items the user made at those names by hand,
    one each, push the note up; a note past a hundred of them is not looked
    for. The data folder is never listed: what a look costs does not grow
    with what the data folder holds. */
inline constexpr int legacyCopyNoteLastNumber = 100;

/** What a look may read at each name, whatever the names before it took:
    enough for the header with any usual path of an older folder and a
    screenful of items. Beyond that, all the names share one
    legacyCopyNoteReadLimit, so a look reads no more than it and this much a
    name, however many files at the note's names the user made to look like
    a note. */
inline constexpr juce::int64 legacyCopyNoteNameReadLimit = 4096;

/** A note of the copy found in the data folder. */
struct LegacyCopyNote
{
    juce::File file;

    /** The lines under the header that hold anything, in what was read. */
    int items = 0;

    /** False when the note is longer than legacyCopyNoteReadLimit, or than
        what other files at the note's lower names left of a look's bytes:
        items then counts its start only. */
    bool readWhole = true;

    /** The file as it was when it was counted, to tell cheaply whether it
        changed since. */
    juce::int64 device = 0, inode = 0, size = 0, modifiedNanoseconds = 0;
};

/** The note of the copy in root that names anything: a regular file (never a
    link) at the note's name or one of its numbered names ("... 2.txt" and so
    on, up to legacyCopyNoteLastNumber) that begins with the note's header,
    whatever older folder the header names. Anything else at those names is
    the user's. A note the copy had to place past those names is found by
    the name the data folder's legacyCopyNotePlaceName holds, first. The
    lowest-numbered note when there are several; nothing when
    there is none. The item lines are counted as the user left them, whatever
    they hold and whatever their line ends; a note whose lines the user all
    took out names nothing. */
std::optional<LegacyCopyNote> findLegacyCopyNote(const juce::File& root);

/** True while the note's file is the one that was counted, unchanged: one
    look at it, no read. */
bool legacyCopyNoteIsUnchanged(const LegacyCopyNote& note);

} // namespace tarnwhistle
