#include "plugin/StateChunkReader.h"

#include "records/OutsideText.h"

namespace tarnwhistle
{

namespace
{
// The framework's binary XML header: its magic number, then the text length.
constexpr juce::uint32 xmlChunkMagic = 0x21324356;
constexpr int headerBytes = 8;

struct ChunkText
{
    const char* text = nullptr;
    std::size_t numBytes = 0;
};

juce::Result locateText(const void* data, int sizeInBytes, ChunkText& found)
{
    // The framework's XML reader slows down steeply on huge attributes, so an
    // oversized chunk would stall the host's thread for minutes.
    if (data == nullptr || sizeInBytes <= headerBytes)
        return juce::Result::fail("State chunk is empty");
    if (sizeInBytes > maxStateChunkBytes)
        return juce::Result::fail("State chunk is too large");
    if (juce::ByteOrder::littleEndianInt(data) != xmlChunkMagic)
        return juce::Result::fail("State chunk is not ours");

    const auto declared =
        static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (declared <= 0)
        return juce::Result::fail("State chunk is empty");

    found.text = static_cast<const char*>(data) + headerBytes;
    found.numBytes = static_cast<std::size_t>(juce::jmin(sizeInBytes - headerBytes, declared));
    return juce::Result::ok();
}
} // namespace

juce::Result checkStateChunk(const void* data, int sizeInBytes)
{
    ChunkText chunk;
    if (const auto located = locateText(data, sizeInBytes, chunk); located.failed())
        return located;
    return checkOutsideText(chunk.text, chunk.numBytes, OutsideTextKind::xml,
                            static_cast<std::size_t>(maxStateChunkBytes));
}

std::unique_ptr<juce::XmlElement> readStateChunkXml(const void* data, int sizeInBytes)
{
    ChunkText chunk;
    if (locateText(data, sizeInBytes, chunk).failed())
        return {};
    return parseOutsideXml(chunk.text, chunk.numBytes, static_cast<std::size_t>(maxStateChunkBytes));
}

} // namespace tarnwhistle
