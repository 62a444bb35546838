#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** Where older versions kept their data: "Tarnwhistle" directly in the per-user
    application-data folder, i.e. two levels above the data root. */
juce::File legacyDataDirectoryFor(const juce::File& root);

/** The plain-text note, in the root, that names what the copy of an older
    data folder left behind and why. There is none when everything came over.
    When the older folder or the root holds an item of this name already, the
    note takes the first of "... 2.txt", "... 3.txt" and so on that neither holds. */
inline constexpr const char* legacyCopyNoteFileName = "Not copied from the older data folder.txt";

/** The folders in the root that the copy is made in and, once it is whole and
    on disk, moved in from. Both live in the root itself, so that every move
    is a rename within one file system, wherever the root lives. */
inline constexpr const char* legacyCopyStagingName = ".tarnwhistle-copying";
inline constexpr const char* legacyCopyFinishedName = ".tarnwhistle-copied";

/** How long a copy that failed on our side waits before it is tried again by
    this load of the plug-in: every store operation would otherwise copy a
    disk's worth again. */
inline constexpr int legacyCopyRetryMilliseconds = 60 * 1000;

/** Copies the older data folder into a root that is not in use yet (missing, or
    holding none of Library, Scenes, Characters, Presets), once. Only real
    folders and regular files are copied, each opened without following a link;
    the older folder is never changed.

    What the older folder will not give (a file or folder that cannot be read,
    a name that is not UTF-8, a link, a pipe, a device, a socket) stays behind,
    named in the note, and the rest is taken into use: the user can bring
    those items over by hand. What the root already holds is never replaced.
    The finished copy always marks the root in use, so it is never made again.

    The copy runs under a lock on a file beside the root that every process
    shares. It is made in a folder inside the root, forced to disk once as a
    whole, renamed to mark it finished, and only then moved into place name by
    name; a run stopped part-way leaves either a staging folder, removed and
    made again by the next run, or a finished copy, whose rest the next run
    moves in. A finished copy left beside the root by an earlier version is
    brought in the same way, then removed.

    Fails only when the copy could not be made or moved in on our side (no
    space left, a write error): nothing half-made stays, the failure names the
    system's reason ("Could not copy the older data folder: No space left on
    device"), and until the copy has arrived every call fails with it; it is
    tried again no sooner than legacyCopyRetryMilliseconds after the last
    failure within one load of the plug-in. */
juce::Result migrateLegacyDataDirectory(const juce::File& root);

} // namespace tarnwhistle
