#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** Where older versions kept their data: "Tarnwhistle" directly in the per-user
    application-data folder, i.e. two levels above the data root. */
juce::File legacyDataDirectoryFor(const juce::File& root);

/** Copies the older data folder into a root that is not in use yet (missing, or
    holding none of Library, Scenes, Characters, Presets). Only real folders and
    regular files are copied; no link is followed, and a link at one of the
    copy's own names beside the root is never taken for a copy, moved or
    emptied. Names that are not UTF-8 are left behind. The copy runs under a lock on
    a file beside the root that every process shares, is built in a staging
    folder of its own and moved into place only once complete, so an interrupted
    copy is redone at the next store operation instead of leaving a partial
    library, and a second process starting at the same time finds the root in
    use and copies nothing. The older folder is never changed.

    False when a copy was due and could not be made whole (a folder that could
    not be read to its end, a file that could not be copied or moved): the
    caller must then leave the root as it is, so that the copy is tried again
    instead of the root being taken into use without it. */
bool migrateLegacyDataDirectory(const juce::File& root);

} // namespace tarnwhistle
