// The CHARACTER + IR section on a seeded data folder: the loaded-IR texts,
// the library summary, the BASE CHARACTER selector, the captions' switches and
// LOAD IR / REMOVE IR, driven through the components.

#include "editor/EditorLayout.h"
#include "editor/PanelOverlayButton.h"
#include "look/LabelFit.h"
#include "look/Palette.h"
#include "plugin/ParameterIds.h"
#include "tests/editor/SeededEditorFixture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestAudioFiles.h"

namespace tarnwhistle::test
{
namespace
{
namespace Id = ParameterIds;
using CharacterPanel = SeededEditorFixture;

TEST_F(CharacterPanel, aLoadedIrIsNamedDescribedAndCanBeMergedOrRemoved)
{
    openEditor();

    EXPECT_EQ(text("loadedIrNameLabel"), "Big Church");
    const auto description = text("loadedIrDescriptionLabel");
    const auto profile = processor->getImportedIrProfile();
    EXPECT_TRUE(
        description.contains("IR is loaded for audition  |  Base Character Hall  |  Blend Amount 25%  |  "))
        << description;
    EXPECT_TRUE(description.endsWith(juce::String(profile.decaySeconds, 2) + " s tail")) << description;
    EXPECT_TRUE(description.contains(profile.familyName + " " +
                                     juce::String(juce::roundToInt(profile.analysisConfidence * 100.0f)) +
                                     "%"));

    EXPECT_TRUE(child("mergeButton").isEnabled());
    EXPECT_TRUE(child("removeIrButton").isEnabled());
    EXPECT_TRUE(child("loadIrButton").isEnabled());
    EXPECT_TRUE(child(Id::morph).isEnabled());
    EXPECT_FLOAT_EQ(child(Id::morph).getAlpha(), 1.0f);

    // The blend amount shows at once, without any other key moving.
    child<juce::Slider>(Id::morph).setValue(0.6, juce::sendNotificationSync);
    EXPECT_TRUE(text("loadedIrDescriptionLabel").contains("Blend Amount 60%"));

    click("removeIrButton");
    EXPECT_FALSE(processor->hasImportedIrProfile());
    EXPECT_EQ(text("loadedIrNameLabel"), "NO IR SELECTED");
    EXPECT_EQ(child<juce::Label>("loadedIrNameLabel").findColour(juce::Label::textColourId),
              mutedTextColour.withAlpha(0.92f));
    EXPECT_EQ(
        text("loadedIrDescriptionLabel"),
        "Base Character Hall  |  Blend Amount 60%  |  Capture or recall an IR to audition it. Until an IR is "
        "loaded, Blend Amount does not change the sound.");
    EXPECT_FALSE(child("mergeButton").isEnabled());
    EXPECT_FALSE(child("removeIrButton").isEnabled());
    EXPECT_TRUE(child("loadIrButton").isEnabled());
    EXPECT_FALSE(child(Id::morph).isEnabled());
    EXPECT_NEAR(child(Id::morph).getAlpha(), 0.35f, 0.01f);
}

TEST_F(CharacterPanel, loadIrAnalysesTheOneChosenFileAndACancelChangesNothing)
{
    openEditor();
    click("loadIrButton");
    ASSERT_EQ(dialogs->choices.size(), 1u);
    EXPECT_EQ(dialogs->choices[0].request.title, "Capture IR");
    EXPECT_EQ(dialogs->choices[0].request.patterns, "*.wav;*.aif;*.aiff;*.flac");
    EXPECT_FALSE(dialogs->choices[0].request.saving);

    const auto status = processor->getStatusVersion();
    dialogs->choices[0].done(juce::File());
    EXPECT_EQ(processor->getStatusVersion(), status);
    EXPECT_FALSE(processor->isAnalysisRunning());

    const auto file = irs.getChildFile("small_room.wav");
    ASSERT_TRUE(writeTestAudioFile(file, makeDecayingNoise(2, 24000, 48000.0, 0.4, 3), 48000.0));
    click("loadIrButton");
    ASSERT_EQ(dialogs->choices.size(), 2u);
    dialogs->choices[1].done(file);
    ASSERT_TRUE(runMessageLoopUntil([this] { return !processor->isAnalysisRunning(); }));
    editor->refreshPanelsFromProcessor();

    EXPECT_EQ(text("loadedIrNameLabel"), "Small Room");
    EXPECT_EQ(processor->getLibraryEntries(false).size(), 2);
    EXPECT_EQ(text("librarySummaryLabel"), "2 saved IRs  |  0 favorites");
}

TEST_F(CharacterPanel, summaryCountsTheLibraryAndNamesTheCharacterAndScene)
{
    openEditor();
    EXPECT_EQ(text("librarySummaryLabel"), "1 saved IR  |  0 favorites");
    EXPECT_EQ(text("libraryHintLabel"), "Scene Current Scene  |  Sort recent  |  Click to open IR Library");
    // A stored Hall Character exists, so the Hall family has a latest merge.
    EXPECT_EQ(text("characterNameLabel"), "Hall manager  |  Latest merge saved");
    EXPECT_TRUE(text("characterHintLabel").endsWith("  Loaded now: Big Church."))
        << text("characterHintLabel");

    // Room has no stored Character: stock.
    setValue(Id::spaceCharacter, 0.0f);
    editor->refreshPanelsFromProcessor();
    EXPECT_EQ(text("characterNameLabel"), "Room manager  |  Stock");
}

TEST_F(CharacterPanel, selectorListsTheStockFamiliesAndFollowsTheHostsCharacter)
{
    openEditor();
    EXPECT_EQ(comboItems("baseCharacterBox"),
              juce::StringArray({"Room", "Hall", "Plate", "Ambience", "Chamber", "Cathedral"}));
    // Hall is the current base: its row shows the stock voicing, selected.
    EXPECT_EQ(child<juce::ComboBox>("baseCharacterBox").getSelectedId(), 2);

    // The host automates the Character: the selector and the loaded-IR texts follow at the next tick.
    setValue(Id::spaceCharacter, 2.0f);
    editor->refreshPanelsFromProcessor();
    EXPECT_EQ(child<juce::ComboBox>("baseCharacterBox").getSelectedId(), 3);
    EXPECT_TRUE(text("loadedIrDescriptionLabel").contains("Base Character Plate  |"))
        << text("loadedIrDescriptionLabel");
    // Hall is no longer the base, so its row stands for its selected Character.
    EXPECT_EQ(comboItems("baseCharacterBox")[1], "Hall(1)+Old Church");
}

TEST_F(CharacterPanel, wetOnlySwitchLatchesAndReturnsToTheStoredBlend)
{
    openEditor();
    auto& mix = child<juce::Slider>(Id::mix);
    mix.setValue(0.4, juce::sendNotificationSync);

    click("wetOnlyOverlay");
    EXPECT_TRUE(processor->isWetOnlyLatched());
    EXPECT_FLOAT_EQ(value(Id::mix), 1.0f);
    EXPECT_EQ(text("caption.mix"), "DRY 0% WET 100%");
    EXPECT_FALSE(mix.isEnabled());
    EXPECT_NEAR(mix.getAlpha(), 0.35f, 0.01f);
    EXPECT_EQ(child<juce::TextButton>("wetOnlyOverlay").getTooltip(),
              "Click to restore the previous blend state.");

    click("wetOnlyOverlay");
    EXPECT_FALSE(processor->isWetOnlyLatched());
    EXPECT_NEAR(value(Id::mix), 0.4f, 1.0e-3f);
    EXPECT_EQ(text("caption.mix"), "BLEND");
    EXPECT_TRUE(mix.isEnabled());

    // Already fully wet: the latch stores 1.0 and the way back returns there.
    mix.setValue(1.0, juce::sendNotificationSync);
    click("wetOnlyOverlay");
    EXPECT_TRUE(processor->isWetOnlyLatched());
    click("wetOnlyOverlay");
    EXPECT_FLOAT_EQ(value(Id::mix), 1.0f);
    EXPECT_EQ(text("caption.mix"), "BLEND");
}

TEST_F(CharacterPanel, captionSwitchesFlipTheirParameterAndShowIt)
{
    openEditor();
    EXPECT_EQ(text("caption.earlyLevel"), "EARLY POP ON");
    EXPECT_EQ(text("caption.lateLevel"), "TAIL GLOW ON");

    click("earlyPopOverlay");
    EXPECT_FALSE(processor->isEarlyEnabled());
    EXPECT_EQ(text("caption.earlyLevel"), "EARLY POP OFF");
    EXPECT_FALSE(child(Id::earlyLevel).isEnabled());
    EXPECT_NEAR(child("caption.earlyLevel").getAlpha(), 0.55f, 0.01f);

    click("tailGlowOverlay");
    EXPECT_FALSE(processor->isLateEnabled());
    EXPECT_EQ(text("caption.lateLevel"), "TAIL GLOW OFF");
    click("tailGlowOverlay");
    EXPECT_EQ(text("caption.lateLevel"), "TAIL GLOW ON");
}

TEST_F(CharacterPanel, theEditorShowsTooltips)
{
    openEditor();
    int tooltipWindows = 0;
    for (auto* component : editor->getChildren())
        if (dynamic_cast<juce::TooltipWindow*>(component) != nullptr)
            ++tooltipWindows;
    EXPECT_EQ(tooltipWindows, 1);
    EXPECT_EQ(child<juce::TextButton>("mergeButton").getTooltip(),
              "Commit the loaded IR into the current Character recipe and clear the loaded state.");
}
/** The tooltip a pointer resting at the point (in the editor) would show. */
juce::String tooltipUnderPointer(juce::Component& editor, juce::Point<int> point)
{
    auto* under = editor.getComponentAt(point);
    if (auto* overlay = dynamic_cast<PanelOverlayButton*>(under))
        return overlay->tooltipAt(overlay->getLocalPoint(&editor, point));
    if (auto* client = dynamic_cast<juce::TooltipClient*>(under))
        return client->getTooltip();
    return {};
}

// A panel text the layout cuts can be read whole as the tooltip at that text,
// wherever it lies (under a panel's overlay or not); one shown whole adds none.
TEST_F(CharacterPanel, aCutTextShowsWholeAsTheTooltipWhereItLies)
{
    openEditor();
    editor->setVisible(true); // only a shown component is found under a point

    const juce::StringArray cutHere{"loadedIrDescriptionLabel", "characterHintLabel"};
    int cut = 0;
    for (const auto* id : {"characterNameLabel", "characterHintLabel", "librarySummaryLabel",
                           "libraryHintLabel", "loadedIrNameLabel", "loadedIrDescriptionLabel"})
    {
        auto& label = child<juce::Label>(id);
        if (label.getBounds().isEmpty())
            continue; // the layout has no room for it here: nothing to point at
        const auto centre = label.getBounds().getCentre();
        if (labelShowsWholeText(label))
        {
            EXPECT_FALSE(cutHere.contains(id)) << id << " should be cut: " << label.getText();
            EXPECT_EQ(label.getTooltip(), "") << id;
            EXPECT_NE(tooltipUnderPointer(*editor, centre), label.getText()) << id;
            continue;
        }
        ++cut;
        EXPECT_EQ(tooltipUnderPointer(*editor, centre), label.getText()) << id;
    }
    EXPECT_GE(cut, cutHere.size());

    // Beside the texts, the overlay keeps its own.
    auto& overlay = child<PanelOverlayButton>("characterManagerOverlay");
    EXPECT_EQ(overlay.tooltipAt({overlay.getWidth() - 2, overlay.getHeight() - 2}),
              "Open Character Manager for the six stock families and your imported Characters.");

    // A text that comes to fit gives its tooltip up.
    click("removeIrButton");
    auto& name = child<juce::Label>("loadedIrNameLabel");
    EXPECT_TRUE(labelShowsWholeText(name));
    EXPECT_EQ(name.getTooltip(), "");
}

} // namespace
} // namespace tarnwhistle::test
