#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** Where older versions kept their data: "Tarnwhistle" directly in the per-user
    application-data folder, i.e. two levels above the data root. */
juce::File legacyDataDirectoryFor(const juce::File& root);

/** The plain-text note, in the root, that names what the copy of an older
    data folder left behind and why. There is none when everything came over. */
inline constexpr const char* legacyCopyNoteFileName = "Not copied from the older data folder.txt";

/** Copies the older data folder into a root that is not in use yet (missing, or
    holding none of Library, Scenes, Characters, Presets), once. Only real
    folders and regular files are copied; no link is followed, and a link at one
    of the copy's own names beside the root is never taken for a copy, moved or
    emptied. The older folder is never changed.

    What cannot be copied (a file or folder that cannot be read to its end, a
    name that is not UTF-8) stays behind, named in the note, and the rest is
    taken into use all the same: the user can bring those items over by hand.
    The finished copy always marks the root in use, so it is never made again.

    The copy runs under a lock on a file beside the root that every process
    shares, is built in a staging folder of its own and moved into place only
    once finished, so an interrupted copy is made again at the next store
    operation instead of leaving a partial library, a copy interrupted while it
    is moved in is moved in the rest of the way, and a second process starting
    at the same time finds the root in use and copies nothing.

    False only when the copy could not be written at all (the staging folder,
    the note, the move of the finished copy beside the root): the caller must
    then leave the root as it is, so that the older data is not left out of a
    root taken into use without it. */
bool migrateLegacyDataDirectory(const juce::File& root);

} // namespace tarnwhistle
