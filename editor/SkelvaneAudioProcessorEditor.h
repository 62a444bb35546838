#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SkelvaneAudioProcessor;

/** The plug-in's one fixed-size window. */
class SkelvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit SkelvaneAudioProcessorEditor(SkelvaneAudioProcessor& owner);
    ~SkelvaneAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;

private:
    SkelvaneAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SkelvaneAudioProcessorEditor)
};
