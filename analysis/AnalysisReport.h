#pragma once

#include "analysis/IrAnalysisFeatures.h"
#include "records/DnaProfile.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tarnwhistle
{

/** The notes of an analysis, in display order: confidence, active length,
    direct share and taps always; then the warnings that apply. */
juce::StringArray makeAnalysisNotes(const IrAnalysisFeatures& features, const std::vector<EarlyTap>& taps,
                                    float confidence);

/** The notes as one line, as a profile stores them. */
juce::String joinAnalysisNotes(const juce::StringArray& notes);

/** How the source's channels came to be: "mono", "stereo", "6ch interleaved" or
    "6ch split". */
juce::String describeSourceLayout(bool isSplitSet, int channelCount);

/** The one-line result of a successful analysis, such as
    "Loaded big_hall.wav as Hall · stereo · 72% · 1.84 s". */
juce::String makeAnalysisMessage(const juce::String& sourceName, const juce::String& familyName,
                                 const juce::String& layout, float confidence, float decaySeconds);

} // namespace tarnwhistle
