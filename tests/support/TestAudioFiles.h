#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace tarnwhistle::test
{

/** Noise that decays exponentially (-60 dB after rt60Seconds), one independent
    stream per channel, reproducible from the seed. */
juce::AudioBuffer<float> makeDecayingNoise(int channels, int length, double sampleRate, double rt60Seconds,
                                           juce::int64 seed = 1);

/** Writes the buffer as an audio file whose format follows the file's extension
    (".wav", ".aif"/".aiff" or ".flac"). WAV defaults to 32-bit float; FLAC
    and AIFF need 16 or 24 bits. Returns false when nothing could be written. */
bool writeTestAudioFile(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                        int bitsPerSample = 32);

/** Writes raw bytes to a file, creating its folder; for hand-made headers. */
bool writeRawTestFile(const juce::File& file, const juce::MemoryBlock& bytes);

} // namespace tarnwhistle::test
