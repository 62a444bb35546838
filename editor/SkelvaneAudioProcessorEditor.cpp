#include "editor/SkelvaneAudioProcessorEditor.h"

#include "plugin/SkelvaneAudioProcessor.h"

SkelvaneAudioProcessorEditor::SkelvaneAudioProcessorEditor(SkelvaneAudioProcessor& owner)
    : juce::AudioProcessorEditor(owner), processor(owner)
{
    setResizable(false, false);
    setSize(1000, 620);
}

SkelvaneAudioProcessorEditor::~SkelvaneAudioProcessorEditor() = default;

void SkelvaneAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}
