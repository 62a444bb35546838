#pragma once

#include "records/OutsideText.h"

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** True only for a regular file (not a folder, pipe or device) of at most
    maximumBytes. Checked before a store or import file is opened: opening a pipe
    would block, and a huge file must never be read into memory. */
bool isReadableStoreFile(const juce::File& file, juce::int64 maximumBytes);

/** The cap for the JSON files of scenes and Characters: the one their reader
    applies to every store file. */
constexpr juce::int64 maximumStoreFileBytes = static_cast<juce::int64>(maxStoreTextBytes);

} // namespace tarnwhistle
