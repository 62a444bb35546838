#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarnwhistle
{

/** How alike the two channels of a stretch of stereo audio are. */
struct StereoCorrelation
{
    float correlation = 1.0f;
    float sideToMidDb = -120.0f;
};

/** Correlation of left and right and the side-to-mid level over [first, last);
    a one-channel buffer or an empty range reads as perfectly mono. */
StereoCorrelation measureStereoCorrelation(const juce::AudioBuffer<float>& block, int first, int last);

/** The 0..1 width that a correlation and side-to-mid level read as, scaled to the
    range real rooms and halls span. */
float estimateStereoWidth(const StereoCorrelation& stereo) noexcept;

} // namespace tarnwhistle
