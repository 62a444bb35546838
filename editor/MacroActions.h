#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwhistle
{

/** One step of a macro: a parameter nudged by a delta in its own units and
    clamped to its whole range, or (for a switch) set on. */
struct MacroStep
{
    const char* parameterId;
    float delta;
    float low, high;
    bool switchOn;
};

/** The steps of macro index (0 to 4) in the order they run; empty for any other index. */
juce::Array<MacroStep> macroSteps(int index);

/** Runs the steps of macro index on the parameter tree, one host gesture per
    step, each step reading what the previous ones left. */
void runMacroSteps(juce::AudioProcessorValueTreeState& tree, int index);

} // namespace tarnwhistle
