#pragma once

#include "records/DnaProfile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tarnwhistle
{

/** The tail of an IR from its 80 ms point (index lateStart of the trimmed IR)
    on: a six-point energy envelope, low, mid and high decay times, its stereo
    width and a modulation hint. Degenerate input gives an all-zero structure. */
TailStructure analyseTailStructure(const juce::AudioBuffer<float>& block, const std::vector<float>& trimmed,
                                   int onset, int end, int lateStart, double sampleRate);

} // namespace tarnwhistle
