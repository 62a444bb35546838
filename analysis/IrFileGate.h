#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** What the IR file gate found out about a file before the framework's reader
    opens it. */
struct IrFileAdmission
{
    bool admitted = false;

    /** The most frames the file's audio can really hold: for WAV and AIFF the
        bytes of sample data present in the file (to be divided by the frame
        size), for FLAC the frames its audio frames decode to (counted up to
        the cap given). Negative when not known. */
    juce::int64 sampleDataBytes = -1;
    juce::int64 decodedFrames = -1;
};

/** The most bytes of any metadata chunk that the framework's readers copy into
    memory (bext, smpl, inst, cue, iXML, axml, LIST, COMT, MARK, NAME, INST and
    the like); real files hold a few kilobytes. */
inline constexpr juce::int64 maxIrMetadataChunkBytes = 256 * 1024;

/** The gate in front of the framework's WAV, AIFF and FLAC readers, which trust
    what the headers claim. A file is admitted only when it is a regular file
    (never a FIFO, device or socket), its format (by extension) matches its
    contents, every chunk the reader would buffer fits in the bytes left and
    under the metadata cap, counted lists fit in their chunks, any XML chunk
    passes the outside-text gate, and the chunk walk keeps in step with the
    reader's (even padding for WAV and AIFF alike, RF64 sizes from ds64).
    maxFramesToCount bounds the work of counting FLAC frames. */
IrFileAdmission admitIrFile(const juce::File& file, juce::int64 maxFramesToCount);

} // namespace tarnwhistle
