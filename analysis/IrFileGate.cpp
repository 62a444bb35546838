#include "analysis/IrFileGate.h"

#include "records/OutsideText.h"
#include "records/RegularFile.h"

#include <FLAC/stream_decoder.h>

#include <cstring>
#include <initializer_list>

namespace tarnwhistle
{

namespace
{
int chunkId(const char* name) noexcept
{
    return static_cast<int>(juce::ByteOrder::littleEndianInt(name));
}

bool isOneOf(int id, std::initializer_list<const char*> names) noexcept
{
    for (const auto* name : names)
        if (id == chunkId(name))
            return true;
    return false;
}

// An XML chunk the reader hands to the framework's XML parser. The reader takes
// a UTF-16 byte-order mark as UTF-16 text; we write and expect UTF-8 only.
bool isSoundXmlChunk(juce::InputStream& in, juce::int64 length)
{
    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock(bytes, static_cast<ssize_t>(length)) != static_cast<size_t>(length))
        return false;

    auto* text = static_cast<const char*>(bytes.getData());
    auto size = bytes.getSize();
    if (size >= 2 && ((text[0] == '\xff' && text[1] == '\xfe') || (text[0] == '\xfe' && text[1] == '\xff')))
        return false;
    if (size >= 3 && std::memcmp(text, "\xef\xbb\xbf", 3) == 0)
        text += 3, size -= 3;
    return size == 0 || checkOutsideText(text, size, OutsideTextKind::xml,
                                         static_cast<std::size_t>(maxIrMetadataChunkBytes))
                            .wasOk();
}

// What a file's metadata chunks may still hold, in bytes and in entries.
struct MetadataBudget
{
    juce::int64 bytes = maxIrMetadataChunkBytes;
    juce::int64 entries = maxIrMetadataEntries;

    bool spendBytes(juce::int64 length)
    {
        bytes -= length;
        return bytes >= 0;
    }

    bool spendEntries(juce::int64 count)
    {
        entries -= count;
        return entries >= 0;
    }
};

// The reader reads every label and note of an associated-data list at its
// claimed length, seeking back to the next sub-chunk each time: a short or
// overlong sub-chunk makes it read the rest of the file again and again.
bool isSoundAssociatedDataList(juce::InputStream& in, juce::int64 listEnd, MetadataBudget& budget)
{
    while (in.getPosition() < listEnd)
    {
        if (!budget.spendEntries(1))
            return false;
        if (listEnd - in.getPosition() < 8)
            return false;
        const auto type = in.readInt();
        const auto length = static_cast<juce::int64>(static_cast<juce::uint32>(in.readInt()));
        const auto end = in.getPosition() + length + (length & 1);

        if ((isOneOf(type, {"labl", "note"}) && length < 4) || (type == chunkId("ltxt") && length < 20) ||
            in.getPosition() + length > listEnd)
            return false;

        in.setPosition(end);
    }
    return true;
}

// Counted entries of an AIFF marker or comment chunk, each with its text, must
// fit in the chunk: the reader builds every entry the count claims.
bool countedEntriesFit(juce::InputStream& in, juce::int64 length, bool comments, MetadataBudget& budget)
{
    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock(bytes, static_cast<ssize_t>(length)) != static_cast<size_t>(length) ||
        length < 2)
        return false;

    const auto* data = static_cast<const juce::uint8*>(bytes.getData());
    const auto count = static_cast<int>(juce::ByteOrder::bigEndianShort(data));
    if (!budget.spendEntries(count))
        return false;
    juce::int64 at = 2;
    for (int i = 0; i < count; ++i)
    {
        if (comments)
        {
            // timestamp, marker id, text length, then text padded to even
            if (at + 8 > length)
                return false;
            const auto textLength = static_cast<juce::int64>(juce::ByteOrder::bigEndianShort(data + at + 6));
            at += 8 + textLength + (textLength & 1);
        }
        else
        {
            // id, position, then a Pascal string padded to even with its count byte
            if (at + 7 > length)
                return false;
            const auto textLength = static_cast<juce::int64>(data[at + 6]);
            at += 7 + textLength + ((textLength & 1) == 0 ? 1 : 0);
        }
        if (at > length)
            return false;
    }
    return true;
}

// A little-endian count at the given offset of the chunk that starts here.
juce::int64 countAt(juce::InputStream& in, juce::int64 offset)
{
    in.skipNextBytes(offset);
    return static_cast<juce::int64>(static_cast<juce::uint32>(in.readInt()));
}

IrFileAdmission refused()
{
    return {};
}

IrFileAdmission unsupportedEncoding(const char* format)
{
    IrFileAdmission admission;
    admission.refusal = juce::String("IR file uses an unsupported ") + format + " encoding";
    return admission;
}

// The sample sizes the readers' copy routines know; any other is left unread.
bool isWholeBytesPerSample(int bits) noexcept
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The speaker positions of a WAV channel mask that the framework reads, from
// front left to top back right.
constexpr juce::uint32 knownSpeakerMask = 0x3ffff;
constexpr unsigned short maxUnnamedChannels = 128;

enum class WavFormat
{
    walked,
    unsupported,
    refused
};

// The extensible sub-formats the WAV reader decodes, as their GUIDs are stored:
// integer PCM, IEEE float, and the ambisonic B-format PCM one, which some
// writers put in plain stereo files and the reader decodes exactly as integer
// PCM. Any other, the ambisonic float one among them, it leaves unread.
struct WavSubFormat
{
    juce::uint8 guid[16];
    bool isFloat;
};

constexpr WavSubFormat decodedWavSubFormats[] = {
    {{0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71}, false},
    {{0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71}, true},
    {{0x01, 0, 0, 0, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0, 0, 0}, false},
};

const WavSubFormat* findDecodedWavSubFormat(const juce::uint8 (&guid)[16]) noexcept
{
    for (const auto& subFormat : decodedWavSubFormats)
        if (std::memcmp(guid, subFormat.guid, sizeof(guid)) == 0)
            return &subFormat;
    return nullptr;
}

// The WAV reader decodes tags 1 (integer PCM) and 3 (IEEE float) itself, and
// an extensible header by its sub-format; other tags it either cannot read or
// hands to another decoder altogether (the Ogg Vorbis tags go to libvorbis).
// It ignores the block alignment and reads frames of channels times bits / 8
// bytes, and its copy routines know 8, 16, 24 and 32 bits, float only at 32.
// Once walked, frameBytes holds the bytes of one frame.
WavFormat walkWavFormat(juce::InputStream& in, juce::int64 length, juce::int64& frameBytes)
{
    const auto tag = static_cast<unsigned short>(in.readShort());
    const auto channels = static_cast<unsigned short>(in.readShort());
    in.skipNextBytes(8); // rate and byte rate
    const auto blockAlign = static_cast<unsigned short>(in.readShort());
    const auto bits = static_cast<unsigned short>(in.readShort());

    auto isFloat = tag == 3;
    if (tag == 0xfffe)
    {
        // Shorter, the reader cannot tell what it holds.
        if (length < 40)
            return WavFormat::unsupported;

        // The reader turns each bit of an extensible header's speaker mask
        // into a channel type; past the eighteen speakers it knows, and past
        // its numbered channels, the type it makes is no value of its own.
        // Channels the mask does not name become numbered channel types, of
        // which the framework has 128.
        if (channels > maxUnnamedChannels)
            return WavFormat::refused;
        in.skipNextBytes(4); // extension size and valid bits
        if ((static_cast<juce::uint32>(in.readInt()) & ~knownSpeakerMask) != 0)
            return WavFormat::refused;

        juce::uint8 guid[16] = {};
        if (in.read(guid, sizeof(guid)) != static_cast<int>(sizeof(guid)))
            return WavFormat::unsupported;
        const auto* subFormat = findDecodedWavSubFormat(guid);
        if (subFormat == nullptr)
            return WavFormat::unsupported;
        isFloat = subFormat->isFloat;
    }
    else if (tag != 1 && tag != 3)
    {
        return WavFormat::unsupported;
    }

    if (!(isFloat ? bits == 32 : isWholeBytesPerSample(bits)) || blockAlign != channels * bits / 8)
        return WavFormat::unsupported;
    frameBytes = blockAlign;
    return WavFormat::walked;
}

IrFileAdmission walkWav(juce::InputStream& in, juce::int64 fileSize)
{
    const auto container = in.readInt();
    const auto isRf64 = container == chunkId("RF64");
    if (!isRf64 && container != chunkId("RIFF"))
        return refused();

    auto end = static_cast<juce::uint64>(static_cast<juce::uint32>(in.readInt())) + 8;
    if (in.readInt() != chunkId("WAVE"))
        return refused();

    juce::int64 rf64DataLength = 0;
    if (isRf64)
    {
        if (in.readInt() != chunkId("ds64"))
            return refused();
        const auto length = static_cast<juce::int64>(static_cast<juce::uint32>(in.readInt()));
        if (length < 28 || length > maxIrMetadataChunkBytes || length > fileSize - in.getPosition())
            return refused();
        const auto chunkEnd = in.getPosition() + length + (length & 1);
        const auto riffLength = in.readInt64();
        rf64DataLength = in.readInt64();
        // Far past any real file, or negative; the reader adds both to a
        // position, where they would wrap.
        constexpr auto farPastAnyFile = juce::int64(1) << 48;
        if (riffLength < 0 || riffLength > farPastAnyFile || rf64DataLength < 0 ||
            rf64DataLength > farPastAnyFile)
            return refused();
        end = static_cast<juce::uint64>(riffLength) + 8;
        in.setPosition(chunkEnd);
    }

    IrFileAdmission admission;
    admission.sampleDataBytes = 0;
    MetadataBudget budget;
    int formatChunks = 0;
    juce::int64 frameBytes = 0;
    while (static_cast<juce::uint64>(in.getPosition()) < end && fileSize - in.getPosition() >= 8)
    {
        const auto type = in.readInt();
        const auto length = static_cast<juce::int64>(static_cast<juce::uint32>(in.readInt()));
        const auto start = in.getPosition();
        auto chunkEnd = start + length + (length & 1);
        const auto left = fileSize - start;

        if (type == chunkId("fmt "))
        {
            // The reader keeps the float flag of an earlier format chunk and
            // takes the rest from the later one: two describe no one encoding.
            if (++formatChunks > 1)
                return unsupportedEncoding("WAV");
            // The reader would read the fields past the chunk, and a chunk
            // past the file's end leaves no room for the samples it describes.
            if (length < 16 || length > left)
                return refused();
            const auto encoding = walkWavFormat(in, length, frameBytes);
            if (encoding != WavFormat::walked)
                return encoding == WavFormat::unsupported ? unsupportedEncoding("WAV") : refused();
        }
        else if (type == chunkId("data"))
        {
            auto dataLength = length;
            if (isRf64 && rf64DataLength > 0)
            {
                dataLength = rf64DataLength;
                chunkEnd = start + dataLength + (dataLength & 1);
            }
            else if (isRf64 && length == 0xffffffff)
            {
                // RF64 writes this size where ds64 holds the length; beside a
                // ds64 size of 0 no length is known, and whatever follows the
                // samples could not be told from them.
                return refused();
            }
            admission.sampleDataBytes = juce::jlimit(juce::int64(0), left, dataLength);
        }
        else if (isOneOf(type,
                         {"bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn"}))
        {
            // The reader copies these into memory at their claimed size.
            if (length > left || !budget.spendBytes(length))
                return refused();
            if (isOneOf(type, {"axml", "iXML"}) && !isSoundXmlChunk(in, length))
                return refused();
            if (type == chunkId("LIST") && length >= 4 && in.readInt() == chunkId("adtl") &&
                !isSoundAssociatedDataList(in, chunkEnd, budget))
                return refused();
            // The reader makes six values of each cue point and each loop that fits.
            if (type == chunkId("cue ") && length >= 4 &&
                !budget.spendEntries(juce::jmin(countAt(in, 0), (length - 4) / 24)))
                return refused();
            if (type == chunkId("smpl") && length >= 36 &&
                !budget.spendEntries(juce::jmin(countAt(in, 28), (length - 36) / 24)))
                return refused();
        }

        if (chunkEnd > fileSize)
            break;
        in.setPosition(chunkEnd);
    }

    // The format chunk may come after the samples, so only now is the frame
    // known. Without one whole frame present, or without a format chunk that
    // says what a frame is, the file holds no sound to read.
    if (frameBytes == 0 || admission.sampleDataBytes < frameBytes)
        return refused();
    admission.admitted = true;
    return admission;
}

// The AIFF reader decodes big-endian integer PCM (plain AIFF, and AIFF-C's
// 'NONE' and 'twos'), little-endian PCM ('sowt') and big-endian 32-bit float
// ('fl32', 'FL32'); it reads the compression type whenever the chunk is longer
// than plain AIFF's, and takes frames of channels times bits / 8 bytes with
// copy routines that know 8, 16, 24 and 32 bits, float only at 32.
// Once walked, frameBytes holds the bytes of one frame and frames the count of
// them, which the reader takes as unsigned.
bool isWalkedAiffEncoding(juce::InputStream& in, juce::int64 length, juce::int64& frameBytes,
                          juce::int64& frames)
{
    const auto channels = static_cast<unsigned short>(in.readShortBigEndian());
    frames = static_cast<juce::int64>(static_cast<juce::uint32>(in.readIntBigEndian()));
    const auto bits = static_cast<unsigned short>(in.readShortBigEndian());
    in.skipNextBytes(10); // rate

    auto isFloat = false;
    if (length > 18)
    {
        const auto compression = in.readInt();
        isFloat = isOneOf(compression, {"fl32", "FL32"});
        if (!isFloat && !isOneOf(compression, {"NONE", "twos", "sowt"}))
            return false;
    }
    if (!(isFloat ? bits == 32 : isWholeBytesPerSample(bits)))
        return false;
    frameBytes = static_cast<juce::int64>(channels) * bits / 8;
    return true;
}

// The reader takes a FORM's length as a signed number.
constexpr juce::int64 largestFormEnd = 8 + juce::int64(0x7fffffff);

IrFileAdmission walkAiff(juce::InputStream& in, juce::int64 fileSize)
{
    MetadataBudget budget;
    if (in.readInt() != chunkId("FORM"))
        return refused();
    // The reader takes the form's length as a signed number: past 2 GiB it
    // would end before it began.
    const auto formLength = in.readIntBigEndian();
    if (formLength < 0)
        return refused();
    const auto end = 8 + static_cast<juce::int64>(formLength);
    const auto form = in.readInt();
    if (form != chunkId("AIFF") && form != chunkId("AIFC"))
        return refused();

    IrFileAdmission admission;
    admission.sampleDataBytes = 0;
    int commonChunks = 0;
    bool hasSound = false;
    juce::int64 frameBytes = 0;
    juce::int64 frames = 0;
    // Where the samples of a sound chunk of no length start; negative for one
    // whose length is known.
    juce::int64 soundOfNoLengthStart = -1;
    while (in.getPosition() < end && fileSize - in.getPosition() >= 8)
    {
        const auto type = in.readInt();
        const auto length = static_cast<juce::int64>(static_cast<juce::uint32>(in.readIntBigEndian()));
        const auto start = in.getPosition();
        const auto chunkEnd = start + length;
        const auto left = fileSize - start;

        if (type == chunkId("COMM"))
        {
            // The reader keeps the float flag of an earlier common chunk and
            // takes the rest from the later one: two describe no one encoding.
            if (++commonChunks > 1)
                return unsupportedEncoding("AIFF");
            // The reader would read the fields past the chunk, and a chunk
            // past the file's end leaves no room for the samples it describes.
            if (length < 18 || length > left)
                return refused();
            if (!isWalkedAiffEncoding(in, length, frameBytes, frames))
                return unsupportedEncoding("AIFF");
        }
        else if (type == chunkId("SSND"))
        {
            hasSound = true;
            // The reader starts the samples a signed offset past the chunk's
            // two fields. Only an offset that leaves them inside the chunk and
            // the file bounds them by what the file holds; a negative one
            // would count the gigabytes before the file's start as present.
            if (length < 8 || left < 8)
                return refused();
            const auto offset = static_cast<juce::int64>(in.readIntBigEndian());
            const auto dataStart = start + 8 + offset;
            if (offset < 0 || offset > length - 8 || dataStart > fileSize)
                return refused();
            // No FORM the reader walks reaches past 2 GiB, so a sound chunk
            // claiming to gives no length at all (a writer that cannot seek
            // back leaves 0xFFFFFFFF there), not one the file's end cut short.
            // The reader then ends its walk here and reads as many frames as
            // the common chunk counts.
            const auto hasNoLength = chunkEnd > largestFormEnd;
            soundOfNoLengthStart = hasNoLength ? dataStart : -1;
            admission.sampleDataBytes =
                hasNoLength ? length - 8 - offset : juce::jmin(length - 8 - offset, fileSize - dataStart);
        }
        else if (isOneOf(type, {"MARK", "COMT", "INST", "NAME", "cate", "basc"}))
        {
            if (length > left || !budget.spendBytes(length))
                return refused();
            if (isOneOf(type, {"MARK", "COMT"}) &&
                !countedEntriesFit(in, length, type == chunkId("COMT"), budget))
                return refused();
            // The reader walks Apple's category chunk by fixed strides, reading
            // tags without checking what is left and text to the chunk's end;
            // it is never needed for an impulse response.
            if (type == chunkId("cate"))
                return refused();
        }

        // AIFF pads every chunk to an even position, as the reader does.
        const auto next = chunkEnd + (chunkEnd & 1);
        if (next > fileSize)
            break;
        in.setPosition(next);
    }

    // Without a sound chunk the reader reads from a start it never set. The
    // common chunk may come after the sound chunk, so only now is the frame
    // known; without one whole frame present the file holds no sound to read.
    if (!hasSound || frameBytes == 0)
        return refused();
    // Of a sound chunk of no length, only the count says where its samples
    // end. Where that is past the file's end, the bytes up to it could be
    // samples cut short or another chunk's (an offset past the samples points
    // there), and nothing tells which: all the frames counted must be there.
    if (soundOfNoLengthStart >= 0)
    {
        admission.sampleDataBytes = juce::jmin(admission.sampleDataBytes, frames * frameBytes);
        if (admission.sampleDataBytes > fileSize - soundOfNoLengthStart)
            return refused();
    }
    if (admission.sampleDataBytes < frameBytes)
        return refused();
    admission.admitted = true;
    return admission;
}

struct FlacCount
{
    juce::int64 frames = 0;
    juce::int64 limit = 0;
    bool hasStreamInfo = false;
    FLAC__StreamMetadata_StreamInfo streamInfo{};
    bool framesDifferFromStream = false;
};

// The reader takes the channels, bits and rate of the stream header (the
// last one the decoder hands over, as here) and decodes every frame by them,
// while the decoder hands over frames of any: a frame of more bits than the
// header's would be shifted out of range, one of fewer channels read from
// another channel's samples.
void keepFlacStreamInfo(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* context)
{
    auto& count = *static_cast<FlacCount*>(context);
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
    {
        count.hasStreamInfo = true;
        count.streamInfo = metadata->data.stream_info;
    }
}

FLAC__StreamDecoderWriteStatus countFlacFrames(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                               const FLAC__int32* const*, void* context)
{
    auto& count = *static_cast<FlacCount*>(context);
    if (count.hasStreamInfo && (frame->header.channels != count.streamInfo.channels ||
                                frame->header.bits_per_sample != count.streamInfo.bits_per_sample ||
                                frame->header.sample_rate != count.streamInfo.sample_rate))
    {
        count.framesDifferFromStream = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    count.frames += static_cast<juce::int64>(frame->header.blocksize);
    return count.frames >= count.limit ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT
                                       : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void ignoreFlacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

// The frames a FLAC file's audio really decodes to: its header may claim any
// length, and the reader pads a short stream with silence up to the claim.
IrFileAdmission countFlac(const juce::File& file, juce::int64 maxFramesToCount)
{
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return refused();

    FlacCount count;
    count.limit = juce::jmax(juce::int64(1), maxFramesToCount);

    IrFileAdmission admission;
    if (FLAC__stream_decoder_init_file(decoder, file.getFullPathName().toRawUTF8(), countFlacFrames,
                                       keepFlacStreamInfo, ignoreFlacError,
                                       &count) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        // Metadata blocks that run past the file's end, or a stream without
        // its header, leave nothing the reader could decode by.
        FLAC__stream_decoder_process_until_end_of_metadata(decoder);
        const auto state = FLAC__stream_decoder_get_state(decoder);
        if (!count.hasStreamInfo || state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC)
        {
            FLAC__stream_decoder_delete(decoder);
            return refused();
        }

        FLAC__stream_decoder_process_until_end_of_stream(decoder);
        if (count.framesDifferFromStream)
        {
            admission = unsupportedEncoding("FLAC");
        }
        else if (count.frames == 0)
        {
            // Whatever the stream header claims, no frame decodes to a sample.
            admission = refused();
        }
        else
        {
            admission.admitted = true;
            admission.decodedFrames = juce::jmin(count.frames, count.limit);
        }
    }

    FLAC__stream_decoder_delete(decoder);
    return admission;
}
} // namespace

IrFileAdmission admitIrFile(const juce::File& file, juce::int64 maxFramesToCount)
{
    if (!isRegularFile(file))
        return refused();

    try
    {
        const auto extension = file.getFileExtension().toLowerCase();
        if (extension == ".flac")
            return countFlac(file, maxFramesToCount);

        juce::FileInputStream stream(file);
        if (!stream.openedOk())
            return refused();
        // Each sub-chunk of a list is read field by field: buffered, not one
        // system call each.
        juce::BufferedInputStream in(stream, 1 << 16);

        if (extension == ".wav")
            return walkWav(in, in.getTotalLength());
        if (extension == ".aif" || extension == ".aiff")
            return walkAiff(in, in.getTotalLength());
    }
    catch (...)
    {
    }
    return refused();
}

} // namespace tarnwhistle
