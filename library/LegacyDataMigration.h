#pragma once

#include "library/LegacyCopyRules.h"

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** Where older versions kept their data: "Tarnwhistle" directly in the per-user
    application-data folder, i.e. two levels above the data root. */
juce::File legacyDataDirectoryFor(const juce::File& root);

/** How long a copy that failed on our side waits before this load of the
    plug-in tries it again: every store operation would otherwise copy a
    disk's worth again. */
inline constexpr int legacyCopyRetryMilliseconds = 60 * 1000;

/** Copies the older data folder into a root that is not in use yet (missing, or
    holding none of Library, Scenes, Characters, Presets), once; the older
    folder is never changed. A root the copy makes is no wider than the older
    folder.

    The copy is made whole in a folder inside the root, with the list of what
    the older folder would not give and what the root's disk would not name
    beside it, forced to disk once, renamed to mark it finished, and only then
    moved in name by name. The move-in alone decides what the root keeps: it
    never replaces anything, merges folders, and names what the root holds
    already. Last, a note in the root names everything that did not arrive,
    under a name free at that moment; the user can bring those items over by
    hand. A run stopped part-way leaves either a half-made copy, removed by the
    next run whether or not a copy is still due, or a finished one, whose rest
    the next run moves in. A finished copy left beside the root by an earlier
    version is brought in the same way, then removed.

    One copy is made at a time, under a lock on the root that every process
    shares. Fails only when the copy could not be made or moved in on our side
    (no space, a write error, no descriptor or memory left): nothing half-made
    stays, the failure names the system's reason ("Could not copy the older
    data folder: No space left on device"), and until the copy has arrived
    every call fails with it; it is tried again no sooner than
    legacyCopyRetryMilliseconds after the last failure within one load of the
    plug-in. */
juce::Result migrateLegacyDataDirectory(const juce::File& root);

} // namespace tarnwhistle
