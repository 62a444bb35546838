#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwhistle
{

/** An on/off parameter that only ever holds one of its two steps.

    A host may set a switch to any value between 0 and 1. The framework's switch
    keeps that value as it came and reads it back, while the parameter tree keeps
    the step it means; a state holding that same step then counts as unchanged,
    and the switch goes on reading the host's value instead of the state's. This
    one stores the step as soon as it is set, so what it reads, what is saved and
    what a state load leaves agree. */
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

protected:
    void valueChanged(bool newValue) override;
};

} // namespace tarnwhistle
