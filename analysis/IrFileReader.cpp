#include "analysis/IrFileReader.h"

#include "analysis/IrFileGate.h"
#include "records/FolderLister.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace tarnwhistle
{

namespace
{
const juce::String fileNotFound{"IR file was not found"};
const juce::String cannotOpen{"Could not open IR file"};
const juce::String cannotRead{"Could not read IR audio"};

// The files come from users and can hold anything; these bounds keep the
// framework's readers inside what they can read safely. Real IRs sit far inside.
constexpr double maxSampleRate = 768000.0;
constexpr unsigned int maxDeclaredChannels = 256;
constexpr unsigned int maxBitsPerSample = 32;

bool isReadableLayout(const juce::AudioFormatReader& reader)
{
    const auto rate = reader.sampleRate;
    if (!std::isfinite(rate) || rate <= 0.0 || rate > maxSampleRate)
        return false;

    // Frames wider than the WAV and AIFF readers' block buffer would never advance.
    if (reader.numChannels < 1 || reader.numChannels > maxDeclaredChannels)
        return false;

    // Fewer than 8 bits in a whole frame makes an empty frame for the AIFF reader.
    if (reader.bitsPerSample > maxBitsPerSample || reader.numChannels * reader.bitsPerSample < 8)
        return false;

    return true;
}

// The most frames a file at the highest rate we read can give us.
const auto maxFramesAtAnyRate = static_cast<juce::int64>(std::ceil(maxIrFileSeconds * maxSampleRate));

// The buffer is sized from what the file's data can really hold, never from the
// length its header claims: a few bytes could otherwise claim a gigabyte.
juce::int64 lengthToRead(const juce::AudioFormatReader& reader, const IrFileAdmission& admission)
{
    auto length = juce::jmin(reader.lengthInSamples,
                             static_cast<juce::int64>(std::ceil(maxIrFileSeconds * reader.sampleRate)));

    if (admission.sampleDataBytes >= 0)
    {
        const auto frameBytes = juce::jmax(juce::int64(1), static_cast<juce::int64>(reader.numChannels)
                                                               * static_cast<juce::int64>(reader.bitsPerSample) / 8);
        length = juce::jmin(length, admission.sampleDataBytes / frameBytes);
    }
    if (admission.decodedFrames >= 0)
        length = juce::jmin(length, admission.decodedFrames);

    return length;
}

// A float file may carry NaN or infinity; one such sample would poison every
// measurement taken from the IR.
void replaceNonFiniteSamples(juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer(ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(data[i]))
                data[i] = 0.0f;
    }
}

constexpr int streamBufferBytes = 1 << 16;

std::unique_ptr<juce::AudioFormatReader> openReader(const juce::File& file, IrFileAdmission& admission)
{
    admission = admitIrFile(file, maxFramesAtAnyRate);
    if (!admission.admitted)
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension(file.getFileExtension());
    auto stream = file.createInputStream();
    if (format == nullptr || stream == nullptr)
        return {};

    // The readers take each field of a cue point, label, loop or marker with a
    // read of its own, which on a bare file is a system call: buffered, a file
    // full of metadata costs no more than one full of audio.
    // The reader owns the stream, and deletes it when it fails to open.
    std::unique_ptr<juce::AudioFormatReader> reader(format->createReaderFor(
        new juce::BufferedInputStream(stream.release(), streamBufferBytes, true), true));

    if (reader == nullptr || !isReadableLayout(*reader))
        return {};

    return reader;
}

} // namespace

bool isSupportedIrExtension(const juce::String& extension)
{
    const auto lower = extension.toLowerCase();
    return lower == ".wav" || lower == ".aif" || lower == ".aiff" || lower == ".flac";
}

juce::Array<juce::File> listSupportedIrFiles(const juce::File& folder)
{
    juce::Array<juce::File> result;
    if (!folder.isDirectory())
        return result;

    // A folder read only in part is not taken for the whole: its split set could
    // come out with a channel missing.
    const auto listing = FolderLister::list(folder);
    if (!listing.complete)
        return result;

    // A pipe, a device or a link to one can never hold an IR, and opening it
    // to find out would block or never end: it is not one of the folder's files.
    for (const auto& entry : listing.entries)
        if (entry.isRegularFile && isSupportedIrExtension(entry.file.getFileExtension()))
            result.add(entry.file);

    return result;
}

std::optional<IrFileAudio> readIrFile(const juce::File& file, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = fileNotFound;
        return std::nullopt;
    }

    std::unique_ptr<juce::AudioFormatReader> reader;
    IrFileAdmission admission;
    IrFileAudio audio;

    try
    {
        reader = openReader(file, admission);
        if (reader == nullptr)
        {
            error = admission.refusal.isNotEmpty() ? admission.refusal : cannotOpen;
            return std::nullopt;
        }

        // A file the reader takes for no samples holds no IR; a frame made up
        // here would be measured as a silent one.
        const auto length = lengthToRead(*reader, admission);
        if (length < 1)
        {
            error = cannotOpen;
            return std::nullopt;
        }

        audio.sampleRate = reader->sampleRate;
        audio.channelCount = juce::jlimit(1, maxIrFileChannels, static_cast<int>(reader->numChannels));
        audio.samples.setSize(audio.channelCount, static_cast<int>(length));
        audio.samples.clear();
    }
    catch (...)
    {
        error = cannotOpen;
        return std::nullopt;
    }

    try
    {
        if (!reader->read(audio.samples.getArrayOfWritePointers(), audio.channelCount, 0,
                          audio.samples.getNumSamples()))
        {
            error = cannotRead;
            return std::nullopt;
        }
    }
    catch (...)
    {
        error = cannotRead;
        return std::nullopt;
    }

    replaceNonFiniteSamples(audio.samples);
    return audio;
}

} // namespace tarnwhistle
