/*
 * Checks that readIrFile turns WAV, AIFF and FLAC files into IrFileAudio, or into an exact error
 * string, and that isSupportedIrExtension and listSupportedIrFiles choose which folder entries
 * count as IRs. Valid inputs come from the test audio writers. Malformed inputs are raw byte
 * images built by makeWav and the two AIFF builders, whose header fields can be set to lie about
 * lengths, rates and frame sizes. Every case writes into a fresh IrTestFolder, then checks one of
 * three things: the channel cap of 16, the 18-second length cap, or how non-finite, truncated,
 * empty or oversized data is handled. On Linux without sanitizers, one test also caps the address
 * space to show that a huge declared length is never allocated.
 */
#include "analysis/IrFileReader.h"
#include "tests/analysis/IrTestFolder.h"
#include "tests/support/BrokenIrFiles.h"
#include "tests/support/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace tarnwhistle
{
namespace
{

using test::IrTestFolder;

/** Fields of a hand-made WAV header; the defaults describe a valid 16-bit mono file. */
struct WavHeader
{
    int formatTag = 1;
    int channels = 1;
    int sampleRate = 48000;
    // Kept equal to sampleRate × blockAlign (48000 × 2) for the default header; withRate changes
    // only the rate, so this byte rate stops matching it.
    int bytesPerSecond = 96000;
    // Bytes per frame: channels × bitsPerSample / 8, here 1 × 16 / 8.
    int blockAlign = 2;
    int bitsPerSample = 16;
    // The length written into the data chunk header. It may differ from actualDataBytes, so a test
    // can claim more data than the file holds.
    juce::uint32 declaredDataBytes = 0;
    // How many data bytes are really written after the data chunk header.
    int actualDataBytes = 0;
    /** An optional chunk between the format and the data. */
    const char* extraChunkId = nullptr;
    // Written as the extra chunk's size field. Like declaredDataBytes, it can exceed what follows.
    juce::uint32 extraChunkDeclaredBytes = 0;
    // Zero bytes really written as the extra chunk's payload.
    int extraChunkActualBytes = 0;
};

// Builds the file with MemoryOutputStream's little-endian writers, in the order RIFF header,
// 16-byte format chunk, optional extra chunk, then data chunk. Only the two chunk headers carry
// the declared sizes; the outer RIFF size always matches the bytes actually written.
juce::MemoryBlock makeWav(const WavHeader& h)
{
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    // The 8 is the extra chunk's id and size field, so only its real payload counts.
    const auto extraBytes = h.extraChunkId != nullptr ? 8 + h.extraChunkActualBytes : 0;
    // 36 is "WAVE" (4) + format chunk header and body (8 + 16) + data chunk header (8).
    out.writeInt(36 + extraBytes + h.actualDataBytes);
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(static_cast<short>(h.formatTag));
    out.writeShort(static_cast<short>(h.channels));
    out.writeInt(h.sampleRate);
    out.writeInt(h.bytesPerSecond);
    out.writeShort(static_cast<short>(h.blockAlign));
    out.writeShort(static_cast<short>(h.bitsPerSample));
    if (h.extraChunkId != nullptr)
    {
        out.write(h.extraChunkId, 4);
        out.writeInt(static_cast<int>(h.extraChunkDeclaredBytes));
        out.writeRepeatedByte(0, static_cast<size_t>(h.extraChunkActualBytes));
    }
    out.write("data", 4);
    out.writeInt(static_cast<int>(h.declaredDataBytes));
    // Byte i is i × 7 truncated to a char, so the data is never all zero and tests can predict it:
    // bytes 2 and 3 are 14 and 21.
    for (int i = 0; i < h.actualDataBytes; ++i)
        out.writeByte(static_cast<char>(i * 7));
    return out.getMemoryBlock();
}

/** A mono 16-bit AIFF file of 100 frames at 44.1 kHz with an instrument chunk
    that claims the given size. */
juce::MemoryBlock makeAiffWithInstrumentChunk(juce::uint32 declaredBytes)
{
    juce::MemoryOutputStream out;
    out.write("FORM", 4);
    // "AIFF" (4), COMM header and body (8 + 18), INST header and its 20 real bytes (8 + 20), SSND
    // header, offset and block size (8 + 8), and 200 sound bytes. The size is fixed whatever
    // declaredBytes says.
    out.writeIntBigEndian(4 + 8 + 18 + 8 + 20 + 8 + 8 + 200);
    out.write("AIFF", 4);
    out.write("COMM", 4);
    // Channels (2) + frame count (4) + bits (2) + 10-byte rate.
    out.writeIntBigEndian(18);
    out.writeShortBigEndian(1);
    out.writeIntBigEndian(100);
    out.writeShortBigEndian(16);
    const unsigned char rate44100[10] = {0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0};
    out.write(rate44100, 10);
    out.write("INST", 4);
    // Only this size field lies; exactly 20 payload bytes follow whatever it claims.
    out.writeIntBigEndian(static_cast<int>(declaredBytes));
    out.writeRepeatedByte(0, 20);
    out.write("SSND", 4);
    out.writeIntBigEndian(8 + 200);
    // SSND offset and block size, both zero, so the sound bytes start right after them.
    out.writeIntBigEndian(0);
    out.writeIntBigEndian(0);
    // 100 frames × 2 bytes. Every byte is 1, so each 16-bit sample is nonzero and the
    // accepted-header test can see real audio.
    out.writeRepeatedByte(1, 200);
    return out.getMemoryBlock();
}

/** An AIFF file whose sound data comes before its COMM chunk, so the frame size
    is only known after the length. */
juce::MemoryBlock makeAiffWithLateComm(int channels, int bitsPerSample, int frames)
{
    juce::MemoryOutputStream out;
    out.write("FORM", 4);
    // "AIFF" (4) + SSND header (8) + offset, block size and 100 sound bytes (100 + 8 in the
    // written size) + COMM header and body (8 + 18).
    out.writeIntBigEndian(4 + 8 + 8 + 100 + 8 + 18);
    out.write("AIFF", 4);
    out.write("SSND", 4);
    // Always 8 + 100, independent of channels, bits and frames. The frame count in COMM can
    // therefore disagree with the sound actually present.
    out.writeIntBigEndian(8 + 100);
    out.writeIntBigEndian(0);
    out.writeIntBigEndian(0);
    for (int i = 0; i < 100; ++i)
        out.writeByte(static_cast<char>(i));
    out.write("COMM", 4);
    out.writeIntBigEndian(18);
    out.writeShortBigEndian(static_cast<short>(channels));
    out.writeIntBigEndian(frames);
    out.writeShortBigEndian(static_cast<short>(bitsPerSample));
    const unsigned char rate44100[10] = {0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0};
    out.write(rate44100, 10);
    return out.getMemoryBlock();
}

// Compares only the first `channels` channels over the expected length. ASSERT_NEAR returns from
// this helper at the first mismatch, so one failure per case is reported.
void expectSameSamples(const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                       int channels, float tolerance)
{
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR(actual.getSample(ch, i), expected.getSample(ch, i), tolerance)
                << "channel " << ch << " sample " << i;
}

// One round-trip case. bits is the depth the file is written at, and tolerance allows for its
// quantisation: 0 demands exact samples, and 1e-4 covers a 16-bit step of 1/32768 ≈ 3.05e-5.
struct ReadCase
{
    const char* name;
    int channels;
    int bits;
    float tolerance;
};

TEST(IrFileReader, ReadsEverySupportedFormatWithAtMostSixteenChannels)
{
    // The mixed-case extensions show that format choice ignores case. "twenty.wav" exercises the
    // channel cap.
    const ReadCase cases[] = {
        {"mono.wav", 1, 32, 0.0f},    {"stereo.wav", 2, 24, 1.0e-6f},  {"stereo.aiff", 2, 24, 1.0e-6f},
        {"mono.aif", 1, 16, 1.0e-4f}, {"stereo.flac", 2, 24, 1.0e-6f}, {"mono.FLAC", 1, 16, 1.0e-4f},
        {"twenty.wav", 20, 32, 0.0f},
    };

    IrTestFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto source = test::makeDecayingNoise(c.channels, 2400, 44100.0, 0.2);
        const auto file = folder.file(c.name);
        ASSERT_TRUE(test::writeTestAudioFile(file, source, 44100.0, c.bits));

        juce::String error;
        const auto audio = readIrFile(file, error);
        ASSERT_TRUE(audio.has_value()) << error;

        // A 20-channel file comes back with 16 channels, and only those 16 are compared with the
        // source.
        const auto expectedChannels = std::min(c.channels, 16);
        EXPECT_EQ(audio->channelCount, expectedChannels);
        EXPECT_EQ(audio->samples.getNumChannels(), expectedChannels);
        EXPECT_EQ(audio->samples.getNumSamples(), 2400);
        EXPECT_DOUBLE_EQ(audio->sampleRate, 44100.0);
        expectSameSamples(audio->samples, source, expectedChannels, c.tolerance);
    }
}

TEST(IrFileReader, ReadsOnlyTheFirstEighteenSeconds)
{
    IrTestFolder folder;
    const auto rate = 8000.0;
    // 19.5 s at 8 kHz is 156000 samples, longer than the 18 s limit.
    const auto source = test::makeDecayingNoise(1, static_cast<int>(19.5 * rate), rate, 30.0);
    const auto file = folder.file("long.wav");
    ASSERT_TRUE(test::writeTestAudioFile(file, source, rate));

    juce::String error;
    const auto audio = readIrFile(file, error);
    ASSERT_TRUE(audio.has_value()) << error;
    // ceil(18 × 8000) = 144000 samples. Sample 143999, the last one kept, must equal the source
    // exactly.
    EXPECT_EQ(audio->samples.getNumSamples(), static_cast<int>(std::ceil(18.0 * rate)));
    EXPECT_EQ(audio->samples.getSample(0, 143999), source.getSample(0, 143999));
}

// No frame is made up for a file that holds none: it would be measured as a
// silent IR.
TEST(IrFileReader, AFileWithoutAWholeFrameCannotBeOpened)
{
    WavHeader oneByte;
    // One byte of a mono 16-bit (blockAlign 2) frame, so not even one frame is complete.
    oneByte.declaredDataBytes = 1;
    oneByte.actualDataBytes = 1;

    const struct
    {
        const char* what;
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        {"an empty data chunk", "empty-data.wav", makeWav({})},
        {"one byte of a two-byte frame", "one-byte.wav", makeWav(oneByte)},
        // The sound is there, but the common chunk counts no frame of it.
        {"an AIFF whose common chunk counts no frames", "no-frames.aif", makeAiffWithLateComm(1, 16, 0)},
    };

    IrTestFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = folder.file(c.name);
        ASSERT_TRUE(test::writeRawTestFile(file, c.bytes));

        juce::String error;
        EXPECT_FALSE(readIrFile(file, error).has_value());
        // Each of these gives the generic open failure, not a distinct message.
        EXPECT_EQ(error, "Could not open IR file");
    }
}

TEST(IrFileReader, TruncatedDataIsReadAsFarAsItGoes)
{
    IrTestFolder folder;
    WavHeader header;
    // Declares 96000 bytes, one second of 48 kHz mono 16-bit frames, while only 200 bytes (100
    // frames) follow.
    header.declaredDataBytes = 2 * 48000;
    header.actualDataBytes = 2 * 100;
    const auto file = folder.file("truncated.wav");
    ASSERT_TRUE(test::writeRawTestFile(file, makeWav(header)));

    juce::String error;
    const auto audio = readIrFile(file, error);
    ASSERT_TRUE(audio.has_value()) << error;
    // The header's length is a claim; the buffer holds the frames that are there.
    ASSERT_EQ(audio->samples.getNumSamples(), 100);

    // Sample 1 is the bytes 14, 21 little-endian.
    EXPECT_FLOAT_EQ(audio->samples.getSample(0, 1), static_cast<float>(21 * 256 + 14) / 32768.0f);
}

TEST(IrFileReader, NonFiniteSamplesBecomeSilence)
{
    IrTestFolder folder;
    juce::AudioBuffer<float> source(1, 4);
    source.setSample(0, 0, 0.5f);
    source.setSample(0, 1, std::numeric_limits<float>::quiet_NaN());
    source.setSample(0, 2, std::numeric_limits<float>::infinity());
    source.setSample(0, 3, -0.25f);
    const auto file = folder.file("poisoned.wav");
    ASSERT_TRUE(test::writeTestAudioFile(file, source, 48000.0));

    juce::String error;
    const auto audio = readIrFile(file, error);
    ASSERT_TRUE(audio.has_value()) << error;
    // Finite samples on either side of the NaN and the infinity pass through unchanged, so only
    // the non-finite ones are replaced.
    EXPECT_EQ(audio->samples.getSample(0, 0), 0.5f);
    EXPECT_EQ(audio->samples.getSample(0, 1), 0.0f);
    EXPECT_EQ(audio->samples.getSample(0, 2), 0.0f);
    EXPECT_EQ(audio->samples.getSample(0, 3), -0.25f);
}

// A file readIrFile must refuse. error defaults to the generic open message, and only the encoding
// cases override it.
struct RefusedCase
{
    const char* what;
    const char* name;
    juce::MemoryBlock bytes;
    const char* error = "Could not open IR file";
};

// 200 data bytes, i.e. 100 mono 16-bit frames. bytesPerSecond stays at 96000 whatever the rate.
WavHeader withRate(int rate)
{
    WavHeader h;
    h.sampleRate = rate;
    h.declaredDataBytes = 200;
    h.actualDataBytes = 200;
    return h;
}

TEST(IrFileReader, RefusesWhatNoReaderCanSafelyOpen)
{
    WavHeader tooManyChannels;
    // 2000 channels × 4 bytes = 8000 bytes per frame, so the 16000 data bytes hold two frames.
    tooManyChannels.channels = 2000;
    tooManyChannels.bitsPerSample = 32;
    tooManyChannels.blockAlign = 8000;
    tooManyChannels.declaredDataBytes = 16000;
    tooManyChannels.actualDataBytes = 16000;

    // Bits above 64 make the reader take its frame size from the byte rate.
    WavHeader hugeFrames;
    hugeFrames.sampleRate = 1;
    // Divided by the rate of 1, this byte rate gives frames of 536870913 bytes. The declared
    // 0x40000004 bytes would then be two such frames plus 2 bytes, while only 64 bytes exist.
    hugeFrames.bytesPerSecond = (1 << 29) + 1;
    hugeFrames.bitsPerSample = 100;
    hugeFrames.declaredDataBytes = 0x40000004u;
    hugeFrames.actualDataBytes = 64;

    WavHeader hugeSampler = withRate(48000);
    hugeSampler.extraChunkId = "smpl";
    // The sampler chunk claims nearly 4 GiB, but only 60 bytes follow before the data chunk.
    hugeSampler.extraChunkDeclaredBytes = 0xfffffff0u;
    hugeSampler.extraChunkActualBytes = 60;

    // Starts with "RIFF", so the leading four bytes alone cannot reject it.
    const juce::String text = "RIFF is not what this is, just some notes about a hall.\n";

    std::vector<RefusedCase> cases;
    cases.push_back(
        {"text named .wav", "notes.wav", juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8())});
    cases.push_back({"empty file", "empty.wav", {}});
    // One hertz above the 768 kHz that the next test accepts.
    cases.push_back({"rate above 768 kHz", "fast.wav", makeWav(withRate(768001))});
    cases.push_back({"rate zero", "zero-rate.wav", makeWav(withRate(0))});
    cases.push_back({"negative rate", "negative-rate.wav", makeWav(withRate(-48000))});
    cases.push_back({"2000 channels", "channels.wav", makeWav(tooManyChannels)});
    cases.push_back({"frame size from byte rate", "frames.wav", makeWav(hugeFrames),
                     "IR file uses an unsupported WAV encoding"});
    cases.push_back({"sampler chunk larger than the file", "sampler.wav", makeWav(hugeSampler)});
    cases.push_back({"instrument chunk larger than the file", "instrument.aiff",
                     makeAiffWithInstrumentChunk(0xfffffff0u)});
    // The COMM chunk comes after the sound, so the bad bit depth becomes known only once the data
    // length has been read.
    cases.push_back({"AIFF frames of zero bits", "zero-bits.aiff", makeAiffWithLateComm(1, 0, 1000),
                     "IR file uses an unsupported AIFF encoding"});
    cases.push_back({"AIFF frames of four bits", "four-bits.aif", makeAiffWithLateComm(1, 4, 1000),
                     "IR file uses an unsupported AIFF encoding"});

    IrTestFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = folder.file(c.name);
        ASSERT_TRUE(test::writeRawTestFile(file, c.bytes));

        juce::String error;
        EXPECT_FALSE(readIrFile(file, error).has_value());
        // The exact message is checked, so the generic and encoding-specific failures are told
        // apart.
        EXPECT_EQ(error, c.error);
    }
}

// The accepting counterparts of the refused cases: the highest allowed rate, and sampler and
// instrument chunks whose sizes match their payloads.
TEST(IrFileReader, AcceptsPlausibleHeadersAtTheirLimits)
{
    WavHeader smallSampler = withRate(48000);
    smallSampler.extraChunkId = "smpl";
    smallSampler.extraChunkDeclaredBytes = 60;
    smallSampler.extraChunkActualBytes = 60;

    struct AcceptedCase
    {
        const char* name;
        juce::MemoryBlock bytes;
        double rate;
    };
    const AcceptedCase cases[] = {
        {"fastest.wav", makeWav(withRate(768000)), 768000.0},
        {"sampler.wav", makeWav(smallSampler), 48000.0},
        {"instrument.aiff", makeAiffWithInstrumentChunk(20), 44100.0},
    };

    IrTestFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.file(c.name);
        ASSERT_TRUE(test::writeRawTestFile(file, c.bytes));

        juce::String error;
        const auto audio = readIrFile(file, error);
        ASSERT_TRUE(audio.has_value()) << error;
        EXPECT_DOUBLE_EQ(audio->sampleRate, c.rate);
        EXPECT_EQ(audio->samples.getNumSamples(), 100);
        // Nonzero audio shows that the data after the extra chunk was found, rather than a buffer
        // of 100 silent frames.
        EXPECT_GT(audio->samples.getMagnitude(0, 0, 100), 0.0f);
    }
}

TEST(IrFileReader, ListsOnlyTheFolderOwnSupportedFiles)
{
    // The extension needs its leading dot, is matched without regard to case, and ".wave" does not
    // count.
    for (const auto* extension : {".wav", ".WAV", ".aif", ".Aiff", ".flac", ".FLAC"})
        EXPECT_TRUE(isSupportedIrExtension(extension)) << extension;
    for (const auto* extension : {"wav", ".ogg", ".mp3", ".txt", ".wave", ""})
        EXPECT_FALSE(isSupportedIrExtension(extension)) << extension;

    IrTestFolder folder;
    // Only hall.wav, ROOM.AIF and .hidden.flac should be listed. notes.txt has an unsupported
    // extension, inner/deep.wav sits in a subfolder, and the leading dot of .hidden.flac does not
    // exclude it.
    for (const auto* name : {"hall.wav", "ROOM.AIF", ".hidden.flac", "notes.txt", "inner/deep.wav"})
        ASSERT_TRUE(folder.file(name).create().wasOk()) << name;
    // A directory whose name ends in .wav must not be listed.
    ASSERT_TRUE(folder.file("looks-like.wav").createDirectory().wasOk());

    // Only a regular file can be an IR: a pipe or a device would never give one.
    juce::StringArray expected{".hidden.flac", "hall.wav", "ROOM.AIF"};
    for (const auto& broken : test::brokenIrFiles)
    {
        const auto name = juce::String(broken.what) + ".wav";
        ASSERT_TRUE(broken.make(folder.file(name))) << name;
        if (broken.isRegularFile)
            expected.add(name);
    }
    // Makes dangling.wav a link to gone.wav, which does not exist, so the link must not be listed.
    ASSERT_TRUE(folder.file("gone.wav").createSymbolicLink(folder.file("dangling.wav"), true));

    juce::StringArray names;
    for (const auto& file : listSupportedIrFiles(folder.folder()))
        names.add(file.getFileName());
    // Both lists are sorted, so the test makes no assumption about listing order.
    names.sort(true);
    expected.sort(true);

    EXPECT_EQ(names.joinIntoString(","), expected.joinIntoString(","));
    // Listing a file, or a folder that does not exist, yields nothing.
    EXPECT_TRUE(listSupportedIrFiles(folder.file("hall.wav")).isEmpty());
    EXPECT_TRUE(listSupportedIrFiles(folder.file("absent")).isEmpty());
}

TEST(IrFileReader, ReportsAMissingFile)
{
    IrTestFolder folder;
    // A missing file and a directory both report "not found" rather than an open failure.
    for (const auto& file : {folder.file("missing.wav"), folder.folder()})
    {
        juce::String error;
        EXPECT_FALSE(readIrFile(file, error).has_value());
        EXPECT_EQ(error, "IR file was not found");
    }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
/** Caps the address space of this test process a little above what it uses now. */
class AddressSpaceCap
{
public:
    // Lowers only the soft limit, to the current VmSize plus headroom. Because && short-circuits,
    // setrlimit is never called when VmSize cannot be read, and then active stays false.
    explicit AddressSpaceCap(rlim_t headroomBytes)
    {
        getrlimit(RLIMIT_AS, &previous);
        rlimit capped = previous;
        capped.rlim_cur = currentVirtualBytes() + headroomBytes;
        active = currentVirtualBytes() > 0 && setrlimit(RLIMIT_AS, &capped) == 0;
    }

    // Restores the saved limits only if the cap was applied.
    ~AddressSpaceCap()
    {
        if (active)
            setrlimit(RLIMIT_AS, &previous);
    }

    // Not copyable, so the limits are restored exactly once.
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

    bool isActive() const noexcept { return active; }

private:
    // Parses the VmSize line, given in kB, and converts it to bytes. The constructor treats a
    // result of 0 as unreadable.
    static rlim_t currentVirtualBytes()
    {
        const auto status = juce::File("/proc/self/status").loadFileAsString();
        const auto kilobytes =
            status.fromFirstOccurrenceOf("VmSize:", false, false).trim().getLargeIntValue();
        return static_cast<rlim_t>(kilobytes) * 1024;
    }

    rlimit previous{};
    bool active = false;
};

TEST(IrFileReader, ALengthTheFileCannotHoldIsNeverAllocated)
{
    // 16 channels at 768 kHz for 18 s would need about 880 MB; the file holds ten
    // frames, and only those are read.
    WavHeader header;
    // Format tag 3 is IEEE float. 16 channels × 4 bytes give the 64-byte frames, and 640 real data
    // bytes are ten frames.
    header.formatTag = 3;
    header.channels = 16;
    header.sampleRate = 768000;
    header.bytesPerSecond = 768000 * 64;
    header.blockAlign = 64;
    header.bitsPerSample = 32;
    header.declaredDataBytes = 0xfffffff0u;
    header.actualDataBytes = 640;

    IrTestFolder folder;
    const auto file = folder.file("enormous.wav");
    ASSERT_TRUE(test::writeRawTestFile(file, makeWav(header)));

    juce::String error;
    std::optional<IrFileAudio> audio;
    {
        // 256 MiB of headroom is far below the roughly 880 MB the declared length would need, so
        // allocating for that length would fail under the cap. The cap's scope ends before the
        // assertions, so the test's own reporting runs uncapped.
        AddressSpaceCap cap(256ull * 1024u * 1024u);
        if (!cap.isActive())
            GTEST_SKIP() << "cannot cap the address space here";
        audio = readIrFile(file, error);
    }

    ASSERT_TRUE(audio.has_value()) << error;
    EXPECT_EQ(audio->samples.getNumSamples(), 10);
}
#endif

} // namespace
} // namespace tarnwhistle
