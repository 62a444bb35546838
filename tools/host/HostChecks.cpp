/*
 * Runs the command-line host's checks on a VST3 bundle through the framework's VST3 hosting,
 * printing an ok or FAIL line per check and counting them in a Report. loadBundle creates one
 * instance, which the check functions then take in turn and change (layout, parameter values, play
 * configuration). checkStateRestorationFromRandomValues instead builds a fresh instance from the
 * bundle for each seed.
 */
#include "tools/host/HostChecks.h"

#include <cmath>
#include <iostream>
#include <vector>

namespace tarnwhistle::host
{

// The conditional picks which int counter to increment, since both branches name a member.
void Report::check(bool ok, const juce::String& what)
{
    std::cout << (ok ? "  ok    " : "  FAIL  ") << what << std::endl;
    ++(ok ? passed : failed);
}

void Report::info(const juce::String& what)
{
    std::cout << "        " << what << std::endl;
}

namespace
{
/** The types the module's factory offers, as a host's scan lists them. */
juce::OwnedArray<juce::PluginDescription> typesIn(const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle.getFullPathName());
    return found;
}

// Creates the instance at a fixed 48000 Hz and 512-sample blocks; on failure the pointer is null
// and error may hold the framework's message.
std::unique_ptr<juce::AudioPluginInstance> instantiate(const juce::PluginDescription& type,
                                                       juce::String& error)
{
    juce::VST3PluginFormat format;
    return format.createInstanceFromDescription(type, 48000.0, 512, error);
}
} // namespace

// Each step reports before it can stop: a missing directory or an empty type list returns null,
// while more than one type fails the count check but still goes on with the first.
std::unique_ptr<juce::AudioPluginInstance> loadBundle(const juce::File& bundle, Report& report)
{
    report.check(bundle.isDirectory(), "bundle exists: " + bundle.getFullPathName());
    if (!bundle.isDirectory())
        return {};

    const auto found = typesIn(bundle);
    report.check(found.size() == 1, "the module's factory offers one audio effect");
    if (found.isEmpty())
        return {};

    juce::String error;
    auto instance = instantiate(*found[0], error);
    report.check(instance != nullptr, "the audio component is created" + (error.isEmpty() ? "" : ": " + error));
    return instance;
}

// Prints the description first, and each check shows the value found beside the one expected.
void checkIdentity(juce::AudioPluginInstance& plugin, Report& report)
{
    const auto description = plugin.getPluginDescription();
    report.info("name " + description.name + ", vendor " + description.manufacturerName + ", version "
                + description.version + ", category " + description.category);
    report.check(description.name == "Tarnwhistle", "name is Tarnwhistle (" + description.name + ")");
    report.check(description.manufacturerName == "Velmor Audio",
                 "vendor is Velmor Audio (" + description.manufacturerName + ")");
    report.check(description.version == "1.0.1", "version is 1.0.1 (" + description.version + ")");
    report.check(description.category == "Fx|Fx|Reverb", "categories are Fx|Fx|Reverb (" + description.category + ")");
    report.check(!description.isInstrument, "it is an effect, not an instrument");
    report.check(!plugin.acceptsMidi() && !plugin.producesMidi(), "no MIDI in or out");
    report.check(plugin.hasEditor(), "it has an editor");
}

void checkParameters(juce::AudioPluginInstance& plugin, Report& report)
{
    static const char* const names[] = { "Distance", "Space Size", "Density", "Clarity", "Transient", "ER On",
                                         "ER Level", "Space Character", "Morph Target", "IR Morph", "Tail On",
                                         "Tail Level", "Predelay", "M/S Bias", "Width", "Mix", "Output" };

    const auto& params = plugin.getParameters();
    // A VST3 host may see an extra bypass parameter that the wrapper adds.
    int ours = 0;
    for (auto* p : params)
        if (p->getName(64) != "Bypass")
            ++ours;
    report.check(ours == 17, "seventeen parameters (" + juce::String(ours) + ")");

    // Lists every parameter, the bypass included, with '?' for an ID when the parameter is not a
    // hosted one.
    for (auto* p : params)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p);
        report.info(juce::String(p->getParameterIndex()).paddedLeft(' ', 2) + " "
                    + (hosted != nullptr ? hosted->getParameterID() : juce::String("?")).paddedRight(' ', 22)
                    + p->getName(64).paddedRight(' ', 17) + " default " + p->getText(p->getDefaultValue(), 32)
                    + ", range " + p->getText(0.0f, 32) + " .. " + p->getText(1.0f, 32));
    }

    // Names are compared by position over at most seventeen entries, so this passes only when any
    // wrapper bypass follows the plug-in's own parameters.
    for (int i = 0; i < juce::jmin(17, params.size()); ++i)
        report.check(params[i]->getName(64) == names[i],
                     "parameter " + juce::String(i + 1) + " is " + names[i] + " (" + params[i]->getName(64) + ")");

    if (params.size() >= 17)
    {
        report.check(params[7]->getCurrentValueAsText() == "Hall", "Space Character defaults to Hall");
        report.check(params[8]->getCurrentValueAsText() == "Plate", "Morph Target defaults to Plate");
    }
}

// Each case sets one input and one output bus: mono or stereo to stereo and mono to mono must be
// accepted, stereo to mono and 5.1 refused.
void checkBusLayouts(juce::AudioPluginInstance& plugin, Report& report)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
        const char* what;
    };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true, "stereo to stereo" },
        { Set::mono(), Set::stereo(), true, "mono to stereo" },
        { Set::mono(), Set::mono(), true, "mono to mono" },
        { Set::stereo(), Set::mono(), false, "stereo to mono" },
        { Set::create5point1(), Set::create5point1(), false, "5.1 to 5.1" },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        report.check(plugin.checkBusesLayoutSupported(layout) == c.supported,
                     juce::String(c.what) + (c.supported ? " is accepted" : " is refused"));
    }

    // Sets stereo in and out so the processing checks that follow run on that layout.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add(Set::stereo());
    stereo.outputBuses.add(Set::stereo());
    plugin.setBusesLayout(stereo);
}

void checkTail(juce::AudioPluginInstance& plugin, Report& report)
{
    const auto tail = plugin.getTailLengthSeconds();
    report.info("tail " + juce::String(tail, 3) + " s");
    report.check(std::isfinite(tail) && tail > 0.0 && tail < 60.0, "the tail length is positive and finite");
}

// Three rates by seven block sizes give 21 checks of about one second each: 44100 Hz in blocks of
// 2048 gives 21 blocks, the first 10 noise within ±0.25 and the rest silence. The generator is
// seeded once and shared, so the noise differs per run yet repeats across program runs.
void checkProcessing(juce::AudioPluginInstance& plugin, Report& report)
{
    juce::Random random(1234);
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] = { 32, 64, 128, 256, 512, 1024, 2048 };

    for (const auto rate : rates)
        for (const auto blockSize : blockSizes)
        {
            plugin.setPlayConfigDetails(2, 2, rate, blockSize);
            plugin.prepareToPlay(rate, blockSize);

            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            bool finite = true;
            double energy = 0.0;
            const int blocks = static_cast<int>(rate) / blockSize;

            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample(ch, i, b < blocks / 2 ? random.nextFloat() * 0.5f - 0.25f : 0.0f);

                plugin.processBlock(buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto s = buffer.getSample(ch, i);
                        // Once any sample is non-finite or reaches 64 in magnitude the run stays
                        // failed; energy sums squares over every block, so any non-zero output
                        // passes that half.
                        finite = finite && std::isfinite(s) && std::abs(s) < 64.0f;
                        energy += static_cast<double>(s) * s;
                    }
            }

            plugin.releaseResources();
            report.check(finite && energy > 0.0, "noise at " + juce::String(rate, 0) + " Hz in blocks of "
                                                     + juce::String(blockSize) + " gives finite, audible output");
        }
}

// Sets every parameter, saves, moves every parameter away, loads the state back and expects each
// value within 0.001 of what it held when saved.
void checkStateRoundTrip(juce::AudioPluginInstance& plugin, Report& report)
{
    auto& params = plugin.getParameters();
    juce::Random random(99);

    // Values on the parameters' own steps, so that what comes back is exactly what went in.
    std::vector<float> chosen;
    for (auto* p : params)
    {
        const auto steps = p->getNumSteps();
        // A discrete parameter with more than one step takes step k of steps - 1: with 5 steps, k
        // = 3 gives 0.75; any other takes a uniform value in 0..1.
        const auto value = p->isDiscrete() && steps > 1
                               ? static_cast<float>(random.nextInt(steps)) / static_cast<float>(steps - 1)
                               : random.nextFloat();
        p->setValueNotifyingHost(value);
        // Records what the parameter holds after setting, not the requested value, so any snapping
        // by the plug-in is part of the expectation.
        chosen.push_back(p->getValue());
    }

    juce::MemoryBlock saved;
    plugin.getStateInformation(saved);
    report.check(saved.getSize() > 0, "the state chunk is not empty");

    // Mirrors each value about 0.5 (0.2 becomes 0.8) so the restore has values to overwrite.
    for (auto* p : params)
        p->setValueNotifyingHost(1.0f - p->getValue());

    plugin.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));

    int wrong = 0;
    for (int i = 0; i < params.size(); ++i)
        // The plug-in keeps values on each parameter's step (at most 1/1200 of the range).
        if (std::abs(params[i]->getValue() - chosen[static_cast<std::size_t>(i)]) > 1.0e-3f)
        {
            report.info(params[i]->getName(64) + " came back as " + juce::String(params[i]->getValue()) + ", not "
                        + juce::String(chosen[static_cast<std::size_t>(i)]));
            ++wrong;
        }
    report.check(wrong == 0, "the state chunk restores every parameter");
}

// A fresh instance keeps the earlier checks' parameter changes out; the seed labels every line and
// drives the random values.
void checkStateRestorationFromRandomValues(const juce::File& bundle, int seed, Report& report)
{
    const auto prefix = "seed " + juce::String(seed) + ": ";
    const auto found = typesIn(bundle);
    juce::String error;
    const auto plugin = found.isEmpty() ? nullptr : instantiate(*found[0], error);
    if (plugin == nullptr)
    {
        report.check(false, prefix + "a fresh instance is created" + (error.isEmpty() ? "" : ": " + error));
        return;
    }

    std::vector<juce::AudioProcessorParameter*> params;
    for (auto* p : plugin->getParameters())
        if (p != plugin->getBypassParameter() && p->isAutomatable())
            params.push_back(p);

    juce::MemoryBlock original;
    plugin->getStateInformation(original);

    // Each parameter in turn is moved to a random value, off any step it may
    // have, and the state saved at the start is loaded straight after.
    juce::Random random(seed);
    int wrong = 0;
    for (auto* p : params)
    {
        const auto originalValue = p->getValue();
        p->setValue(random.nextFloat());
        // Restores after each single move, so each parameter is checked with all others already
        // back at their saved values.
        plugin->setStateInformation(original.getData(), static_cast<int>(original.getSize()));

        if (std::abs(p->getValue() - originalValue) > 0.1f)
        {
            report.info(prefix + p->getName(64) + " came back as " + juce::String(p->getValue()) + ", not " +
                        juce::String(originalValue));
            ++wrong;
        }
    }
    report.check(wrong == 0,
                 prefix + "every parameter set to a random value reads the restored state's value");

    juce::MemoryBlock after;
    plugin->getStateInformation(after);
    // Compares raw bytes, so any difference in the saved data fails even when every value reads
    // back the same.
    report.check(after == original, prefix + "the state saved afterwards is the state saved at the start");
}

} // namespace tarnwhistle::host
