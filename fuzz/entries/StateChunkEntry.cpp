#include "fuzz/entries/FuzzEntries.h"

#include "plugin/SkelvaneAudioProcessor.h"
#include "plugin/StateChunkReader.h"

#include <juce_events/juce_events.h>

namespace tarnwhistle::fuzz
{

bool feedStateChunk(const std::uint8_t* data, std::size_t size)
{
    // One processor for every input, as a host keeps one instance across restores.
    // It lives until the process ends: destroying it among the framework's own
    // statics at exit would free its shutdown list twice.
    struct Host
    {
        juce::ScopedJuceInitialiser_GUI framework;
        SkelvaneAudioProcessor processor;
    };
    static auto& host = *new Host();
    auto& processor = host.processor;

    const auto bytes = static_cast<int>(juce::jmin(size, static_cast<std::size_t>(1 << 22)));
    processor.setStateInformation(data, bytes);

    // What a restore kept must save and restore again.
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    return readStateChunkXml(data, bytes) != nullptr;
}

} // namespace tarnwhistle::fuzz
