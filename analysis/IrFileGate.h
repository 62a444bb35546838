#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** What the IR file gate found out about a file before the framework's reader
    opens it. */
struct IrFileAdmission
{
    bool admitted = false;

    /** Set when the file was refused for the encoding its audio is stored in
        ("IR file uses an unsupported WAV encoding", and the same for AIFF and
        FLAC): the user can do something about that. Empty for any other
        refusal, of which there is nothing more useful to say than that the
        file could not be opened. */
    juce::String refusal;

    /** The most frames the file's audio can really hold: for WAV and AIFF the
        bytes of sample data present in the file (to be divided by the frame
        size), for FLAC the frames its audio frames decode to (counted up to
        the cap given). Negative when not known. */
    juce::int64 sampleDataBytes = -1;
    juce::int64 decodedFrames = -1;
};

/** The most bytes of the metadata chunks that the framework's readers copy into
    memory and parse (bext, smpl, inst, cue, iXML, axml, LIST, COMT, MARK, NAME,
    INST and the like), all of one file's together; real files hold a few
    kilobytes. Each byte of them costs the readers far more than a byte of
    audio. */
inline constexpr juce::int64 maxIrMetadataChunkBytes = 64 * 1024;

/** The most cue points, loops, labels, notes, regions, markers and comments
    one file may hold, all together. The readers make several named values of
    each, at a cost of microseconds apiece, where a second of audio costs less
    than a millisecond; an impulse response holds a handful, if any. */
inline constexpr int maxIrMetadataEntries = 128;

/** The gate in front of the framework's WAV, AIFF and FLAC readers, which trust
    what the headers claim. A file is admitted only when it is a regular file
    (never a FIFO, device or socket), its format (by extension) matches its
    contents, every chunk the reader would buffer fits in the bytes left and
    under the metadata caps, counted lists fit in their chunks, any XML chunk
    passes the outside-text gate, the format, common and ds64 chunks, the
    samples' offset and FLAC metadata lie inside their chunks and the file
    (only the samples may be cut short by its end), the samples present hold
    at least one whole frame (for FLAC: its frames decode to at least one),
    and the chunk walk keeps in step with the reader's (even padding for WAV
    and AIFF alike, RF64 sizes from ds64 unless it gives 0; beside a ds64
    size of 0, a data chunk size of 0xFFFFFFFF leaves the length unknown and
    the file is refused; an AIFF sound chunk size past 2 GiB, such as
    0xFFFFFFFF, leaves the common chunk's count as the only length, and the
    file is refused unless all the frames it counts are there).
    Only the encodings the readers decode as this gate has read them pass:
    integer PCM of 8, 16, 24 or 32 bits and 32-bit float, in one format chunk
    (WAV tags 1 and 3, or an extensible header naming integer PCM, float or
    ambisonic B-format PCM; AIFF uncompressed, 'sowt' or 'fl32'), and FLAC
    whose every frame has the channels, bits and rate of its stream header.
    maxFramesToCount bounds the work of counting FLAC frames. */
IrFileAdmission admitIrFile(const juce::File& file, juce::int64 maxFramesToCount);

} // namespace tarnwhistle
