/*
 * Synthesizes a test impulse response of exponentially decaying Gaussian noise, and writes buffers
 * as 32-bit float WAV files. render lays out predelay silence, the decaying noise and trailing
 * padding in one cleared buffer. One generator seeded from seed feeds all channels in order, so
 * the same settings give the same samples.
 */
#include "tests/support/NoiseImpulseResponse.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <random>
#include <vector>

namespace tarnwhistle::test
{

juce::AudioBuffer<float> NoiseImpulseResponse::render() const
{
    const auto toSamples = [this](double seconds)
    { return static_cast<int>(std::lround(seconds * sampleRate)); };
    const int predelay = toSamples(predelaySeconds);
    // With soundSeconds 0 and decaySeconds 1.0 at 48 kHz, the noise lasts 1.5 s, which is 72000
    // samples.
    const int sound = toSamples(soundSeconds > 0.0 ? soundSeconds : 1.5 * decaySeconds);
    const int padding = toSamples(paddingSeconds);

    juce::AudioBuffer<float> buffer(channels, predelay + sound + padding);
    buffer.clear();

    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    // ln(1000)/decaySeconds makes the envelope fall by a factor of 1000 (60 dB) after
    // decaySeconds. At 1.5 times that it is down 90 dB.
    const auto decayRate = std::log(1000.0) / decaySeconds;
    std::vector<double> envelope(static_cast<size_t>(sound));
    for (size_t i = 0; i < envelope.size(); ++i)
        envelope[i] = std::exp(-decayRate * static_cast<double>(i) / sampleRate);

    for (int c = 0; c < channels; ++c)
    {
        // Removing the noise's projection on the envelope makes the decaying IR
        // itself exactly zero-mean. (Subtracting a constant instead would leave an
        // offset under the whole tail.)
        std::vector<double> noise(static_cast<size_t>(sound));
        double projection = 0.0, envelopeEnergy = 0.0;
        for (size_t i = 0; i < noise.size(); ++i)
        {
            noise[i] = normal(generator);
            projection += noise[i] * envelope[i];
            envelopeEnergy += envelope[i] * envelope[i];
        }
        // correction is the least-squares weight of the envelope in the noise, so the sum of
        // (noise - correction*envelope)*envelope is zero. The floor only avoids dividing by zero
        // when the noise is empty.
        const auto correction = projection / std::max(envelopeEnergy, 1.0e-300);

        auto* out = buffer.getWritePointer(c, predelay);
        for (size_t i = 0; i < noise.size(); ++i)
        {
            const auto value = (noise[i] - correction * envelope[i]) * envelope[i] * gain;
            out[i] = static_cast<float>(value) + dcOffset;
        }
    }
    return buffer;
}

bool writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(samples.getNumChannels()), 32, {}, 0));
    // When no writer is made, the unique_ptr still owns the output stream and frees it on return.
    // The stream is released only once a writer has taken it.
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    return writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
}

} // namespace tarnwhistle::test
