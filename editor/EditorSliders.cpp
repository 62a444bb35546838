/*
 * Overrides on the editor's two slider subclasses that hand the mapping between value and slider
 * position, and between value and text, to the shared distance and percent helpers. Each passes
 * the slider's current range or the given value straight through and adds no logic of its own.
 */
#include "editor/DistanceMapping.h"
#include "editor/SkelvaneAudioProcessorEditor.h"
#include "look/ValueText.h"

double SkelvaneAudioProcessorEditor::DistanceSlider::valueToProportionOfLength(double value)
{
    return tarnwhistle::DistanceMapping::valueToProportion(value, getMinimum(), getMaximum());
}

double SkelvaneAudioProcessorEditor::DistanceSlider::proportionOfLengthToValue(double proportion)
{
    return tarnwhistle::DistanceMapping::proportionToValue(proportion, getMinimum(), getMaximum());
}

juce::String SkelvaneAudioProcessorEditor::PercentSlider::getTextFromValue(double value)
{
    return tarnwhistle::formatPercentText(value);
}

double SkelvaneAudioProcessorEditor::PercentSlider::getValueFromText(const juce::String& text)
{
    return tarnwhistle::parsePercentText(text);
}
