#pragma once

#include "records/DnaProfile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tarnwhistle
{

/** What the per-cluster step reads from the search over an IR's first 115 ms. */
struct EarlyTapSearch
{
    const juce::AudioBuffer<float>& block;
    const float* head;                  ///< the trimmed mono IR from its onset
    const std::vector<float>& envelope; ///< smoothed |head|
    int searchStart = 0;                ///< first index a peak may sit at
    int headLength = 0;
    int onset = 0; ///< where the head starts in the block
    int end = 0;   ///< one past the IR's end in the block
    float headPeak = 0.0f;
    double sampleRate = 0.0;
};

/** The early reflections after the onset: at most 12 taps found as clusters of
    envelope peaks, in delay order, the strongest with gain 1. */
std::vector<EarlyTap> detectEarlyTaps(const juce::AudioBuffer<float>& block,
                                      const std::vector<float>& trimmed, int onset, int end,
                                      double sampleRate);

/** Turns one cluster of peaks (first peak, last peak, number of peaks) into a tap
    appended to taps; clusters with nothing measurable add none. */
void extractEarlyTap(const EarlyTapSearch& search, int firstPeak, int lastPeak, int peakCount,
                     std::vector<EarlyTap>& taps);

} // namespace tarnwhistle
