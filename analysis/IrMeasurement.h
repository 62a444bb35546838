#pragma once

#include "analysis/IrAnalysisFeatures.h"
#include "analysis/IrSourceAudio.h"
#include "records/DnaProfile.h"

#include <optional>
#include <vector>

namespace tarnwhistle
{

/** Everything measured on one IR, before it is classified and voiced. */
struct IrMeasurement
{
    IrAnalysisFeatures features;
    std::vector<EarlyTap> earlyTaps;
    TailStructure tailStructure;
    /** The source's channel count (or split-set file count), 1..16. */
    int sourceChannelCount = 1;
};

/** Measures an IR held in memory: onset and end, energy split, decay, clarity,
    level statistics, spectrum, stereo image, early taps and tail. An IR with
    nothing to measure gives no result and its reason in failure. */
std::optional<IrMeasurement> measureImpulseResponse(const IrSourceAudio& source, juce::String& failure);

} // namespace tarnwhistle
