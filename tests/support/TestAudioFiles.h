#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <string>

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

/** The sub-formats an extensible WAV header names, their GUIDs as stored. */
inline const std::string wavPcmSubFormat{"\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16};
inline const std::string wavFloatSubFormat{"\x03\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16};
inline const std::string wavAmbisonicPcmSubFormat{"\x01\0\0\0\x21\x07\xd3\x11\x86\x44\xc8\xc1\xca\0\0\0", 16};
inline const std::string wavAmbisonicFloatSubFormat{"\x03\0\0\0\x21\x07\xd3\x11\x86\x44\xc8\xc1\xca\0\0\0",
                                                    16};

/** Writes the buffer as integer PCM of 16, 24 or 32 bits (rounded) in a
    WAVE_FORMAT_EXTENSIBLE file that names the given sub-format and speaker
    mask, as some writers store even plain stereo; the framework's writer
    never names any sub-format but PCM and float. */
bool writeExtensibleWavFile(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                            int bitsPerSample, const std::string& subFormat, juce::uint32 channelMask);

/** Writes raw bytes to a file, creating its folder; for hand-made headers. */
bool writeRawTestFile(const juce::File& file, const juce::MemoryBlock& bytes);

} // namespace tarnwhistle::test
