#pragma once

#include "records/LibraryEntry.h"

namespace tarnwhistle
{

/** A text equal for two captures of the same family whose six main features round
    to the same steps, e.g. hall_4_9_10_10_5_8. */
juce::String computeFeatureFingerprint(const LibraryEntry& entry);

} // namespace tarnwhistle
