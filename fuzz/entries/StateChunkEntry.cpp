#include "fuzz/entries/FuzzEntries.h"
#include "fuzz/entries/ProcessorFuzzHost.h"

#include "plugin/StateChunkReader.h"

namespace tarnwhistle::fuzz
{

bool feedStateChunk(const std::uint8_t* data, std::size_t size)
{
    // One processor for every input, as a host keeps one instance across restores.
    startFrameworkOnce();
    static auto& processor = *new SkelvaneAudioProcessor();

    const auto bytes = static_cast<int>(juce::jmin(size, static_cast<std::size_t>(1 << 22)));
    processor.setStateInformation(data, bytes);

    // What a restore kept must save and restore again.
    stateMustRestore(processor);
    return readStateChunkXml(data, bytes) != nullptr;
}

} // namespace tarnwhistle::fuzz
