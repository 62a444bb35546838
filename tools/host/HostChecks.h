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

} // namespace tarnwhistle::host
