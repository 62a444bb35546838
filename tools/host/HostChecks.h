#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwhistle::host
{

/** Collects pass/fail lines for one run of the command-line host. */
class Report
{
public:
    void check(bool ok, const juce::String& what);
    void info(const juce::String& what);
    int failures() const noexcept { return failed; }
    int passes() const noexcept { return passed; }

private:
    int failed = 0, passed = 0;
};

/** Loads the plug-in in the bundle the way a VST3 host does; null on failure. */
std::unique_ptr<juce::AudioPluginInstance> loadBundle(const juce::File& bundle, Report& report);

void checkIdentity(juce::AudioPluginInstance& plugin, Report& report);
void checkParameters(juce::AudioPluginInstance& plugin, Report& report);
void checkBusLayouts(juce::AudioPluginInstance& plugin, Report& report);
void checkTail(juce::AudioPluginInstance& plugin, Report& report);
void checkProcessing(juce::AudioPluginInstance& plugin, Report& report);
void checkStateRoundTrip(juce::AudioPluginInstance& plugin, Report& report);
/** What a validator's state-restoration test does, on a fresh instance: each
    automatable parameter but the bypass set to a random value from the seed,
    then the state saved at the start loaded again; each must read its saved
    value within 0.1, and the state saved at the end must be the same bytes. */
void checkStateRestorationFromRandomValues(const juce::File& bundle, int seed, Report& report);

} // namespace tarnwhistle::host
