#pragma once

#include "editor/SkelvaneAudioProcessorEditor.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarnwhistle::test
{

/** The editor's direct child with this component id and type; throws when
    there is none, so a test fails on the lookup instead of crashing. */
template <typename ComponentType = juce::Component>
ComponentType& editorChild(const juce::Component& editor, const juce::String& componentId)
{
    auto* found = dynamic_cast<ComponentType*>(editor.findChildWithID(componentId));
    if (found == nullptr)
        throw std::runtime_error(("no child " + componentId).toStdString());
    return *found;
}

/** The component as drawn, whole. */
inline juce::Image picture(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

/** Saves the image as name.png in TARNWHISTLE_SNAPSHOT_DIR when that is set,
    for a person to look at. */
inline void saveWhenAsked(const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable("TARNWHISTLE_SNAPSHOT_DIR", {});
    if (folder.isEmpty())
        return;
    juce::File(folder).createDirectory();
    const auto file = juce::File(folder).getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk()) << file.getFullPathName();
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
}

/** A processor and its editor, the editor off the desktop. */
struct EditorFixture : ::testing::Test
{
    SkelvaneAudioProcessor processor;
    std::unique_ptr<SkelvaneAudioProcessorEditor> editor{new SkelvaneAudioProcessorEditor(processor)};

    ~EditorFixture() override { editor.reset(); }

    template <typename ComponentType = juce::Component>
    ComponentType& child(const juce::String& componentId) const
    {
        return editorChild<ComponentType>(*editor, componentId);
    }

    juce::Slider& slider(const char* parameterId) const { return child<juce::Slider>(parameterId); }

    juce::RangedAudioParameter& parameter(const char* parameterId) const
    {
        return *processor.parameters.getParameter(parameterId);
    }
};

} // namespace tarnwhistle::test
