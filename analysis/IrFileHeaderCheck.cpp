#include "analysis/IrFileHeaderCheck.h"

#include <initializer_list>

namespace tarnwhistle
{

namespace
{
// Enough for any real file; a crafted one cannot keep the walk going for long.
constexpr int maxChunksWalked = 4096;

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

} // namespace

bool hasImplausibleIrHeader(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;

    const auto container = in.readInt();
    const auto isWav = container == chunkId("RIFF") || container == chunkId("RF64");
    const auto isAiff = container == chunkId("FORM");
    if (!isWav && !isAiff)
        return false;

    in.skipNextBytes(4);
    const auto form = in.readInt();
    if (isWav ? form != chunkId("WAVE") : (form != chunkId("AIFF") && form != chunkId("AIFC")))
        return false;

    const auto total = in.getTotalLength();
    for (int chunk = 0; chunk < maxChunksWalked && !in.isExhausted(); ++chunk)
    {
        const auto id = in.readInt();
        const auto rawLength = isWav ? in.readInt() : in.readIntBigEndian();
        const auto length = static_cast<juce::int64>(static_cast<juce::uint32>(rawLength));
        const auto start = in.getPosition();

        // These chunks are allocated at their declared size before being read.
        const auto buffered =
            isWav ? isOneOf(id, {"bext", "smpl", "inst", "INST", "cue "}) : id == chunkId("INST");
        if (buffered && length > total)
            return true;

        // Past 64 bits the WAV reader takes its frame size from the byte rate, which
        // a crafted header can make larger than the reader's block buffer, so that
        // reading never advances.
        if (isWav && id == chunkId("fmt "))
        {
            in.skipNextBytes(14);
            if (static_cast<unsigned short>(in.readShort()) > 64)
                return true;
        }

        const auto next = start + length + (isWav ? (length & 1) : 0);
        if (next <= start || next > total)
            break;

        in.setPosition(next);
    }

    return false;
}

} // namespace tarnwhistle
