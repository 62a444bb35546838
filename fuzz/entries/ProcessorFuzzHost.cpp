#include "fuzz/entries/ProcessorFuzzHost.h"

#include "plugin/StateChunkReader.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tarnwhistle::fuzz
{

namespace
{
// Held in a variable of the whole program, so that the leak checker counts it
// as reachable rather than lost.
juce::ScopedJuceInitialiser_GUI* framework = nullptr;

std::vector<float> parameterValues(SkelvaneAudioProcessor& processor)
{
    std::vector<float> values;
    for (const auto* id : ParameterIds::inLayoutOrder)
        values.push_back(processor.parameters.getRawParameterValue(id)->load());
    return values;
}

/** Ends the run the way libFuzzer and the replay both catch, saying why. */
[[noreturn]] void broken(const juce::String& why)
{
    std::fprintf(stderr, "round trip broken: %s\n", why.toRawUTF8());
    std::abort();
}

/** Ends the run when a parameter's value differs, naming the first that does. */
void mustSoundTheSame(const std::vector<float>& before, const std::vector<float>& after, const char* what)
{
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i])
            broken(juce::String(what) + " moved " + ParameterIds::inLayoutOrder[i] + " from " +
                   juce::String(before[i], 9) + " to " + juce::String(after[i], 9));
}

void mustBeOurs(const juce::MemoryBlock& chunk, const char* what)
{
    const auto size = static_cast<int>(chunk.getSize());
    if (const auto verdict = checkStateChunk(chunk.getData(), size); verdict.failed())
        broken(juce::String(what) + " is refused: " + verdict.getErrorMessage());
    const auto xml = readStateChunkXml(chunk.getData(), size);
    if (xml == nullptr || !xml->hasTagName("PARAMETERS"))
        broken(juce::String(what) + " is not a state of ours");
}
} // namespace

void startFrameworkOnce()
{
    if (framework == nullptr)
        framework = new juce::ScopedJuceInitialiser_GUI();
}

void stateMustRestore(SkelvaneAudioProcessor& processor)
{
    const auto sound = parameterValues(processor);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    mustBeOurs(saved, "the state the processor wrote");

    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    mustSoundTheSame(sound, parameterValues(processor), "restoring the state the processor wrote");

    // What the restore made of it is written in a form that is taken back too.
    juce::MemoryBlock again;
    processor.getStateInformation(again);
    mustBeOurs(again, "the state written after the restore");
}

void sceneMustRestore(SkelvaneAudioProcessor& processor)
{
    const auto sound = parameterValues(processor);
    // A save may fail (a full disk, a link name too long for a store file);
    // then nothing was written and there is nothing to load.
    if (processor.saveScene("Round Trip").failed())
        return;

    const auto sceneId = processor.getActiveSceneId();
    bool listed = false;
    for (const auto& scene : processor.getScenes())
        listed = listed || scene.sceneId == sceneId;
    if (!listed)
        broken("a scene the processor saved is not listed");
    if (const auto loaded = processor.loadScene(sceneId); loaded.failed())
        broken("a scene the processor saved does not load: " + loaded.getErrorMessage());
    mustSoundTheSame(sound, parameterValues(processor), "loading a scene the processor saved");
    processor.deleteScene(sceneId);
}

} // namespace tarnwhistle::fuzz
