#pragma once

#include "editor/SkelvaneAudioProcessorEditor.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "records/CharacterRow.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/FakeEditorDialogs.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace tarnwhistle::test
{

/** A data folder of its own seeded with what the panels act on: one captured
    IR (loaded), two scenes and one stored Hall Character; the processor and
    an editor whose dialogs are a FakeEditorDialogs. */
class SeededEditorFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Captures a generated IR through the processor and waits until it is loaded. */
    void captureIr(const juce::String& fileName);
    /** Opens the editor now (after the seeding a test may still add to). */
    void openEditor();

    template <typename ComponentType = juce::Component>
    ComponentType& child(const juce::String& componentId) const
    {
        return editorChild<ComponentType>(*editor, componentId);
    }
    juce::String text(const juce::String& labelId) const { return child<juce::Label>(labelId).getText(); }
    juce::RangedAudioParameter& parameter(const char* id) const
    {
        return *processor->parameters.getParameter(id);
    }
    float value(const char* id) const { return parameter(id).convertFrom0to1(parameter(id).getValue()); }
    void setValue(const char* id, float v)
    {
        parameter(id).setValueNotifyingHost(parameter(id).convertTo0to1(v));
    }
    /** The deck's shown text: the selected item's, else its text when nothing is selected. */
    juce::String deckText() const;
    juce::StringArray comboItems(const juce::String& componentId) const;
    /** Picks an item of a combo box as a user does. */
    void choose(const juce::String& componentId, int itemId);
    void click(const juce::String& buttonId);

    TemporaryHome home;
    juce::File irs;
    std::unique_ptr<SkelvaneAudioProcessor> processor;
    std::unique_ptr<SkelvaneAudioProcessorEditor> editor;
    FakeEditorDialogs* dialogs = nullptr;

    juce::String firstSceneId, secondSceneId;
    CharacterRow storedCharacter;
};

} // namespace tarnwhistle::test
