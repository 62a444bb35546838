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
    const int sound = toSamples(soundSeconds > 0.0 ? soundSeconds : 1.2 * decaySeconds);
    const int padding = toSamples(paddingSeconds);

    juce::AudioBuffer<float> buffer(channels, predelay + sound + padding);
    buffer.clear();

    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    const auto decayRate = std::log(1000.0) / decaySeconds;
    for (int c = 0; c < channels; ++c)
    {
        std::vector<double> noise(static_cast<size_t>(sound));
        double sum = 0.0;
        for (auto& x : noise)
        {
            x = normal(generator);
            sum += x;
        }
        const auto mean = sum / std::max(1, sound);

        auto* out = buffer.getWritePointer(c, predelay);
        for (int i = 0; i < sound; ++i)
        {
            const auto envelope = std::exp(-decayRate * i / sampleRate);
            out[i] = static_cast<float>((noise[static_cast<size_t>(i)] - mean) * envelope * gain) + dcOffset;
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
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    return writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
}

} // namespace tarnwhistle::test
