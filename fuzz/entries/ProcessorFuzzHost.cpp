#include "fuzz/entries/ProcessorFuzzHost.h"

#include "plugin/StateChunkReader.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace tarnwhistle::fuzz
{

void startFrameworkOnce()
{
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static_cast<void>(framework);
}

void stateMustRestore(SkelvaneAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    if (readStateChunkXml(saved.getData(), static_cast<int>(saved.getSize())) == nullptr)
        std::abort();
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
}

} // namespace tarnwhistle::fuzz
