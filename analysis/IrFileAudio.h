#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarnwhistle
{

/** The audio of one IR file as read, before any fold-down. */
struct IrFileAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    /** The file's channel count, clamped to 1..16; also the buffer's channel count. */
    int channelCount = 0;
};

} // namespace tarnwhistle
