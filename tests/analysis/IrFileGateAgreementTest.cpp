// The gate stands in front of the framework's readers to keep out what they
// would read wrong or at a cost out of all proportion; it must never keep out
// what they read right. For the encodings real writers produce, and for the
// ones it refuses on purpose, the gate admits a file exactly when the
// framework's reader, with no gate in front of it, gives back what was written.

#include "analysis/IrFileGate.h"
#include "analysis/IrFileReader.h"
#include "tests/analysis/IrTestFolder.h"
#include "tests/support/TestAudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwhistle
{
namespace
{

constexpr double sampleRate = 48000.0;
constexpr int frameCount = 480;

juce::AudioBuffer<float> noise(int channels)
{
    // Slow to decay, so the last frames are as telling as the first.
    return test::makeDecayingNoise(channels, frameCount, sampleRate, 5.0);
}

std::string le(juce::uint64 value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

std::string be(juce::uint64 value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

juce::MemoryBlock blockOf(const std::string& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size());
}

std::string bytesOf(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// How a file stores each sample: in so many bytes, of which the top validBits
// hold the value, as an integer (offset by half the range in WAV's 8-bit
// samples) or as an IEEE float of 16, 32 or 64 bits.
struct Coding
{
    int bytes;
    int validBits;
    bool isFloat = false;
    bool bigEndian = false;
    bool isUnsigned = false;
};

constexpr Coding int8u{1, 8, false, false, true};
constexpr Coding int16{2, 16};
constexpr Coding int24{3, 24};
constexpr Coding int32{4, 32};
constexpr Coding int24In32{4, 24};
constexpr Coding float16{2, 16, true};
constexpr Coding float32{4, 32, true};
constexpr Coding float64{8, 64, true};

juce::uint16 halfFloatBits(float value)
{
    juce::uint32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const auto sign = static_cast<juce::uint16>((bits >> 16) & 0x8000);
    const auto exponent = static_cast<int>((bits >> 23) & 0xff) - 127 + 15;
    if (exponent <= 0)
        return sign;
    return static_cast<juce::uint16>(sign | (static_cast<juce::uint32>(exponent) << 10) |
                                     ((bits >> 13) & 0x3ff));
}

std::string samplesOf(const juce::AudioBuffer<float>& buffer, const Coding& coding)
{
    std::string out;
    const auto put = [&](juce::uint64 value)
    { out += coding.bigEndian ? be(value, coding.bytes) : le(value, coding.bytes); };

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto sample = buffer.getSample(ch, i);
            if (coding.isFloat && coding.bytes == 2)
            {
                put(halfFloatBits(sample));
            }
            else if (coding.isFloat && coding.bytes == 4)
            {
                juce::uint32 bits;
                std::memcpy(&bits, &sample, sizeof(bits));
                put(bits);
            }
            else if (coding.isFloat)
            {
                const auto wide = static_cast<double>(sample);
                juce::uint64 bits;
                std::memcpy(&bits, &wide, sizeof(bits));
                put(bits);
            }
            else
            {
                const auto fullScale = std::ldexp(1.0, coding.validBits - 1);
                auto value = std::llround(juce::jlimit(-fullScale, fullScale - 1.0, sample * fullScale));
                if (coding.isUnsigned)
                    value += static_cast<long long>(fullScale);
                put(static_cast<juce::uint64>(value) << (8 * coding.bytes - coding.validBits));
            }
        }
    }
    return out;
}

// The difference one step of the coding's last bit makes: what rounding, or
// the framework's writer truncating, may leave between a sample and its copy.
float quantisationOf(const Coding& coding)
{
    return coding.isFloat ? 0.0f : static_cast<float>(std::ldexp(1.0, 1 - coding.validBits));
}

std::string wavChunk(const char* id, const std::string& body)
{
    return std::string(id, 4) + le(body.size(), 4) + body +
           ((body.size() & 1) != 0 ? std::string(1, '\0') : "");
}

// A format chunk of 16, 18 or 40 bytes; the extensible fields only in the last.
struct WavFormat
{
    int tag;
    int channels;
    Coding coding;
    int size = 16;
    juce::uint32 channelMask = 0;
    std::string subFormat = {};
    int blockAlign = 0; // 0: channels times bytes per sample
    int bits = 0;       // 0: the bits of the bytes each sample takes
};

std::string formatChunk(const WavFormat& f)
{
    const auto align = f.blockAlign != 0 ? f.blockAlign : f.channels * f.coding.bytes;
    auto body = le(static_cast<juce::uint64>(f.tag), 2) + le(static_cast<juce::uint64>(f.channels), 2) +
                le(48000, 4) + le(48000u * static_cast<juce::uint32>(align), 4) +
                le(static_cast<juce::uint64>(align), 2) +
                le(static_cast<juce::uint64>(f.bits != 0 ? f.bits : 8 * f.coding.bytes), 2);
    if (f.size == 18)
        body += le(0, 2);
    if (f.size == 40)
        body += le(22, 2) + le(static_cast<juce::uint64>(f.coding.validBits), 2) + le(f.channelMask, 4) +
                f.subFormat;
    return wavChunk("fmt ", body);
}

std::string riff(const std::vector<std::string>& chunks)
{
    std::string body = "WAVE";
    for (const auto& chunk : chunks)
        body += chunk;
    return "RIFF" + le(body.size(), 4) + body;
}

// Where an RF64 file gives its data size: in the ds64 chunk, as usual, with
// 0xFFFFFFFF in the data chunk; in the data chunk, with 0 in the ds64 chunk,
// as a plain RIFF file has it; or nowhere, 0 in the ds64 chunk beside
// 0xFFFFFFFF in the data chunk.
enum class Rf64Size
{
    inDs64,
    inDataChunk,
    unknown
};

std::string rf64(const std::string& format, const std::string& samples, Rf64Size size = Rf64Size::inDs64,
                 const std::string& chunksAfter = {})
{
    const auto afterDs64 = format + "data" +
                           le(size == Rf64Size::inDataChunk ? samples.size() : 0xffffffffu, 4) + samples +
                           chunksAfter;
    const auto riffLength = 4 + 8 + 28 + afterDs64.size();
    const auto ds64 = le(riffLength, 8) + le(size == Rf64Size::inDs64 ? samples.size() : 0, 8) +
                      le(size == Rf64Size::unknown ? 0 : frameCount, 8) + le(0, 4);
    return "RF64" + le(0xffffffffu, 4) + "WAVE" + wavChunk("ds64", ds64) + afterDs64;
}

// Where an AIFF's chunks may differ from what its writer usually makes.
struct AiffLayout
{
    juce::uint32 frames = frameCount;           // the common chunk's count
    bool soundFirst = false;                    // the sound chunk before the common chunk
    juce::uint32 offset = 0;                    // the sound chunk's offset, into the samples that follow
    std::string after = {};                     // bytes inside the form after its chunks
    std::optional<juce::uint32> soundSize = {}; // the sound chunk's size, if not its own
};

// An AIFF-C file with a common chunk for each compression type and sample
// size given (a null type makes plain AIFF's shorter chunk, in an AIFF file),
// and the samples.
std::string aiffOf(const std::vector<std::pair<const char*, int>>& commons, int channels,
                   const std::string& samples, const AiffLayout& layout = {})
{
    const auto isPlain = commons.front().first == nullptr;
    std::string body = isPlain ? "AIFF" : "AIFCFVER" + be(4, 4) + be(0xa2805140u, 4);
    std::string commonChunks;
    for (const auto& [compression, bits] : commons)
    {
        auto common = be(static_cast<juce::uint64>(channels), 2) + be(layout.frames, 4) +
                      be(static_cast<juce::uint64>(bits), 2) +
                      std::string("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10);
        if (compression != nullptr)
            common +=
                std::string(compression, 4) + std::string("\x04name\0", 6); // a Pascal string padded to even
        commonChunks += "COMM" + be(common.size(), 4) + common;
    }
    const auto sound = "SSND" + be(layout.soundSize.value_or(8 + samples.size()), 4) + be(layout.offset, 4) +
                       be(0, 4) + samples;
    body += layout.soundFirst ? sound + commonChunks : commonChunks + sound;
    body += layout.after;
    return "FORM" + be(body.size(), 4) + body;
}

// The framework's own writer; a layout other than the canonical one makes
// its WAV writer write an extensible header.
std::string writtenByTheFramework(const char* extension, const juce::AudioBuffer<float>& buffer, int bits,
                                  const juce::AudioChannelSet& layout = {})
{
    test::IrTestFolder scratch;
    const auto file = scratch.file(juce::String("written") + extension);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension(extension);
    auto stream = file.createOutputStream();
    if (format == nullptr || stream == nullptr)
        return {};
    const auto channels =
        layout.size() > 0 ? layout : juce::AudioChannelSet::canonicalChannelSet(buffer.getNumChannels());
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), sampleRate, channels, bits, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    writer.reset();

    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return bytesOf(block);
}

// The framework's FLAC writer takes 16 and 24 bits only; its encoder, driven
// directly, writes the 8-bit files other writers make.
std::string eightBitFlac(const juce::AudioBuffer<float>& buffer)
{
    std::string out;
    std::vector<FLAC__int32> interleaved;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            interleaved.push_back(static_cast<FLAC__int32>(
                std::lround(juce::jlimit(-128.0f, 127.0f, buffer.getSample(ch, i) * 128.0f))));

    auto* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, static_cast<uint32_t>(buffer.getNumChannels()));
    FLAC__stream_encoder_set_bits_per_sample(encoder, 8);
    FLAC__stream_encoder_set_sample_rate(encoder, static_cast<uint32_t>(sampleRate));
    FLAC__stream_encoder_set_total_samples_estimate(encoder,
                                                    static_cast<FLAC__uint64>(buffer.getNumSamples()));
    const auto write = [](const FLAC__StreamEncoder*, const FLAC__byte bytes[], size_t count, uint32_t,
                          uint32_t, void* target)
    {
        static_cast<std::string*>(target)->append(reinterpret_cast<const char*>(bytes), count);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    if (FLAC__stream_encoder_init_stream(encoder, write, nullptr, nullptr, nullptr, &out) ==
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    {
        FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(),
                                                 static_cast<uint32_t>(buffer.getNumSamples()));
        FLAC__stream_encoder_finish(encoder);
    }
    FLAC__stream_encoder_delete(encoder);
    return out;
}

// Where a FLAC stream's first audio frame starts, after its metadata blocks.
size_t firstFlacFrame(const std::string& flac)
{
    size_t at = 4;
    for (;;)
    {
        const auto* header = reinterpret_cast<const juce::uint8*>(flac.data() + at);
        at += 4 + ((size_t(header[1]) << 16) | (size_t(header[2]) << 8) | header[3]);
        if ((header[0] & 0x80) != 0)
            return at;
    }
}

// The stream as given, with the stream header's total samples set to 0, as a
// writer that could not seek back to it leaves them.
std::string withoutTotalSamples(std::string flac)
{
    // The stream header follows "fLaC" and its block header; the total is the
    // low 36 bits of its 8 bytes from offset 10.
    constexpr size_t total = 4 + 4 + 10;
    flac[total + 3] = static_cast<char>(flac[total + 3] & 0xf0);
    for (size_t i = total + 4; i < total + 8; ++i)
        flac[i] = '\0';
    return flac;
}

bool sameSamples(const juce::AudioBuffer<float>& read, const juce::AudioBuffer<float>& written,
                 float tolerance)
{
    if (read.getNumChannels() != written.getNumChannels() || read.getNumSamples() < written.getNumSamples())
        return false;
    for (int ch = 0; ch < written.getNumChannels(); ++ch)
        for (int i = 0; i < written.getNumSamples(); ++i)
            // Written so that a NaN counts as a difference.
            if (!(std::abs(read.getSample(ch, i) - written.getSample(ch, i)) <= tolerance))
                return false;
    return true;
}

// What the framework's reader gives back with no gate in front of it.
bool theFrameworkReadsBack(const juce::File& file, const juce::AudioBuffer<float>& written, float tolerance)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr || static_cast<int>(reader->numChannels) != written.getNumChannels())
        return false;

    juce::AudioBuffer<float> read(written.getNumChannels(), written.getNumSamples());
    read.clear();
    return reader->read(&read, 0, written.getNumSamples(), 0, true, true) &&
           sameSamples(read, written, tolerance);
}

struct Row
{
    const char* what;
    const char* name;
    std::string bytes;
    juce::AudioBuffer<float> written;
    float tolerance;
    const char* refusal = nullptr; // null: the file is admitted
};

void expectTheGateAndTheReaderAgree(const std::vector<Row>& rows)
{
    test::IrTestFolder folder;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto file = folder.file(row.name);
        ASSERT_FALSE(row.bytes.empty());
        ASSERT_TRUE(test::writeRawTestFile(file, blockOf(row.bytes)));

        const auto admission = admitIrFile(file, 1 << 20);
        EXPECT_EQ(admission.admitted, theFrameworkReadsBack(file, row.written, row.tolerance));
        EXPECT_EQ(admission.admitted, row.refusal == nullptr);

        juce::String error;
        const auto audio = readIrFile(file, error);
        if (row.refusal != nullptr)
        {
            EXPECT_FALSE(audio.has_value());
            EXPECT_EQ(error, row.refusal);
            continue;
        }
        if (!audio.has_value())
        {
            ADD_FAILURE() << error;
            continue;
        }
        EXPECT_DOUBLE_EQ(audio->sampleRate, sampleRate);
        // No more than was written either: a frame past them is another chunk's bytes.
        EXPECT_EQ(audio->samples.getNumSamples(), row.written.getNumSamples());
        EXPECT_TRUE(sameSamples(audio->samples, row.written, row.tolerance));
    }
}

// The least a file can hold and still be sound, of values no silence or
// stray byte gives back.
juce::AudioBuffer<float> oneStereoFrame()
{
    juce::AudioBuffer<float> frame(2, 1);
    frame.setSample(0, 0, 0.5f);
    frame.setSample(1, 0, -0.25f);
    return frame;
}

// A chunk's name and the first bytes of its size, cut short by the file's
// end inside the container's length.
std::string cutShortHeader(const char* name, size_t sizeBytes)
{
    return std::string(name, 4) + std::string("\x40\0\0", sizeBytes);
}

const char* const cutShortHeaders[] = {
    "a chunk name and none of its size after the last chunk",
    "a chunk name and one byte of its size after the last chunk",
    "a chunk name and two bytes of its size after the last chunk",
    "a chunk name and three bytes of its size after the last chunk",
};

const char* const malformed = "Could not open IR file";
const char* const unsupportedWav = "IR file uses an unsupported WAV encoding";
const char* const unsupportedAiff = "IR file uses an unsupported AIFF encoding";
const char* const unsupportedFlac = "IR file uses an unsupported FLAC encoding";

} // namespace

TEST(IrFileGateAgreement, wavFilesPassExactlyWhenTheReaderReadsThemRight)
{
    const auto mono = noise(1);
    const auto stereo = noise(2);
    const auto quad = noise(4);
    std::vector<Row> rows;
    const auto plain = [&](const char* what, const WavFormat& format, const juce::AudioBuffer<float>& written,
                           const char* refusal = nullptr)
    {
        rows.push_back({what, "ir.wav",
                        riff({formatChunk(format), wavChunk("data", samplesOf(written, format.coding))}),
                        written, quantisationOf(format.coding), refusal});
    };

    rows.push_back({"8-bit unsigned, by the framework's writer", "ir.wav",
                    writtenByTheFramework(".wav", stereo, 8), stereo, quantisationOf(int8u)});
    rows.push_back({"16-bit, by the framework's writer", "ir.wav", writtenByTheFramework(".wav", stereo, 16),
                    stereo, quantisationOf(int16)});
    rows.push_back({"24-bit, by the framework's writer", "ir.wav", writtenByTheFramework(".wav", mono, 24),
                    mono, quantisationOf(int24)});
    rows.push_back({"32-bit float, by the framework's writer", "ir.wav",
                    writtenByTheFramework(".wav", stereo, 32), stereo, 0.0f});
    plain("32-bit integer", {1, 2, int32}, stereo);
    plain("8-bit unsigned, a format chunk of 18 bytes", {1, 1, int8u, 18}, mono);
    plain("16-bit, a format chunk of 18 bytes", {1, 2, int16, 18}, stereo);
    rows.push_back({"32-bit float, a format chunk of 18 bytes and a fact chunk", "ir.wav",
                    riff({formatChunk({3, 2, float32, 18}), wavChunk("fact", le(frameCount, 4)),
                          wavChunk("data", samplesOf(stereo, float32))}),
                    stereo, 0.0f});

    plain("extensible PCM, 16 bits, stereo mask", {0xfffe, 2, int16, 40, 0x3, test::wavPcmSubFormat}, stereo);
    plain("extensible PCM, 24 bits, no mask", {0xfffe, 2, int24, 40, 0x0, test::wavPcmSubFormat}, stereo);
    plain("extensible PCM, 24 valid bits in 32-bit containers, quad mask",
          {0xfffe, 4, int24In32, 40, 0x33, test::wavPcmSubFormat}, quad);
    plain("extensible float, stereo mask", {0xfffe, 2, float32, 40, 0x3, test::wavFloatSubFormat}, stereo);
    rows.push_back({"extensible PCM, 24 bits, quad, by the framework's writer (JUNK before its format)",
                    "ir.wav", writtenByTheFramework(".wav", quad, 24, juce::AudioChannelSet::quadraphonic()),
                    quad, quantisationOf(int24)});
    plain("extensible ambisonic PCM, 16 bits, no mask",
          {0xfffe, 2, int16, 40, 0x0, test::wavAmbisonicPcmSubFormat}, stereo);
    plain("extensible ambisonic PCM, 16 bits, four channels, no mask",
          {0xfffe, 4, int16, 40, 0x0, test::wavAmbisonicPcmSubFormat}, quad);
    plain("extensible ambisonic PCM, 24 valid bits in 32-bit containers, quad mask",
          {0xfffe, 4, int24In32, 40, 0x33, test::wavAmbisonicPcmSubFormat}, quad);
    {
        test::IrTestFolder scratch;
        const auto file = scratch.file("ambisonic.wav");
        juce::MemoryBlock bytes;
        EXPECT_TRUE(
            test::writeExtensibleWavFile(file, stereo, sampleRate, 24, test::wavAmbisonicPcmSubFormat, 0x3));
        file.loadFileAsData(bytes);
        rows.push_back({"extensible ambisonic PCM, 24 bits, stereo mask, as some writers store plain stereo",
                        "ir.wav", bytesOf(bytes), stereo, quantisationOf(int24)});
    }

    rows.push_back({"RF64, 24 bits", "ir.wav", rf64(formatChunk({1, 2, int24}), samplesOf(stereo, int24)),
                    stereo, quantisationOf(int24)});
    rows.push_back({"RF64 whose ds64 data size is 0, the data chunk giving the length", "ir.wav",
                    rf64(formatChunk({1, 2, int16}), samplesOf(stereo, int16), Rf64Size::inDataChunk), stereo,
                    quantisationOf(int16)});

    // With no length in either place, what follows the samples could not be
    // told from them: such a file is refused, whatever follows its samples.
    {
        juce::AudioBuffer<float> ramp(1, 100);
        for (int i = 0; i < ramp.getNumSamples(); ++i)
            ramp.setSample(0, i, static_cast<float>(i + 1) / 128.0f);
        const auto monoFormat = formatChunk({1, 1, int16});
        const auto rampSamples = samplesOf(ramp, int16);
        const auto junkAfter = wavChunk("JUNK", std::string(64, '\0'));
        rows.push_back({"RF64 of no length anywhere, 100 frames and a JUNK chunk after them", "ir.wav",
                        rf64(monoFormat, rampSamples, Rf64Size::unknown, junkAfter), ramp,
                        quantisationOf(int16), malformed});
        rows.push_back({"RF64 of no length anywhere, no frame and a JUNK chunk after it", "ir.wav",
                        rf64(monoFormat, "", Rf64Size::unknown, junkAfter), ramp, quantisationOf(int16),
                        malformed});
        rows.push_back({"RF64 of no length anywhere, 100 frames and nothing after them", "ir.wav",
                        rf64(monoFormat, rampSamples, Rf64Size::unknown), ramp, quantisationOf(int16),
                        malformed});
    }

    const auto bext = wavChunk("bext", "Hall" + std::string(598, '\0'));
    const auto list = wavChunk("LIST", "INFOINAM" + le(10, 4) + std::string("Big hall\0\0", 10));
    const auto junk = wavChunk("JUNK", std::string(28, '\0'));
    const auto format = formatChunk({1, 2, int16});
    const auto data = wavChunk("data", samplesOf(stereo, int16));
    rows.push_back({"bext, LIST and JUNK after the format chunk", "ir.wav",
                    riff({format, bext, list, junk, data}), stereo, quantisationOf(int16)});
    rows.push_back({"JUNK, bext and LIST before the format chunk", "ir.wav",
                    riff({junk, bext, list, format, data}), stereo, quantisationOf(int16)});
    rows.push_back({"an odd-sized chunk and its pad byte before the samples", "ir.wav",
                    riff({format, wavChunk("ID3 ", std::string("ID3\x03\0\0\0", 7)), data}), stereo,
                    quantisationOf(int16)});
    rows.push_back({"the data chunk before the format chunk", "ir.wav", riff({data, format}), stereo,
                    quantisationOf(int16)});
    rows.push_back({"an empty fact chunk before the data chunk", "ir.wav",
                    riff({format, wavChunk("fact", ""), data}), stereo, quantisationOf(int16)});

    for (size_t sizeBytes = 0; sizeBytes < 4; ++sizeBytes)
        rows.push_back({cutShortHeaders[sizeBytes], "ir.wav",
                        riff({format, data, cutShortHeader("data", sizeBytes)}), stereo,
                        quantisationOf(int16)});
    plain("one frame", {1, 2, int16}, oneStereoFrame());

    // No whole frame to read: the file holds no sound.
    const auto samples = samplesOf(stereo, int16);
    rows.push_back({"a data chunk of three bytes, less than one stereo 16-bit frame", "ir.wav",
                    riff({format, wavChunk("data", samples.substr(0, 3))}), stereo, quantisationOf(int16),
                    malformed});
    rows.push_back({"an empty data chunk", "ir.wav", riff({format, wavChunk("data", "")}), stereo,
                    quantisationOf(int16), malformed});
    rows.push_back(
        {"no data chunk at all", "ir.wav", riff({format}), stereo, quantisationOf(int16), malformed});

    // Refused on purpose, each for what the reader would do with it.
    {
        test::IrTestFolder scratch;
        const auto ogg = scratch.file("ir.ogg");
        EXPECT_TRUE(test::writeTestAudioFile(ogg, stereo, sampleRate, 16));
        juce::MemoryBlock vorbis;
        ogg.loadFileAsData(vorbis);
        rows.push_back({"an Ogg Vorbis tag, handed to another decoder", "ir.wav",
                        riff({formatChunk({0x674f, 2, int16}), wavChunk("data", bytesOf(vorbis))}), stereo,
                        quantisationOf(int16), unsupportedWav});
    }
    plain("24-bit samples in 32-bit blocks, which the reader reads as packed",
          {1, 2, int24In32, 16, 0, {}, 8, 24}, stereo, unsupportedWav);
    plain("16-bit float, which the reader reads as integers", {3, 2, float16}, stereo, unsupportedWav);
    plain("64-bit float, which the reader cannot open", {3, 2, float64}, stereo, unsupportedWav);
    plain("extensible ambisonic float, which the reader cannot open",
          {0xfffe, 2, float32, 40, 0x3, test::wavAmbisonicFloatSubFormat}, stereo, unsupportedWav);
    rows.push_back({"a float format chunk, then a 32-bit integer one, which the reader reads as float",
                    "ir.wav",
                    riff({formatChunk({3, 2, float32}), formatChunk({1, 2, int32}),
                          wavChunk("data", samplesOf(stereo, int32))}),
                    stereo, quantisationOf(int32), unsupportedWav});

    expectTheGateAndTheReaderAgree(rows);
}

TEST(IrFileGateAgreement, aiffFilesPassExactlyWhenTheReaderReadsThemRight)
{
    const auto mono = noise(1);
    const auto stereo = noise(2);
    const auto bigEndian = [](Coding coding)
    {
        coding.bigEndian = true;
        return coding;
    };
    std::vector<Row> rows;
    const auto aifc =
        [&](const char* what, const char* compression, Coding coding, const char* refusal = nullptr)
    {
        rows.push_back({what, "ir.aif",
                        aiffOf({{compression, 8 * coding.bytes}}, 2, samplesOf(stereo, coding)), stereo,
                        quantisationOf(coding), refusal});
    };

    rows.push_back({"AIFF 16 bits, by the framework's writer", "ir.aif",
                    writtenByTheFramework(".aif", stereo, 16), stereo, quantisationOf(int16)});
    rows.push_back({"AIFF 24 bits, by the framework's writer", "ir.aiff",
                    writtenByTheFramework(".aiff", mono, 24), mono, quantisationOf(int24)});
    aifc("AIFF-C 'NONE', 24 bits", "NONE", bigEndian(int24));
    aifc("AIFF-C 'twos', 16 bits", "twos", bigEndian(int16));
    aifc("AIFF-C 'sowt', 16 bits", "sowt", int16);
    aifc("AIFF-C 'sowt', 24 bits", "sowt", int24);
    aifc("AIFF-C 'fl32'", "fl32", bigEndian(float32));
    aifc("AIFF float, 'FL32'", "FL32", bigEndian(float32));

    const auto samples = samplesOf(stereo, bigEndian(int16));
    const auto shaped = [&](const char* what, const AiffLayout& layout, const char* refusal = nullptr)
    {
        rows.push_back({what, "ir.aif", aiffOf({{nullptr, 16}}, 2, samples, layout), stereo,
                        quantisationOf(int16), refusal});
    };
    shaped("the sound chunk before the common chunk", {frameCount, true});
    shaped("a frame count of 2^31, past a signed 32-bit number", {0x80000000u});
    for (size_t sizeBytes = 0; sizeBytes < 4; ++sizeBytes)
        shaped(cutShortHeaders[sizeBytes], {frameCount, false, 0, cutShortHeader("SSND", sizeBytes)});
    rows.push_back({"one frame", "ir.aif",
                    aiffOf({{nullptr, 16}}, 2, samplesOf(oneStereoFrame(), bigEndian(int16)), {1}),
                    oneStereoFrame(), quantisationOf(int16)});
    shaped("an offset leaving two bytes of the sound chunk, less than one stereo 16-bit frame",
           {frameCount, false, static_cast<juce::uint32>(samples.size() - 2)}, malformed);
    rows.push_back({"an empty sound chunk", "ir.aif", aiffOf({{nullptr, 16}}, 2, ""), stereo,
                    quantisationOf(int16), malformed});

    // A sound chunk followed by an application chunk, its size honest or of no
    // length (as a writer that cannot seek back leaves it), its offset at the
    // samples, at their end, or at the application chunk's own bytes. Where the
    // size gives no length, the common chunk's count alone says where the
    // samples end; no byte of the chunk after them is ever one of them.
    {
        constexpr juce::uint32 monoFrames = 606;
        const auto written = test::makeDecayingNoise(1, static_cast<int>(monoFrames), sampleRate, 5.0);
        const Coding signed8{1, 8, false, true};
        const auto monoSamples = samplesOf(written, signed8);
        const auto application = "APPL" + be(14, 4) + "stocReverbHall";
        const struct
        {
            const char* what;
            std::optional<juce::uint32> soundSize;
            juce::uint32 offset;
            const char* refusal;
        } layouts[] = {
            {"an honest sound chunk size, the offset at the samples", std::nullopt, 0, nullptr},
            {"an honest sound chunk size, the offset at the samples' end", std::nullopt, monoFrames,
             malformed},
            {"an honest sound chunk size, the offset at the APPL chunk's bytes", std::nullopt, monoFrames + 8,
             malformed},
            {"a sound chunk size of 0xFFFFFFFF, the offset at the samples", 0xffffffffu, 0, nullptr},
            {"a sound chunk size of 0xFFFFFFFF, the offset at the samples' end", 0xffffffffu, monoFrames,
             malformed},
            {"a sound chunk size of 0xFFFFFFFF, the offset at the APPL chunk's bytes", 0xffffffffu,
             monoFrames + 8, malformed},
        };
        for (const auto& layout : layouts)
            rows.push_back({layout.what, "ir.aif",
                            aiffOf({{"NONE", 8}}, 1, monoSamples,
                                   {monoFrames, false, layout.offset, application, layout.soundSize}),
                            written, quantisationOf(signed8), layout.refusal});
    }

    aifc("AIFF-C 64-bit float, which the reader cannot open", "fl64", bigEndian(float64), unsupportedAiff);
    rows.push_back({"a float common chunk, then a 32-bit integer one, which the reader reads as float",
                    "ir.aif", aiffOf({{"fl32", 32}, {"NONE", 32}}, 2, samplesOf(stereo, bigEndian(int32))),
                    stereo, quantisationOf(int32), unsupportedAiff});

    expectTheGateAndTheReaderAgree(rows);
}

TEST(IrFileGateAgreement, flacFilesPassExactlyWhenTheReaderReadsThemRight)
{
    const auto mono = noise(1);
    const auto stereo = noise(2);
    std::vector<Row> rows;
    for (const auto* written : {&mono, &stereo})
    {
        const auto isMono = written->getNumChannels() == 1;
        rows.push_back({isMono ? "8 bits, mono" : "8 bits, stereo", "ir.flac", eightBitFlac(*written),
                        *written, quantisationOf(int8u)});
        rows.push_back({isMono ? "16 bits, mono" : "16 bits, stereo", "ir.flac",
                        writtenByTheFramework(".flac", *written, 16), *written, quantisationOf(int16)});
        rows.push_back({isMono ? "24 bits, mono" : "24 bits, stereo", "ir.flac",
                        writtenByTheFramework(".flac", *written, 24), *written, quantisationOf(int24)});
    }

    // The reader decodes every frame by the stream header's sample size.
    const auto header = writtenByTheFramework(".flac", stereo, 24);
    const auto frames = writtenByTheFramework(".flac", stereo, 16);
    rows.push_back({"16-bit frames under a 24-bit stream header, which the reader scales down", "ir.flac",
                    header.substr(0, firstFlacFrame(header)) + frames.substr(firstFlacFrame(frames)), stereo,
                    quantisationOf(int16), unsupportedFlac});

    // The reader counts the frames itself when the stream header gives no total.
    rows.push_back({"a stream header whose total samples are 0", "ir.flac", withoutTotalSamples(frames),
                    stereo, quantisationOf(int16)});
    rows.push_back({"a stream header and no frame after it", "ir.flac",
                    frames.substr(0, firstFlacFrame(frames)), stereo, quantisationOf(int16), malformed});

    expectTheGateAndTheReaderAgree(rows);
}

} // namespace tarnwhistle
