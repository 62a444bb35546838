#pragma once

#include "analysis/IrSourceAudio.h"
#include "records/DnaProfile.h"

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** Reads an IR file, a folder or a split set and analyses it into a profile.
    On success the profile is valid and message holds the one-line result; on
    failure the profile is the default one and message holds the reason.
    Never throws; keeps no state. */
DnaProfile analyseImpulseResponse(const juce::File& source, juce::String& message);

/** The same analysis of an IR already in memory. */
DnaProfile analyseImpulseResponseAudio(const IrSourceAudio& source, juce::String& message);

} // namespace tarnwhistle
