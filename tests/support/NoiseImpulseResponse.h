#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace tarnwhistle::test
{

/** An impulse response of Gaussian noise that decays exponentially by 60 dB in
    decaySeconds, optionally after a stretch of silence and followed by digital
    silence. Every channel draws its own noise; the decaying IR is made exactly zero-mean. */
struct NoiseImpulseResponse
{
    double sampleRate = 48000.0;
    int channels = 2;
    double decaySeconds = 1.0;
    /** Length of the decaying noise; 0 means 1.5 times the decay time (90 dB). */
    double soundSeconds = 0.0;
    double predelaySeconds = 0.0;
    double paddingSeconds = 0.0;
    /** Added to every sample of the noise (not to the silence around it). */
    float dcOffset = 0.0f;
    float gain = 0.25f;
    unsigned int seed = 1;

    juce::AudioBuffer<float> render() const;
};

/** Writes a buffer as a 32-bit float WAV file; false when it cannot. */
bool writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate);

} // namespace tarnwhistle::test
