// Files crafted to break the framework's WAV, AIFF and FLAC readers: each once
// crashed the host, froze it or made it allocate far more than the file holds.

#include "analysis/IrFileGate.h"
#include "analysis/IrFileReader.h"
#include "tests/analysis/IrTestFolder.h"
#include "tests/support/RepeatedText.h"
#include "tests/support/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace tarnwhistle;
using tarnwhistle::test::repeated;

namespace
{
// Little builders for hand-made files: every number is written as the format
// wants it, every chunk may claim a length other than the bytes it has.
struct Bytes
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out{block, false};

    Bytes& id(const char* four)
    {
        out.write(four, 4);
        return *this;
    }
    Bytes& le32(juce::uint32 v)
    {
        out.writeInt(static_cast<int>(v));
        return *this;
    }
    Bytes& le64(juce::uint64 v)
    {
        out.writeInt64(static_cast<juce::int64>(v));
        return *this;
    }
    Bytes& le16(int v)
    {
        out.writeShort(static_cast<short>(v));
        return *this;
    }
    Bytes& be32(juce::uint32 v)
    {
        out.writeIntBigEndian(static_cast<int>(v));
        return *this;
    }
    Bytes& be16(int v)
    {
        out.writeShortBigEndian(static_cast<short>(v));
        return *this;
    }
    Bytes& raw(const std::string& text)
    {
        out.write(text.data(), text.size());
        return *this;
    }
    Bytes& zeros(size_t n)
    {
        out.writeRepeatedByte(0, n);
        return *this;
    }
    juce::MemoryBlock done()
    {
        out.flush();
        return block;
    }
};

Bytes& wavFmt(Bytes& b, int channels = 2, juce::uint32 rate = 48000, int bits = 16, int tag = 1)
{
    const auto align = channels * bits / 8;
    return b.id("fmt ")
        .le32(16)
        .le16(tag)
        .le16(channels)
        .le32(rate)
        .le32(rate * static_cast<juce::uint32>(align))
        .le16(align)
        .le16(bits);
}

juce::MemoryBlock wavWithChunk(const char* id, const std::string& body)
{
    Bytes b;
    b.id("RIFF").le32(0xfffffff0u).id("WAVE");
    wavFmt(b);
    b.id(id).le32(static_cast<juce::uint32>(body.size())).raw(body);
    if (body.size() & 1)
        b.zeros(1);
    return b.id("data").le32(64).zeros(64).done();
}

Bytes& aiffComm(Bytes& b)
{
    // one channel, 16 frames of 16 bits at 48 kHz (an 80-bit extended number)
    b.id("COMM").be32(18).be16(1).be32(16).be16(16);
    return b.raw(std::string("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10));
}

Bytes& aiffSsnd(Bytes& b)
{
    return b.id("SSND").be32(8 + 32).be32(0).be32(0).zeros(32);
}

juce::MemoryBlock aiffWith(const std::function<void(Bytes&)>& middle)
{
    Bytes body;
    body.id("AIFF");
    aiffComm(body);
    middle(body);
    aiffSsnd(body);
    const auto inner = body.done();

    Bytes b;
    b.id("FORM").be32(static_cast<juce::uint32>(inner.getSize()));
    b.out.write(inner.getData(), inner.getSize());
    return b.done();
}

struct Crafted
{
    const char* what;
    const char* name;
    juce::MemoryBlock bytes;
};
} // namespace

TEST(IrFileGate, craftedFilesAreRefusedBeforeTheFrameworksReaderOpensThem)
{
    std::vector<Crafted> cases;
    cases.push_back({"iXML with a processing instruction before text", "pi.wav",
                     wavWithChunk("iXML", "<E><?"
                                          "?>e")});
    cases.push_back(
        {"iXML with 50,000 nested elements", "deep.wav", wavWithChunk("iXML", repeated("<A>", 50000))});
    cases.push_back({"axml with invalid UTF-8 at the end", "utf8.wav", wavWithChunk("axml", "<M i=\"\xff")});
    cases.push_back({"iXML as UTF-16", "utf16.wav", wavWithChunk("iXML", "\xff\xfe<\0A\0")});
    cases.push_back({"labels shorter than their identifier", "labels.wav",
                     wavWithChunk("LIST", "adtl" + repeated(std::string("labl\0\0\0\0", 8), 100))});

    cases.push_back({"COMT counts 65,535 notes in 300 chunks of two bytes", "comments.aif",
                     aiffWith(
                         [](Bytes& b)
                         {
                             for (int i = 0; i < 300; ++i)
                                 b.id("COMT").be32(2).be16(0xffff);
                         })});
    cases.push_back({"MARK counts 65,535 markers in two bytes", "markers.aif",
                     aiffWith(
                         [](Bytes& b)
                         {
                             for (int i = 0; i < 300; ++i)
                                 b.id("MARK").be32(2).be16(0xffff);
                         })});
    cases.push_back(
        {"COMT whose text runs past the chunk", "comment-text.aif",
         aiffWith([](Bytes& b) { b.id("COMT").be32(12).be16(1).be32(0).be16(0).be16(60000).raw("ab"); })});
    cases.push_back({"odd NAME chunk before a huge INST chunk", "odd.aif",
                     aiffWith(
                         [](Bytes& b)
                         {
                             b.id("NAME").be32(1).raw("x").zeros(1);
                             b.id("INST").be32(0x7ffffff0u).zeros(20);
                         })});

    cases.push_back({"category chunk whose last tag runs past its end (found by fuzzing)", "category.aif",
                     aiffWith([](Bytes& b) { b.id("cate").be32(6).zeros(4).raw("Ab"); })});

    Bytes rf64;
    rf64.id("RF64").le32(0xffffffffu).id("WAVE").id("ds64").le32(28).le64(0xffff).le64(64).le64(16).le32(0);
    wavFmt(rf64);
    rf64.id("data").le32(0xffffffffu).zeros(64).id("smpl").le32(0x7ffffff0u).zeros(64);
    cases.push_back({"RF64 with a huge smpl after its data", "rf64.wav", rf64.done()});

    cases.push_back(
        {"bext larger than the metadata cap", "bext.wav",
         wavWithChunk("bext", std::string(static_cast<size_t>(maxIrMetadataChunkBytes) + 2, ' '))});

    test::IrTestFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = folder.file(c.name);
        ASSERT_TRUE(test::writeRawTestFile(file, c.bytes));

        EXPECT_FALSE(admitIrFile(file, 1 << 20).admitted);
        juce::String error;
        EXPECT_FALSE(readIrFile(file, error).has_value());
        EXPECT_EQ(error, "Could not open IR file");
    }
}

TEST(IrFileGate, theBufferIsSizedFromTheBytesTheFileHoldsNotFromItsHeader)
{
    test::IrTestFolder folder;

    // 512 bytes of data under a header claiming 4 GB of 16-channel float audio:
    // the buffer holds the eight frames that are there.
    Bytes wav;
    wav.id("RIFF").le32(0xfffffff0u).id("WAVE");
    wavFmt(wav, 16, 768000, 32, 3);
    wav.id("data").le32(0xfffffff0u).zeros(512);
    const auto wavFile = folder.file("claims-a-gigabyte.wav");
    ASSERT_TRUE(test::writeRawTestFile(wavFile, wav.done()));

    juce::String error;
    const auto audio = readIrFile(wavFile, error);
    ASSERT_TRUE(audio.has_value()) << error;
    EXPECT_EQ(audio->samples.getNumSamples(), 8);

    // A FLAC header may claim 2^36 frames at 655 kHz in eight channels; with no
    // audio frame behind it nothing but one silent frame is read.
    Bytes flac;
    flac.id("fLaC").raw(std::string("\x80\x00\x00\x22", 4)).be16(4096).be16(4096).zeros(6);
    const juce::uint64 packed = (juce::uint64(655350) << 44) | (juce::uint64(7) << 41) |
                                (juce::uint64(15) << 36) | ((juce::uint64(1) << 36) - 1);
    for (int shift = 56; shift >= 0; shift -= 8)
        flac.out.writeByte(static_cast<char>((packed >> shift) & 0xff));
    flac.zeros(16).raw("\xff\xf8").zeros(760);
    const auto flacFile = folder.file("claims-millions.flac");
    ASSERT_TRUE(test::writeRawTestFile(flacFile, flac.done()));

    const auto admission = admitIrFile(flacFile, 1 << 24);
    EXPECT_EQ(admission.decodedFrames, 0);
    const auto flacAudio = readIrFile(flacFile, error);
    if (flacAudio.has_value())
    {
        EXPECT_LE(flacAudio->samples.getNumSamples(), 1);
    }
}

TEST(IrFileGate, realFilesPassWithTheirLengthsAndMetadata)
{
    test::IrTestFolder folder;
    const auto noise = test::makeDecayingNoise(2, 4800, 48000.0, 0.05);

    for (const auto* name : {"ir.wav", "ir.aif", "ir.flac"})
    {
        SCOPED_TRACE(name);
        const auto file = folder.file(name);
        ASSERT_TRUE(
            test::writeTestAudioFile(file, noise, 48000.0, juce::String(name).endsWith("wav") ? 32 : 24));

        const auto admission = admitIrFile(file, 1 << 24);
        EXPECT_TRUE(admission.admitted);
        juce::String error;
        const auto audio = readIrFile(file, error);
        ASSERT_TRUE(audio.has_value()) << error;
        EXPECT_EQ(audio->samples.getNumSamples(), 4800);
    }

    // A well-formed iXML chunk, as recorders write, is no reason to refuse a file.
    const auto tagged = folder.file("tagged.wav");
    ASSERT_TRUE(test::writeRawTestFile(
        tagged,
        wavWithChunk("iXML", "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><PROJECT>Hall"
                             "</PROJECT><NOTE>\xc3\xa9t\xc3\xa9</NOTE></BWFXML>")));
    EXPECT_TRUE(admitIrFile(tagged, 1 << 24).admitted);
    juce::String error;
    const auto audio = readIrFile(tagged, error);
    ASSERT_TRUE(audio.has_value()) << error;
    EXPECT_EQ(audio->samples.getNumSamples(), 16);
}

TEST(IrFileGate, aFifoNamedLikeAnIrIsNeverOpened)
{
    test::IrTestFolder folder;
    for (const auto* name : {"x.wav", "x.aif", "x.flac"})
    {
        SCOPED_TRACE(name);
        const auto fifo = folder.file(name);
        ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

        // Opening it would block this thread until a writer came: it must not be opened.
        juce::String error;
        EXPECT_FALSE(readIrFile(fifo, error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(IrFileGate, anExtensibleHeaderPassesOnlyWithSpeakersTheReaderKnows)
{
    const auto extensible = [](juce::uint32 mask, int channels)
    {
        Bytes b;
        b.id("RIFF").le32(0xfffffff0u).id("WAVE");
        b.id("fmt ").le32(40).le16(0xfffe).le16(channels).le32(48000);
        b.le32(48000u * 2u * static_cast<juce::uint32>(channels)).le16(2 * channels).le16(16);
        // the extension: its size, the valid bits, the speaker mask, then the PCM sub-format
        b.le16(22).le16(16).le32(mask).raw(std::string("\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16));
        return b.id("data").le32(64).zeros(64).done();
    };

    const struct
    {
        const char* what;
        juce::uint32 mask;
        int channels;
        bool admitted;
    } cases[] = {
        {"front left and right", 0x3u, 2, true},
        {"no speakers named", 0x0u, 2, true},
        {"the last speaker the reader knows", 0x20001u, 2, true},
        {"one speaker past them", 0x40001u, 2, false},
        {"the reserved top bit", 0x80000001u, 2, false},
        {"129 unnamed channels (found by fuzzing)", 0x0u, 129, false},
        {"a channel count that reads as negative", 0x3u, 0xffff, false},
    };

    test::IrTestFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = folder.file("extensible.wav");
        ASSERT_TRUE(test::writeRawTestFile(file, extensible(c.mask, c.channels)));
        EXPECT_EQ(admitIrFile(file, 1 << 20).admitted, c.admitted);
        juce::String error;
        const auto audio = readIrFile(file, error);
        EXPECT_EQ(audio.has_value(), c.admitted) << error;
    }
}

namespace
{
std::string cuePoints(int count)
{
    Bytes b;
    b.le32(static_cast<juce::uint32>(count));
    for (int i = 0; i < count; ++i)
        b.le32(static_cast<juce::uint32>(i)).le32(0).id("data").le32(0).le32(0).le32(0);
    const auto block = b.done();
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

std::string labels(int count)
{
    Bytes b;
    b.id("adtl");
    for (int i = 0; i < count; ++i)
        b.id("labl").le32(8).le32(static_cast<juce::uint32>(i)).raw("abc").zeros(1);
    const auto block = b.done();
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

juce::MemoryBlock aiffWithEntries(int markers, int comments)
{
    return aiffWith(
        [=](Bytes& b)
        {
            b.id("MARK").be32(static_cast<juce::uint32>(2 + 8 * markers)).be16(markers);
            for (int i = 0; i < markers; ++i)
                b.be16(i + 1).be32(0).raw(std::string("\x01m", 2));
            b.id("COMT").be32(static_cast<juce::uint32>(2 + 10 * comments)).be16(comments);
            for (int i = 0; i < comments; ++i)
                b.be32(0).be16(0).be16(2).raw("cc");
        });
}

juce::MemoryBlock wavWithChunks(const std::vector<std::pair<const char*, std::string>>& chunks)
{
    Bytes b;
    b.id("RIFF").le32(0xfffffff0u).id("WAVE");
    wavFmt(b);
    for (const auto& [id, body] : chunks)
    {
        b.id(id).le32(static_cast<juce::uint32>(body.size())).raw(body);
        if (body.size() & 1)
            b.zeros(1);
    }
    return b.id("data").le32(64).zeros(64).done();
}
} // namespace

// The readers make several named values of every cue point, label, loop, marker
// and comment, and parse every metadata chunk: each costs them far more than
// the same bytes of audio, so a file holds only so many, all chunks together.
TEST(IrFileGate, aFileHoldsSoMuchMetadataAndNoMore)
{
    const auto half = static_cast<std::size_t>(maxIrMetadataChunkBytes / 2);
    const auto entries = maxIrMetadataEntries;
    const struct
    {
        const char* what;
        const char* name;
        juce::MemoryBlock bytes;
        bool admitted;
    } cases[] = {
        {"as many cue points as taken", "cues.wav", wavWithChunks({{"cue ", cuePoints(entries)}}), true},
        {"one cue point more", "cues-over.wav", wavWithChunks({{"cue ", cuePoints(entries + 1)}}), false},
        {"cue points and labels over the bound together", "cues-labels.wav",
         wavWithChunks({{"cue ", cuePoints(entries / 2)}, {"LIST", labels(entries / 2 + 1)}}), false},
        {"as many markers and comments as taken", "entries.aif", aiffWithEntries(entries / 2, entries / 2),
         true},
        {"one comment more", "entries-over.aif", aiffWithEntries(entries / 2, entries / 2 + 1), false},
        {"two chunks of half the metadata bytes", "bext.wav",
         wavWithChunks({{"bext", std::string(half, ' ')}, {"bext", std::string(half, ' ')}}), true},
        {"one byte more", "bext-over.wav",
         wavWithChunks({{"bext", std::string(half, ' ')}, {"iXML", std::string(half + 1, ' ')}}), false},
    };

    test::IrTestFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = folder.file(c.name);
        ASSERT_TRUE(test::writeRawTestFile(file, c.bytes));
        EXPECT_EQ(admitIrFile(file, 1 << 20).admitted, c.admitted);
        juce::String error;
        EXPECT_EQ(readIrFile(file, error).has_value(), c.admitted) << error;
    }
}
