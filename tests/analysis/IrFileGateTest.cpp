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
    // The stream writes into this block, and done() returns a copy of it, so one Bytes value
    // builds one file.
    juce::MemoryBlock block;
    // Passing false starts the block empty instead of appending to it. The plain writes of the
    // stream are little-endian, so the le helpers use them and the be helpers use the BigEndian
    // ones.
    juce::MemoryOutputStream out{block, false};

    Bytes& id(const char* four)
    {
        out.write(four, 4);
        return *this;
    }
    Bytes& le32(juce::uint32 v)
    {
        // Casting to int keeps the bit pattern, so a value such as 0xffffffff lands as the four
        // bytes a reader takes for that unsigned length.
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
        // Only the low 16 bits survive the cast, so 0xfffe or 0xffff go out as those two bytes
        // even though a short holds them as negative.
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
        // Flushing before the copy makes the size of the block match the bytes written, with no
        // spare capacity at its end.
        out.flush();
        return block;
    }
};

// Writes a plain 16-byte format chunk. With the defaults the block alignment is 2 × 16 / 8 = 4
// bytes and the byte rate is 48000 × 4 = 192000.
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
    // The RIFF length claims far more than the file holds, so only the chunks' own lengths bound
    // what is read.
    b.id("RIFF").le32(0xfffffff0u).id("WAVE");
    wavFmt(b);
    b.id(id).le32(static_cast<juce::uint32>(body.size())).raw(body);
    // RIFF chunks are padded to an even length, so an odd body gets one zero byte that its length
    // does not count.
    if (body.size() & 1)
        b.zeros(1);
    // These 64 bytes of silence are 16 frames at the default four bytes a frame.
    return b.id("data").le32(64).zeros(64).done();
}

Bytes& aiffComm(Bytes& b)
{
    // one channel, 16 frames of 16 bits at 48 kHz (an 80-bit extended number)
    b.id("COMM").be32(18).be16(1).be32(16).be16(16);
    // The 18 counted bytes are two of channels, four of frames, two of bits and these ten of rate.
    return b.raw(std::string("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10));
}

Bytes& aiffSsnd(Bytes& b)
{
    // The length of 40 covers the four-byte offset, the four-byte block size and 32 bytes of
    // samples, which is 16 frames of one 16-bit channel and matches the frame count of the common
    // chunk.
    return b.id("SSND").be32(8 + 32).be32(0).be32(0).zeros(32);
}

// The middle chunks go between the common and sound chunks. The body is built first so that the
// FORM length is exactly its size, "AIFF" id included.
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

// One refused file: what labels the trace, name is the file it is written to, and bytes is its
// whole content.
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
    // The constructor that takes a length keeps the four zero bytes, so each entry is a labl chunk
    // of length zero, with no room for the identifier a label begins with.
    cases.push_back({"labels shorter than their identifier", "labels.wav",
                     wavWithChunk("LIST", "adtl" + repeated(std::string("labl\0\0\0\0", 8), 100))});

    cases.push_back({"COMT counts 65,535 notes in 300 chunks of two bytes", "comments.aif",
                     aiffWith(
                         [](Bytes& b)
                         {
                             // Each COMT chunk is two bytes long and holds only its count, so none
                             // has room for even one of the 65,535 comments it claims.
                             for (int i = 0; i < 300; ++i)
                                 b.id("COMT").be32(2).be16(0xffff);
                         })});
    cases.push_back({"MARK counts 65,535 markers in two bytes", "markers.aif",
                     aiffWith(
                         [](Bytes& b)
                         {
                             // As with the comments, each MARK chunk holds its count of 65,535 and
                             // nothing else.
                             for (int i = 0; i < 300; ++i)
                                 b.id("MARK").be32(2).be16(0xffff);
                         })});
    // The chunk's 12 bytes are a count of one, a four-byte time, a two-byte marker, a text length
    // of 60000 and two text bytes. The chunk itself is whole, while its text claims far past it.
    cases.push_back(
        {"COMT whose text runs past the chunk", "comment-text.aif",
         aiffWith([](Bytes& b) { b.id("COMT").be32(12).be16(1).be32(0).be16(0).be16(60000).raw("ab"); })});
    cases.push_back({"odd NAME chunk before a huge INST chunk", "odd.aif",
                     aiffWith(
                         [](Bytes& b)
                         {
                             // The one byte of the NAME chunk is followed by its pad byte, so a
                             // reader that skipped only the counted length would land one byte
                             // short of the INST id.
                             b.id("NAME").be32(1).raw("x").zeros(1);
                             // INST claims nearly 2 GiB but holds 20 bytes.
                             b.id("INST").be32(0x7ffffff0u).zeros(20);
                         })});

    // The chunk claims six bytes and holds four zeros, then "Ab". Its length is even, so no pad
    // follows.
    cases.push_back({"category chunk whose last tag runs past its end (found by fuzzing)", "category.aif",
                     aiffWith([](Bytes& b) { b.id("cate").be32(6).zeros(4).raw("Ab"); })});

    Bytes rf64;
    // RIFF and data lengths of 0xffffffff defer to ds64, whose 28 bytes give a RIFF length of
    // 0xffff, a data length of 64, a sample count of 16 and an empty table.
    rf64.id("RF64").le32(0xffffffffu).id("WAVE").id("ds64").le32(28).le64(0xffff).le64(64).le64(16).le32(0);
    wavFmt(rf64);
    // After the 64 data bytes, a smpl chunk claims nearly 2 GiB and holds 64.
    rf64.id("data").le32(0xffffffffu).zeros(64).id("smpl").le32(0x7ffffff0u).zeros(64);
    cases.push_back({"RF64 with a huge smpl after its data", "rf64.wav", rf64.done()});

    // This body is two bytes over the cap, and its even length needs no pad.
    cases.push_back(
        {"bext larger than the metadata cap", "bext.wav",
         wavWithChunk("bext", std::string(static_cast<size_t>(maxIrMetadataChunkBytes) + 2, ' '))});

    // 54 bytes whose header claims 16 channels of 18 s at 768 kHz, with the
    // samples 2 GiB before the sound chunk: once counted as present, and read.
    Bytes negativeOffset;
    // The FORM length of 46 is 4 for "AIFF", 26 for the common chunk with its header, and 16 for
    // the sound chunk's header, offset and block size. With FORM's own eight bytes the file is 54
    // bytes.
    negativeOffset.id("FORM").be32(46).id("AIFF");
    negativeOffset.id("COMM").be32(18).be16(16).be32(13824000).be16(16);
    negativeOffset.raw(std::string("\x40\x12\xbb\x80\0\0\0\0\0\0", 10));
    // Read as signed, 0x80000000 is -2^31. The sound chunk also claims nearly 2 GiB while holding
    // no sample at all.
    negativeOffset.id("SSND").be32(0x7ffffff0u).be32(0x80000000u).be32(0);
    cases.push_back({"SSND offset of -2^31 in a 54-byte file", "offset.aif", negativeOffset.done()});

    test::IrTestFolder folder;
    // Every case must be refused twice: by the gate with the bound 1 << 20, and by readIrFile,
    // whose message is the same generic one for each crafted file.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = folder.file(c.name);
        // A failed write ends the whole test, since the checks after it would have no file to
        // read.
        ASSERT_TRUE(test::writeRawTestFile(file, c.bytes));

        EXPECT_FALSE(admitIrFile(file, 1 << 20).admitted);
        juce::String error;
        EXPECT_FALSE(readIrFile(file, error).has_value());
        EXPECT_EQ(error, "Could not open IR file");
    }
}

namespace
{
// One channel of 16-bit samples at 48 kHz whose sound chunk claims the given
// length and offset, followed by the bytes given: the offset's padding, then
// the samples 1000, 2000, 3000 and so on, as far as they go.
juce::MemoryBlock aiffWithSound(juce::uint32 claimedLength, juce::uint32 offset, int paddingBytes,
                                int sampleBytes)
{
    // The common chunk always counts 16 frames. Only the sound chunk's claimed length and offset
    // vary, and the FORM length is always the true size, so the sound chunk alone misleads.
    Bytes body;
    body.id("AIFF");
    aiffComm(body);
    // The padding sits between the block-size field and the samples, where the offset says the
    // samples start.
    body.id("SSND").be32(claimedLength).be32(offset).be32(0).zeros(static_cast<size_t>(paddingBytes));
    // Each sample is 1000 times its one-based index, so zero-based frame n decodes as 1000 × (n +
    // 1) / 32768, which shows where the reader began.
    for (int i = 0; i < sampleBytes / 2; ++i)
        body.be16(1000 * (i + 1));
    const auto inner = body.done();

    Bytes b;
    b.id("FORM").be32(static_cast<juce::uint32>(inner.getSize()));
    b.out.write(inner.getData(), inner.getSize());
    return b.done();
}

// A ds64Length of 0x8000 claims past the file. A riffLength of ~7 is 2^64 − 8, which wraps to zero
// when eight is added to it.
juce::MemoryBlock rf64WithDs64(juce::uint32 ds64Length, juce::uint64 riffLength)
{
    Bytes b;
    // A RIFF length of 0xffffffff hands the true sizes to the ds64 chunk, which claims ds64Length
    // bytes while 28 always follow.
    b.id("RF64").le32(0xffffffffu).id("WAVE").id("ds64").le32(ds64Length);
    // The data length of 64 and the sample count of 16 match the 64 bytes of the data chunk below.
    b.le64(riffLength).le64(64).le64(16).le32(0);
    wavFmt(b);
    return b.id("data").le32(0xffffffffu).zeros(64).done();
}

// A FLAC stream header of one 16-bit channel at 48 kHz, then a padding block
// claiming the given length and holding ten bytes.
juce::MemoryBlock flacWithPadding(juce::uint32 claimedLength)
{
    Bytes b;
    // After the id come the stream-info block header, minimum and maximum block sizes of 4096, and
    // six zero bytes for the frame sizes. With the packed eight bytes and the 16 zeros below, 2 +
    // 2 + 6 + 8 + 16 = 34 bytes follow the header.
    b.id("fLaC").raw(std::string("\x00\x00\x00\x22", 4)).be16(4096).be16(4096).zeros(6);
    // In stream-info order: 20 bits of sample rate, 3 of channels minus one (0, so one channel), 5
    // of bits minus one (15, so 16 bits), and 36 of total samples (16).
    const juce::uint64 packed = (juce::uint64(48000) << 44) | (juce::uint64(15) << 36) | 16;
    // The 64 bits go out most significant byte first.
    for (int shift = 56; shift >= 0; shift -= 8)
        b.out.writeByte(static_cast<char>((packed >> shift) & 0xff));
    b.zeros(16);
    // The top bit marks this block as the last metadata block, and the low bits give the padding
    // type. The next three bytes are its length, big-endian.
    b.out.writeByte(static_cast<char>(0x81));
    for (int shift = 16; shift >= 0; shift -= 8)
        b.out.writeByte(static_cast<char>((claimedLength >> shift) & 0xff));
    // Exactly ten bytes follow, so a claim of 10 ends the metadata at the file's end and any
    // larger claim runs past it.
    return b.zeros(10).done();
}
} // namespace

// The readers add every offset and length a header gives to a position and
// read from there. One that points outside its chunk or the file describes no
// file; a sample chunk cut short by the file's end is read as far as it goes.
TEST(IrFileGate, anOffsetOrLengthOutsideItsChunkOrTheFileMakesTheFileMalformed)
{
    // The format chunk claims 0x1000 bytes though 16 follow, so the data chunk lies inside that
    // claim and the claim runs past the file.
    Bytes longFormat;
    longFormat.id("RIFF").le32(0xfffffff0u).id("WAVE");
    longFormat.id("fmt ").le32(0x1000).le16(1).le16(2).le32(48000).le32(192000).le16(4).le16(16);
    longFormat.id("data").le32(64).zeros(64);

    Bytes longCommon;
    // A FORM length of 4 + 8 + 24 + 8 + 40 = 84 counts an AIFF-C common chunk of 24 bytes, yet
    // that chunk claims 0x1000.
    longCommon.id("FORM").be32(4 + 8 + 24 + 8 + 40).id("AIFC");
    longCommon.id("COMM").be32(0x1000).be16(1).be32(16).be16(16);
    // "NONE" is the uncompressed type, followed by an empty name padded to two bytes.
    longCommon.raw(std::string("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10)).id("NONE").zeros(2);
    longCommon.id("SSND").be32(8 + 32).be32(0).be32(0).zeros(32);

    // No sound chunk: the reader would read from a start it never set.
    Bytes noSound;
    // A FORM length of 30 = 4 + 8 + 18 holds only the common chunk.
    noSound.id("FORM").be32(4 + 8 + 18).id("AIFF");
    aiffComm(noSound);

    Bytes hugeForm;
    // FORM claims just over 2 GiB while holding 78 bytes: "AIFF", a 26-byte common chunk and a
    // 48-byte sound chunk.
    hugeForm.id("FORM").be32(0x80000010u).id("AIFF");
    aiffComm(hugeForm);
    aiffSsnd(hugeForm);

    // Worked: "offset.aif" claims 8 + 4 + 32 = 44 bytes and its offset of 4 skips four padding
    // bytes, so all 16 frames are read. "short.aif" claims 40 bytes but holds 16 sample bytes, so
    // 8 frames come back.
    const struct
    {
        const char* what;
        const char* name;
        juce::MemoryBlock bytes;
        int framesRead; // 0: refused
    } cases[] = {
        {"samples after four bytes of offset", "offset.aif", aiffWithSound(8 + 4 + 32, 4, 4, 32), 16},
        {"samples cut short by the file's end", "short.aif", aiffWithSound(8 + 32, 0, 0, 16), 8},
        {"an SSND offset of -1", "minus-one.aif", aiffWithSound(8 + 32, 0xffffffffu, 0, 32), 0},
        {"an SSND offset past its chunk, inside the file", "past-chunk.aif", aiffWithSound(8 + 32, 34, 0, 96),
         0},
        {"an SSND offset inside its chunk, past the file", "past-file.aif",
         aiffWithSound(8 + 1000, 500, 0, 32), 0},
        {"an SSND chunk too short for its offset", "short-ssnd.aif", aiffWithSound(4, 0, 0, 32), 0},
        // A size no FORM could hold gives no length: the common chunk's count
        // (16 frames) bounds the samples, and must find them all in the file,
        // since whatever stood past them could not be told from them.
        {"an SSND of size 0xFFFFFFFF, all its counted samples in the file", "no-length.aif",
         aiffWithSound(0xffffffffu, 4, 4, 32), 16},
        {"an SSND of size 0xFFFFFFFF, its counted samples cut short by the file's end", "no-length-short.aif",
         aiffWithSound(0xffffffffu, 0, 0, 16), 0},
        {"an SSND whose size takes it past 2 GiB, its counted samples cut short by the file's end",
         "past-2-gib.aif", aiffWithSound(0x80000000u, 0, 0, 16), 0},
        {"a FORM length past 2 GiB", "huge-form.aif", hugeForm.done(), 0},
        {"no SSND chunk at all", "no-sound.aif", noSound.done(), 0},
        {"a COMM chunk longer than the file", "long-comm.aif", longCommon.done(), 0},
        {"a format chunk longer than the file", "long-fmt.wav", longFormat.done(), 0},
        {"a ds64 chunk longer than the file", "long-ds64.wav", rf64WithDs64(0x8000, 0xffff), 0},
        {"a ds64 RIFF length that wraps past zero", "wrap.wav", rf64WithDs64(28, ~juce::uint64(7)), 0},
        {"FLAC metadata ending at the file's end, no frame after it", "padding.flac", flacWithPadding(10), 0},
        {"FLAC metadata running past the file's end", "long-padding.flac", flacWithPadding(0xffffff), 0},
    };

    test::IrTestFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = folder.file(c.name);
        ASSERT_TRUE(test::writeRawTestFile(file, c.bytes));

        // The gate must admit exactly the cases the reader reads and refuse the rest.
        EXPECT_EQ(admitIrFile(file, 1 << 20).admitted, c.framesRead > 0);
        juce::String error;
        const auto audio = readIrFile(file, error);
        // Refused files must fail with the generic message, and continue skips the frame checks
        // for them.
        if (c.framesRead == 0)
        {
            EXPECT_FALSE(audio.has_value());
            EXPECT_EQ(error, "Could not open IR file");
            continue;
        }
        // ADD_FAILURE, unlike ASSERT, lets the loop carry on, so the remaining cases still run.
        if (!audio.has_value())
        {
            ADD_FAILURE() << error;
            continue;
        }
        EXPECT_EQ(audio->samples.getNumSamples(), c.framesRead);
        // Where the reader starts is where the gate counted from.
        if (c.framesRead > 1)
        {
            // A 16-bit sample becomes a float by division by 32768, so the first frame must be
            // 1000 / 32768 and the last 1000 × framesRead / 32768. A read started at the wrong
            // byte would give other values.
            EXPECT_EQ(audio->samples.getSample(0, 0), 1000.0f / 32768.0f);
            EXPECT_EQ(audio->samples.getSample(0, c.framesRead - 1), 1000.0f * c.framesRead / 32768.0f);
        }
    }
}

TEST(IrFileGate, theBufferIsSizedFromTheBytesTheFileHoldsNotFromItsHeader)
{
    test::IrTestFolder folder;

    // 512 bytes of data under a header claiming 4 GB of 16-channel float audio:
    // the buffer holds the eight frames that are there.
    Bytes wav;
    wav.id("RIFF").le32(0xfffffff0u).id("WAVE");
    // Tag 3 is float. Sixteen channels of 32 bits make a block alignment of 16 × 32 / 8 = 64, so
    // the 512 data bytes are 512 / 64 = 8 frames.
    wavFmt(wav, 16, 768000, 32, 3);
    // The data chunk claims 0xfffffff0 bytes, but 512 follow.
    wav.id("data").le32(0xfffffff0u).zeros(512);
    const auto wavFile = folder.file("claims-a-gigabyte.wav");
    ASSERT_TRUE(test::writeRawTestFile(wavFile, wav.done()));

    juce::String error;
    const auto audio = readIrFile(wavFile, error);
    ASSERT_TRUE(audio.has_value()) << error;
    EXPECT_EQ(audio->samples.getNumSamples(), 8);

    // A FLAC header may claim 2^36 frames at 655 kHz in eight channels; with no
    // audio frame behind it there is nothing to make a buffer for.
    Bytes flac;
    // Here the top bit of the block header is set, so stream info is the only metadata block.
    flac.id("fLaC").raw(std::string("\x80\x00\x00\x22", 4)).be16(4096).be16(4096).zeros(6);
    // The rate field holds 655350, the channels field 7 for eight channels, the bits field 15 for
    // 16 bits, and all 36 total-sample bits are set, giving 2^36 − 1 frames.
    const juce::uint64 packed = (juce::uint64(655350) << 44) | (juce::uint64(7) << 41) |
                                (juce::uint64(15) << 36) | ((juce::uint64(1) << 36) - 1);
    for (int shift = 56; shift >= 0; shift -= 8)
        flac.out.writeByte(static_cast<char>((packed >> shift) & 0xff));
    flac.zeros(16).raw("\xff\xf8").zeros(760);
    const auto flacFile = folder.file("claims-millions.flac");
    ASSERT_TRUE(test::writeRawTestFile(flacFile, flac.done()));

    // Even the larger bound of 1 << 24 does not let this file through.
    EXPECT_FALSE(admitIrFile(flacFile, 1 << 24).admitted);
    EXPECT_FALSE(readIrFile(flacFile, error).has_value());
    EXPECT_EQ(error, "Could not open IR file");
}

TEST(IrFileGate, realFilesPassWithTheirLengthsAndMetadata)
{
    test::IrTestFolder folder;
    // The noise is written at 48 kHz, and each format must give back 4800 frames.
    const auto noise = test::makeDecayingNoise(2, 4800, 48000.0, 0.05);

    for (const auto* name : {"ir.wav", "ir.aif", "ir.flac"})
    {
        SCOPED_TRACE(name);
        const auto file = folder.file(name);
        // WAV files are written with 32 bits, AIFF and FLAC files with 24.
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
    // The iXML body opens with a UTF-8 byte-order mark and an XML declaration and holds non-ASCII
    // UTF-8 text. The 64-byte data chunk at four bytes a frame gives the 16 frames expected below.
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
        // mkfifo with mode 0600 makes a named pipe under each IR extension, and a non-zero return
        // stops the test.
        ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

        // Opening it would block this thread until a writer came: it must not be opened.
        juce::String error;
        // Only a non-empty error is required here, not a particular message.
        EXPECT_FALSE(readIrFile(fifo, error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(IrFileGate, anExtensibleHeaderPassesOnlyWithSpeakersTheReaderKnows)
{
    // The format chunk is 40 bytes: 16 bytes of plain fields, a two-byte extension size, then the
    // 22-byte extension.
    const auto extensible = [](juce::uint32 mask, int channels)
    {
        Bytes b;
        b.id("RIFF").le32(0xfffffff0u).id("WAVE");
        b.id("fmt ").le32(40).le16(0xfffe).le16(channels).le32(48000);
        // Byte rate and alignment assume two bytes a channel, so two channels give 192000 and 4.
        b.le32(48000u * 2u * static_cast<juce::uint32>(channels)).le16(2 * channels).le16(16);
        // the extension: its size, the valid bits, the speaker mask, then the PCM sub-format
        b.le16(22).le16(16).le32(mask).raw(std::string("\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16));
        return b.id("data").le32(64).zeros(64).done();
    };

    // 0x20001 names front left and bit 17, while 0x40001 moves the second bit to 18, one past it.
    // 0xffff channels are the two bytes a signed 16-bit read takes as -1.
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
        // The gate and the reader must agree: a file the gate refuses must fail to read, and one
        // it admits must read.
        EXPECT_EQ(admitIrFile(file, 1 << 20).admitted, c.admitted);
        juce::String error;
        const auto audio = readIrFile(file, error);
        EXPECT_EQ(audio.has_value(), c.admitted) << error;
    }
}

namespace
{
// Each cue point is 24 bytes: its identifier, a position of 0, the "data" chunk id and three zero
// offsets, all after a four-byte count. The body is therefore 4 + 24 × count bytes and never needs
// padding.
std::string cuePoints(int count)
{
    Bytes b;
    b.le32(static_cast<juce::uint32>(count));
    for (int i = 0; i < count; ++i)
        b.le32(static_cast<juce::uint32>(i)).le32(0).id("data").le32(0).le32(0).le32(0);
    const auto block = b.done();
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// Each label is an eight-byte labl chunk holding the cue identifier and "abc" with its terminating
// zero, so labels count from 0 like the cue points.
std::string labels(int count)
{
    Bytes b;
    b.id("adtl");
    for (int i = 0; i < count; ++i)
        b.id("labl").le32(8).le32(static_cast<juce::uint32>(i)).raw("abc").zeros(1);
    const auto block = b.done();
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// Each marker is eight bytes: a one-based identifier, a position of 0, and the name "m" after its
// length byte. Each comment is ten bytes: a time, marker 0, a text length of 2 and "cc". The chunk
// lengths 2 + 8 × markers and 2 + 10 × comments count these after the two-byte count.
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

// Chunks go in the given order between the format and data chunks, each padded to an even length.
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
    // half is the cap halved with integer division.
    const auto half = static_cast<std::size_t>(maxIrMetadataChunkBytes / 2);
    const auto entries = maxIrMetadataEntries;
    // The cases require a shared bound: cue points and labels count together, markers and comments
    // count together, and the bext and iXML bytes are summed against one cap.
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
        // In each case both the gate's verdict and the reader's success must match the expected
        // one.
        EXPECT_EQ(admitIrFile(file, 1 << 20).admitted, c.admitted);
        juce::String error;
        EXPECT_EQ(readIrFile(file, error).has_value(), c.admitted) << error;
    }
}

namespace
{
// Copies the bytes of a block into a string, zeros included.
std::string bytesOf(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

std::string fileBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return bytesOf(block);
}

// An extensible WAV header's sub-format the reader does not decode: the tag,
// then the tail of the PCM and float ones.
const std::string aLawSubFormat("\x06\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16);

struct WavFormatChunk
{
    int tag;
    int channels;
    int bits;
    int blockAlign; // 0: channels times bits / 8
    // An empty subFormat writes the plain 16-byte chunk. Otherwise it must be 16 bytes, the size
    // that the chunk length of 40 counts.
    std::string subFormat = {};
};

Bytes& wavFormatChunk(Bytes& b, const WavFormatChunk& f)
{
    // A non-zero blockAlign describes samples in wider slots; for example, 8 gives each of two
    // 24-bit channels four bytes.
    const auto align = f.blockAlign != 0 ? f.blockAlign : f.channels * f.bits / 8;
    b.id("fmt ").le32(f.subFormat.empty() ? 16 : 40).le16(f.tag).le16(f.channels).le32(48000);
    b.le32(48000u * static_cast<juce::uint32>(align)).le16(align).le16(f.bits);
    if (!f.subFormat.empty())
        b.le16(22).le16(f.bits).le32(0).raw(f.subFormat);
    return b;
}

// Several format chunks may be written one after another, followed by the data chunk with no pad
// byte.
juce::MemoryBlock wavOf(const std::vector<WavFormatChunk>& formats, const std::string& data)
{
    Bytes b;
    b.id("RIFF").le32(0xfffffff0u).id("WAVE");
    for (const auto& f : formats)
        wavFormatChunk(b, f);
    b.id("data").le32(static_cast<juce::uint32>(data.size())).raw(data);
    return b.done();
}

// An AIFF-C file of one channel whose common chunk names its compression type;
// an empty type makes plain AIFF's shorter chunk.
Bytes& aifcCommon(Bytes& b, const char* compression, int bits)
{
    const std::string type(compression);
    // The length 24 is 18 plus the four-character type plus an empty two-byte name, so the type
    // must be four characters or empty.
    b.id("COMM").be32(type.empty() ? 18 : 24).be16(1).be32(16).be16(bits);
    b.raw(std::string("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10));
    if (!type.empty())
        b.raw(type).zeros(2); // an empty name, padded to even
    return b;
}

juce::MemoryBlock aifcOf(const std::vector<std::pair<const char*, int>>& commons)
{
    Bytes body;
    // The form type is AIFC, with a four-byte FVER chunk ahead of the common chunks.
    body.id("AIFC").id("FVER").be32(4).be32(0xa2805140u);
    for (const auto& [compression, bits] : commons)
        aifcCommon(body, compression, bits);
    // The 128 sample bytes are 16 frames of one channel even at 64 bits, the largest size the
    // cases use.
    body.id("SSND").be32(8 + 16 * 8).be32(0).be32(0).zeros(16 * 8);
    const auto inner = body.done();

    Bytes b;
    b.id("FORM").be32(static_cast<juce::uint32>(inner.getSize())).raw(bytesOf(inner));
    return b.done();
}

// Where a FLAC stream's first audio frame starts, after its metadata blocks.
size_t firstFlacFrame(const std::string& flac)
{
    // The walk starts past the four-byte "fLaC" id. Each block header is a flag-and-type byte and
    // a 24-bit big-endian length, so each step adds 4 + length and stops after the block whose top
    // bit marks it last. The input must be a FLAC stream whose metadata ends in such a block.
    size_t at = 4;
    for (;;)
    {
        const auto header = reinterpret_cast<const juce::uint8*>(flac.data() + at);
        at += 4 + ((size_t(header[1]) << 16) | (size_t(header[2]) << 8) | header[3]);
        if ((header[0] & 0x80) != 0)
            return at;
    }
}

struct EncodingCase
{
    const char* what;
    const char* name;
    juce::MemoryBlock bytes;
    bool admitted;
};

// Every case must have gate and reader agree with admitted, and a refused file must carry the
// given refusal message for its format rather than the generic one.
void expectOnlyWalkedEncodingsPass(const std::vector<EncodingCase>& cases, const juce::String& refusal)
{
    test::IrTestFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = folder.file(c.name);
        ASSERT_TRUE(test::writeRawTestFile(file, c.bytes));

        const auto admission = admitIrFile(file, 1 << 20);
        EXPECT_EQ(admission.admitted, c.admitted);
        juce::String error;
        const auto audio = readIrFile(file, error);
        EXPECT_EQ(audio.has_value(), c.admitted) << error;
        if (!c.admitted)
        {
            EXPECT_EQ(error, refusal);
        }
    }
}
} // namespace

// The framework's WAV reader hands the Ogg Vorbis tags to libvorbis, decodes
// an unknown sub-format or sample size as whatever it knows, and ignores the
// block alignment: only what it decodes as the gate has read it may pass.
TEST(IrFileGate, aWavFilePassesOnlyAsIntegerPcmOrFloat)
{
    test::IrTestFolder source;
    const auto ogg = source.file("ir.ogg");
    ASSERT_TRUE(test::writeTestAudioFile(ogg, test::makeDecayingNoise(2, 48000, 48000.0, 0.3), 48000.0, 16));
    // The bytes of the encoded Ogg file become the data of the WAV files tagged as Vorbis.
    const auto vorbis = fileBytes(ogg);
    // The 96 zero bytes are 24 frames of 16-bit stereo.
    const std::string silence(96, '\0');

    std::vector<EncodingCase> cases;
    const auto add = [&](const char* what, std::vector<WavFormatChunk> formats, bool admitted,
                         const std::string& data) {
        cases.push_back({what, "ir.wav", wavOf(formats, data), admitted});
    };

    add("16-bit integer PCM", {{1, 2, 16, 0}}, true, silence);
    add("24-bit integer PCM", {{1, 2, 24, 0}}, true, silence);
    add("32-bit float", {{3, 2, 32, 0}}, true, silence);
    add("extensible, 24-bit PCM", {{0xfffe, 2, 24, 0, test::wavPcmSubFormat}}, true, silence);
    add("extensible, 32-bit float", {{0xfffe, 2, 32, 0, test::wavFloatSubFormat}}, true, silence);
    add("extensible, ambisonic B-format PCM, 16 bits", {{0xfffe, 2, 16, 0, test::wavAmbisonicPcmSubFormat}},
        true, silence);
    add("extensible, ambisonic B-format PCM, 24 bits", {{0xfffe, 2, 24, 0, test::wavAmbisonicPcmSubFormat}},
        true, silence);

    // Both Vorbis tags wrap real Vorbis bytes and are still refused.
    add("Ogg Vorbis (mode 1) holding a Vorbis stream", {{0x674f, 2, 16, 0}}, false, vorbis);
    add("Ogg Vorbis (mode 3 plus) holding a Vorbis stream", {{0x6771, 2, 16, 0}}, false, vorbis);
    // ADPCM is given four bits with 2048-byte blocks.
    add("ADPCM", {{0x0002, 2, 4, 2048}}, false, silence);
    add("a-law", {{0x0006, 2, 8, 0}}, false, silence);
    add("mu-law", {{0x0007, 2, 8, 0}}, false, silence);
    add("MPEG layer 3", {{0x0055, 2, 0, 1}}, false, silence);
    add("extensible, a-law", {{0xfffe, 2, 8, 0, aLawSubFormat}}, false, silence);
    add("extensible, ambisonic B-format float", {{0xfffe, 2, 32, 0, test::wavAmbisonicFloatSubFormat}}, false,
        silence);
    // An alignment of 8 gives each of the two 24-bit channels a four-byte slot.
    add("extensible, ambisonic B-format PCM, 24-bit samples in 32-bit blocks",
        {{0xfffe, 2, 24, 8, test::wavAmbisonicPcmSubFormat}}, false, silence);
    // Two format chunks that disagree cause a refusal.
    add("an ambisonic B-format PCM format chunk, then a float one",
        {{0xfffe, 2, 32, 0, test::wavAmbisonicPcmSubFormat}, {3, 2, 32, 0}}, false, silence);
    add("16-bit float", {{3, 2, 16, 0}}, false, silence);
    add("64-bit float", {{3, 2, 64, 0}}, false, silence);
    // An alignment of 4 gives each channel two bytes holding 12 valid bits.
    add("12-bit integer PCM", {{1, 2, 12, 4}}, false, silence);
    add("24-bit samples in 32-bit blocks", {{1, 2, 24, 8}}, false, silence);
    add("a float format chunk, then a 16-bit PCM one", {{3, 2, 32, 0}, {1, 2, 16, 0}}, false, silence);

    // The extensible header without its sub-format.
    Bytes shortExtensible;
    shortExtensible.id("RIFF").le32(0xfffffff0u).id("WAVE");
    // A length of 18 with an extension size of 0 gives the extensible tag with no speaker mask and
    // no sub-format.
    shortExtensible.id("fmt ").le32(18).le16(0xfffe).le16(2).le32(48000);
    shortExtensible.le32(192000).le16(4).le16(16).le16(0);
    shortExtensible.id("data").le32(64).zeros(64);
    cases.push_back({"extensible without its sub-format", "short.wav", shortExtensible.done(), false});

    expectOnlyWalkedEncodingsPass(cases, "IR file uses an unsupported WAV encoding");
}

// The AIFF reader refuses most AIFF-C compression types itself, but decodes a
// float type of any size as integers, any other sample size as nothing, and
// keeps the float flag of one common chunk when a second one follows.
TEST(IrFileGate, anAiffFilePassesOnlyAsIntegerPcmOrFloat)
{
    std::vector<EncodingCase> cases;
    // Each pair is the compression type and sample size of one common chunk, and several pairs
    // make several common chunks in order.
    const auto add = [&](const char* what, std::vector<std::pair<const char*, int>> commons, bool admitted) {
        cases.push_back({what, "ir.aif", aifcOf(commons), admitted});
    };

    add("plain AIFF, 16 bits", {{"", 16}}, true);
    add("AIFF-C uncompressed, 24 bits", {{"NONE", 24}}, true);
    add("AIFF-C 'twos', 8 bits", {{"twos", 8}}, true);
    add("AIFF-C little-endian, 16 bits", {{"sowt", 16}}, true);
    add("AIFF-C 32-bit float", {{"fl32", 32}}, true);
    add("AIFF-C 32-bit float, upper case", {{"FL32", 32}}, true);

    add("plain AIFF, 12 bits", {{"", 12}}, false);
    // A type naming 32-bit float with a size of 16 must be refused.
    add("AIFF-C 'fl32' of 16 bits", {{"fl32", 16}}, false);
    add("AIFF-C 64-bit float", {{"fl64", 64}}, false);
    add("AIFF-C mu-law", {{"ulaw", 16}}, false);
    add("AIFF-C a-law", {{"alaw", 16}}, false);
    add("AIFF-C IMA ADPCM", {{"ima4", 16}}, false);
    add("a float common chunk, then an integer one", {{"fl32", 32}, {"NONE", 32}}, false);

    expectOnlyWalkedEncodingsPass(cases, "IR file uses an unsupported AIFF encoding");
}

// The FLAC decoder hands over frames of other channels and bits than its stream
// header's; the framework's reader decodes them by the header's.
TEST(IrFileGate, aFlacFilePassesOnlyWhenEveryFrameIsAsItsStreamHeaderSays)
{
    test::IrTestFolder source;
    // Each encoding writes 9600 frames of noise at 48 kHz and returns the bytes of the file.
    const auto encode = [&](const char* name, int channels, int bits)
    {
        const auto file = source.file(name);
        EXPECT_TRUE(test::writeTestAudioFile(file, test::makeDecayingNoise(channels, 9600, 48000.0, 0.1),
                                             48000.0, bits));
        return fileBytes(file);
    };
    const auto stereo16 = encode("stereo16.flac", 2, 16);
    const auto stereo24 = encode("stereo24.flac", 2, 24);
    const auto mono16 = encode("mono16.flac", 1, 16);
    // Takes the metadata from header and every byte from the first frame on from frames, so
    // splicing a file with itself gives back its own bytes.
    const auto spliced = [](const std::string& header, const std::string& frames)
    {
        juce::MemoryBlock block;
        block.append(header.data(), firstFlacFrame(header));
        block.append(frames.data() + firstFlacFrame(frames), frames.size() - firstFlacFrame(frames));
        return block;
    };

    // Each spliced case is written as ir.flac in one folder, and refusals must carry the FLAC
    // message.
    expectOnlyWalkedEncodingsPass(
        {
            {"as written", "ir.flac", spliced(stereo16, stereo16), true},
            {"24-bit frames under a 16-bit header", "ir.flac", spliced(stereo16, stereo24), false},
            {"16-bit frames under a 24-bit header", "ir.flac", spliced(stereo24, stereo16), false},
            {"mono frames under a stereo header", "ir.flac", spliced(stereo16, mono16), false},
            {"stereo frames under a mono header", "ir.flac", spliced(mono16, stereo16), false},
        },
        "IR file uses an unsupported FLAC encoding");
}
