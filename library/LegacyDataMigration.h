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

    The older folder is measured first, and nothing of it is written unless
    the root's disk has room for all of it; a file the disk can never hold is
    named and left. The copy is made whole in a folder
    inside the root, with the list of what the older folder would not give and
    what the root's disk would not name beside it, forced to disk once, marked
    whole, and only then moved in item by item, each by one rename that never
    replaces anything. The move-in alone decides what the root keeps: it
    merges folders and names what the root holds already. Last, a note made
    whole beside the copy, which is then marked moved in, is placed in the root
    under a name free at that moment, by the same kind of rename; the user can
    bring the items it names over by hand. The copy's folder is never renamed,
    and its mark, one empty file renamed at each step, says what a run that
    stopped part-way left: a half-made copy, removed by the next run whether
    or not a copy is still due, a whole one, whose rest the next run moves in,
    or a moved-in one, whose note it places. A whole copy left by the version
    before, or one beside the root by an earlier version, is brought in the
    same way.

    One copy is made at a time, under the lock of LegacyCopyLock, which every
    instance takes. The root's disk is asked for its room before anything of
    the older folder is written (see LegacyCopyRoom). Fails only when the copy
    could not be made or moved in on our side (no room, a write error, no
    descriptor or memory left, an older folder that cannot be opened or read
    for a moment): nothing half-made stays, the failure names the system's
    reason ("Could not copy the older data folder: No space left on device"),
    and until the copy has arrived every call fails with it; it is tried again
    no sooner than legacyCopyRetryMilliseconds after the last failure within
    one load of the plug-in, and after a want of room only once the root's
    disk has room for it: where the disk can be asked for none, at the next
    load. */
juce::Result migrateLegacyDataDirectory(const juce::File& root);

} // namespace tarnwhistle
