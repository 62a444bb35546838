/*
 * Makes audio for tests: seeded decaying noise, files written through the framework's writers, and
 * hand-built WAVE_FORMAT_EXTENSIBLE files, which finish through writeRawTestFile like any other
 * hand-made bytes.
 */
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
    // An amplitude ratio of 1000 is 60 dB. At 48000 Hz and an rt60 of 1 s this is about 1.44e-4
    // per sample, so the envelope reaches 0.001 at sample 48000.
    const auto decayPerSample = std::log(1000.0) / (rt60Seconds * sampleRate);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = buffer.getWritePointer(ch);
        for (int i = 0; i < length; ++i)
        {
            const auto envelope = std::exp(-decayPerSample * i);
            // One generator feeds every channel in turn, so the channels differ yet repeat for a
            // given seed; peaks stay within plus or minus 0.5.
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
    // Removed first, because the framework's output stream appends to a file that already exists.
    file.deleteFile();

    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    const auto channels = static_cast<unsigned int>(buffer.getNumChannels());
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), sampleRate, channels, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    // From here on the writer owns the stream; on the failure paths above, the unique_ptr still
    // deletes it.
    stream.release();
    return writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}

bool writeExtensibleWavFile(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                            int bitsPerSample, const std::string& subFormat, juce::uint32 channelMask)
{
    if ((bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32) || subFormat.size() != 16)
        return false;

    const auto channels = buffer.getNumChannels();
    const auto bytesPerSample = bitsPerSample / 8;
    const auto blockAlign = channels * bytesPerSample;
    const auto dataBytes = blockAlign * buffer.getNumSamples();
    const auto rate = static_cast<int>(sampleRate);

    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 4 for WAVE, 8 + 40 for the fmt chunk, 8 + dataBytes
    // for the data chunk, and a pad byte when the data length is odd.
    out.writeInt(4 + 8 + 40 + 8 + dataBytes + (dataBytes & 1));
    out.write("WAVEfmt ", 8);
    out.writeInt(40);
    out.writeShort(static_cast<short>(0xfffe));
    out.writeShort(static_cast<short>(channels));
    out.writeInt(rate);
    out.writeInt(rate * blockAlign);
    out.writeShort(static_cast<short>(blockAlign));
    out.writeShort(static_cast<short>(bitsPerSample));
    // cbSize is 2 valid-bits bytes + 4 mask bytes + 16 GUID bytes, which makes the fmt body 16 + 2
    // + 22 = 40.
    out.writeShort(22);
    out.writeShort(static_cast<short>(bitsPerSample));
    out.writeInt(static_cast<int>(channelMask));
    out.write(subFormat.data(), subFormat.size());
    out.write("data", 4);
    out.writeInt(dataBytes);

    // For 16 bits fullScale is 32768: 1.0 clamps to 32767, -1.0 gives -32768, and -0.5 rounds to
    // -16384.
    const auto fullScale = std::ldexp(1.0, bitsPerSample - 1);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto value = static_cast<juce::int64>(std::llround(juce::jlimit(
                -fullScale, fullScale - 1.0, static_cast<double>(buffer.getSample(ch, i)) * fullScale)));
            // Low byte first, as WAV stores samples; 24 bits takes three bytes per sample.
            for (int byte = 0; byte < bytesPerSample; ++byte)
                out.writeByte(static_cast<char>((value >> (8 * byte)) & 0xff));
        }
    }
    // RIFF chunks end on an even byte: mono 24-bit audio with 3 samples has 9 data bytes, so one
    // pad byte follows.
    if ((dataBytes & 1) != 0)
        out.writeByte(0);

    return writeRawTestFile(file, out.getMemoryBlock());
}

bool writeRawTestFile(const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    // An empty block still leaves an empty file behind rather than no file.
    if (bytes.isEmpty())
        return file.deleteFile() && file.create().wasOk();

    return file.replaceWithData(bytes.getData(), bytes.getSize());
}

} // namespace tarnwhistle::test
