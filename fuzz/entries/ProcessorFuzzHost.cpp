#include "fuzz/entries/ProcessorFuzzHost.h"

#include "plugin/StateChunkReader.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace tarnwhistle::fuzz
{

namespace
{
// Held in a variable of the whole program, so that the leak checker counts it
// as reachable rather than lost.
juce::ScopedJuceInitialiser_GUI* framework = nullptr;
} // namespace

void startFrameworkOnce()
{
    if (framework == nullptr)
        framework = new juce::ScopedJuceInitialiser_GUI();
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
