/*
 * Declares the plug-in's seventeen host parameters: fourteen continuous controls, two on/off
 * switches and two choices over the stock character names. Three small helpers wrap the
 * framework's parameter classes so that each declaration fits on one line, and each gives its
 * parameter an id of version 0. The parameters are gathered in a vector of owning pointers and
 * moved into the layout that the processor's parameter tree is built from, in the order they are
 * pushed here.
 */
#include "plugin/ParameterIds.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "plugin/SwitchParameter.h"
#include "voicing/StockCharacters.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// The step snaps values to a grid from min: the distance control below, 0 to 20 in steps of 0.01,
// has 2001 positions.
std::unique_ptr<juce::RangedAudioParameter> makeFloat(const char* id, const char* name, float min, float max,
                                                      float step, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{ id, 0 }, name,
                                                       juce::NormalisableRange<float>(min, max, step),
                                                       defaultValue);
}

std::unique_ptr<juce::RangedAudioParameter> makeBool(const char* id, const char* name, bool defaultValue)
{
    // Switches are made as SwitchParameter rather than the framework's own bool parameter, but
    // callers still receive them as ranged parameters like every other control.
    return std::make_unique<tarnwhistle::SwitchParameter>(juce::ParameterID{id, 0}, name, defaultValue);
}

std::unique_ptr<juce::RangedAudioParameter> makeChoice(const char* id, const char* name,
                                                       const juce::StringArray& choices, int defaultIndex)
{
    // The default is an index into choices, and the parameter's value is that index.
    return std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{ id, 0 }, name, choices, defaultIndex);
}
} // namespace

// Gives the layout that the constructor passes to the parameter tree; every host parameter is
// declared here and nowhere else.
juce::AudioProcessorValueTreeState::ParameterLayout SkelvaneAudioProcessor::createParameterLayout()
{
    namespace Id = tarnwhistle::ParameterIds;

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    // The vector holds exactly the seventeen parameters pushed below; reserving Id::count only
    // spares reallocation.
    list.reserve(Id::count);

    // Both character choices offer the same list and differ only in their defaults: index 1 for
    // the space and index 2 for the morph target.
    const auto characters = tarnwhistle::stockCharacterNames();

    list.push_back(makeFloat(Id::distance, "Distance", 0.0f, 20.0f, 0.01f, 2.5f));
    list.push_back(makeFloat(Id::spaceSize, "Space Size", 0.0f, 1.0f, 0.001f, 0.55f));
    list.push_back(makeFloat(Id::density, "Density", 0.0f, 1.0f, 0.001f, 0.6f));
    list.push_back(makeFloat(Id::clarity, "Clarity", -1.0f, 1.0f, 0.001f, 0.15f));
    list.push_back(makeFloat(Id::transient, "Transient", -1.0f, 1.0f, 0.001f, 0.1f));
    list.push_back(makeBool(Id::earlyEnabled, "ER On", true));
    list.push_back(makeFloat(Id::earlyLevel, "ER Level", 0.0f, 1.0f, 0.001f, 0.72f));
    list.push_back(makeChoice(Id::spaceCharacter, "Space Character", characters, 1));
    list.push_back(makeChoice(Id::morphTargetCharacter, "Morph Target", characters, 2));
    list.push_back(makeFloat(Id::morph, "IR Morph", 0.0f, 1.0f, 0.001f, 0.25f));
    list.push_back(makeBool(Id::lateEnabled, "Tail On", true));
    list.push_back(makeFloat(Id::lateLevel, "Tail Level", 0.0f, 1.0f, 0.001f, 0.76f));
    list.push_back(makeFloat(Id::predelayMs, "Predelay", 0.0f, 120.0f, 0.1f, 22.0f));
    list.push_back(makeFloat(Id::msBalance, "M/S Bias", -1.0f, 1.0f, 0.001f, 0.0f));
    list.push_back(makeFloat(Id::width, "Width", 0.0f, 1.0f, 0.001f, 0.7f));
    list.push_back(makeFloat(Id::mix, "Mix", 0.0f, 1.0f, 0.001f, 0.52f));
    list.push_back(makeFloat(Id::output, "Output", -18.0f, 18.0f, 0.01f, 0.0f));

    // The pointers own their parameters and cannot be copied, so they are moved into the layout,
    // which leaves the vector holding nulls.
    return Layout(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
}
