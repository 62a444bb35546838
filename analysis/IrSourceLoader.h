#pragma once

#include "analysis/IrSourceAudio.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwhistle
{

/** Loads what the user handed over as one mono or stereo IR: a single file
    (multichannel files folded to stereo), a folder holding one IR file or one
    split set, or one mono file of a split set (which loads its whole folder).
    On failure returns nothing and sets error to the reason. Never throws. */
std::optional<IrSourceAudio> loadIrSource(const juce::File& path, juce::String& error);

} // namespace tarnwhistle
