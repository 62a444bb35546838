#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarnwhistle
{

/** The impulse response the analysis receives: mono or stereo audio with where
    it came from. */
struct IrSourceAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    /** The file's channel count (1..16), or the number of files of a split set. */
    int sourceChannelCount = 0;
    juce::String sourcePath;
    juce::String sourceName;
    bool isSplitSet = false;
    bool foldedDown = false;
};

} // namespace tarnwhistle
