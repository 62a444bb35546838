#pragma once

#include "library/LegacyCopyRules.h"

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** Where older versions kept their data: "Tarnwhistle" directly in the per-user
    application-data folder, i.e. two levels above the data root. */
juce::File legacyDataDirectoryFor(const juce::File& root);

/** How long a copy that could not be made waits before this load of the
    plug-in tries it again: every store operation would otherwise copy a
    disk's worth again. */
inline constexpr int legacyCopyRetryMilliseconds = 60 * 1000;

/** Copies the older data folder into a data folder that does not hold it
    yet, once; the older folder is never changed. The copy is due while the
    data folder is not in use (it holds none of Library, Scenes, Characters,
    Presets), or holds the mark (legacyCopyDueName) that a store operation
    leaves there before it takes the data folder into use without the copy;
    it is never due again once the data folder holds legacyCopyInName. A
    data folder the copy makes is no wider than the older folder.

    The copy never holds up the store: whatever keeps it from being made
    (no room, a write error, another instance that holds its lock past a
    short wait, a disk that refuses), the operation goes on, and the copy
    stays due. It is tried again no sooner than legacyCopyRetryMilliseconds
    after the last try within one load of the plug-in, and after a want of
    room only once the data folder's disk may have room for it: where the
    disk can be asked for none, at the next load. legacyCopyDueLine says
    why it is not in yet. When it comes in, it merges into what the user
    made meanwhile and replaces nothing (see LegacyMoveIn).

    The older folder is measured first, and nothing of it is written unless
    the data folder's disk has room for all of it; a file the disk or this
    process can never take is named and left. The copy is made whole in a
    folder of this machine's inside the data folder, with the list of what
    the older folder would not give and what the disk would not name beside
    it, forced to disk once, marked whole, and only then moved in item by
    item, each by one rename that never replaces anything. Last, a note made
    whole beside the copy, which is then marked moved in, is placed in the
    data folder under a name free at that moment; the user can bring the
    items it names over by hand. The copy's folder is never renamed, and its
    mark, one empty file renamed at each step, says what a run that stopped
    part-way left: a half-made copy, removed by the next run on the same
    machine, a whole one, whose rest it moves in, or a moved-in one, whose
    note it places. Another machine's copy is never touched: nothing on a
    disk whose locks do not reach that machine tells whether it is still
    being made. A whole copy left by the version before, or an earlier
    version's copy beside the data folder, is brought in the same way; of
    the latter, what did not arrive stays where it is.

    One copy is made at a time, under the lock of LegacyCopyLock. Fails only
    when the copy is due and the data folder, not yet in use, cannot even
    be made to hold the mark that keeps it due: "Could not create Tarnwhistle
    data directory", as any store operation there would. */
juce::Result migrateLegacyDataDirectory(const juce::File& root);

/** While the copy into root is due: "The older data folder is not copied
    yet: " and why, in words (the system's reason for the last try in this
    load, another instance copying it, or a copy under way). Empty once it
    is in, or when none is due. Looks at a few names and no more. */
juce::String legacyCopyDueLine(const juce::File& root);

} // namespace tarnwhistle
