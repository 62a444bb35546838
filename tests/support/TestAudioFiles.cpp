#include "tests/support/TestAudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace tarnwhistle::test
{

juce::AudioBuffer<float> makeDecayingNoise(int channels, int length, double sampleRate, double rt60Seconds,
                                           juce::int64 seed)
{
    juce::AudioBuffer<float> buffer(channels, length);
    juce::Random random(seed);
    const auto decayPerSample = std::log(1000.0) / (rt60Seconds * sampleRate);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = buffer.getWritePointer(ch);
        for (int i = 0; i < length; ++i)
        {
            const auto envelope = std::exp(-decayPerSample * i);
            data[i] = static_cast<float>(envelope * (random.nextDouble() * 2.0 - 1.0) * 0.5);
        }
    }

    return buffer;
}

bool writeTestAudioFile(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                        int bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension(file.getFileExtension());
    if (format == nullptr)
        return false;

    file.getParentDirectory().createDirectory();
    file.deleteFile();

    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    const auto channels = static_cast<unsigned int>(buffer.getNumChannels());
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), sampleRate, channels, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}

bool writeRawTestFile(const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    if (bytes.isEmpty())
        return file.deleteFile() && file.create().wasOk();

    return file.replaceWithData(bytes.getData(), bytes.getSize());
}

} // namespace tarnwhistle::test
