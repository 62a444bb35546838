#pragma once

#include "editor/SkelvaneAudioProcessorEditor.h"
#include "plugin/SkelvaneAudioProcessor.h"

#include <gtest/gtest.h>

namespace tarnwhistle::test
{

/** A processor and its editor, the editor off the desktop. */
struct EditorFixture : ::testing::Test
{
    SkelvaneAudioProcessor processor;
    std::unique_ptr<SkelvaneAudioProcessorEditor> editor{new SkelvaneAudioProcessorEditor(processor)};

    ~EditorFixture() override { editor.reset(); }

    template <typename ComponentType = juce::Component>
    ComponentType& child(const juce::String& componentId) const
    {
        auto* found = dynamic_cast<ComponentType*>(editor->findChildWithID(componentId));
        if (found == nullptr)
            throw std::runtime_error(("no child " + componentId).toStdString());
        return *found;
    }

    juce::Slider& slider(const char* parameterId) const { return child<juce::Slider>(parameterId); }

    juce::RangedAudioParameter& parameter(const char* parameterId) const
    {
        return *processor.parameters.getParameter(parameterId);
    }
};

/** Lets the message loop run for a while. */
void pumpMessages(int milliseconds);

} // namespace tarnwhistle::test
