// What the loaded-IR panel says when an IR action fails: LOAD IR on a file
// that holds no IR or that has gone, and a drop the IR Library refuses for its
// name; and how the next success ends it. Pictures before, after and once it
// ended are saved to TARNWHISTLE_SNAPSHOT_DIR when it names a folder.

#include "browsers/CharacterLibraryBrowserComponent.h"
#include "look/Palette.h"
#include "plugin/ParameterIds.h"
#include "tests/editor/SeededEditorFixture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestAudioFiles.h"
#include "tests/support/TextContrast.h"

#include <functional>

namespace tarnwhistle::test
{
namespace
{
class IrActionFailure : public SeededEditorFixture
{
protected:
    void TearDown() override
    {
        irLibrary.reset();
        SeededEditorFixture::TearDown();
    }

    /** LOAD IR, and the chooser's answer. */
    void loadIr(const juce::File& chosen)
    {
        click("loadIrButton");
        ASSERT_FALSE(dialogs->choices.empty());
        dialogs->choices.back().done(chosen);
    }

    /** A drop on the IR Library window, over the same processor. */
    void dropOnIrLibrary(const juce::String& path)
    {
        irLibrary = std::make_unique<CharacterLibraryBrowserComponent>(
            *processor, juce::String(), false, 0, CharacterLibraryBrowserComponent::HeaderActions{},
            DexCardComponent::Callbacks{});
        irLibrary->setSize(810, 760);
        irLibrary->filesDropped({path}, 10, 10);
    }

    /** What the timer's next tick shows, once the capture has ended. */
    void settle()
    {
        ASSERT_TRUE(runMessageLoopUntil(
            [this] { return !processor->isAnalysisRunning() && !processor->isBatchCaptureRunning(); }));
        editor->refreshPanelsFromProcessor();
    }

    juce::Colour descriptionColour() const
    {
        return child<juce::Label>("loadedIrDescriptionLabel").findColour(juce::Label::textColourId);
    }

    std::unique_ptr<CharacterLibraryBrowserComponent> irLibrary;
};

TEST_F(IrActionFailure, eachFailureIsSaidWhileTheLoadedIrStaysNamed)
{
    const auto notAudio = irs.getChildFile("notes.wav");
    ASSERT_TRUE(notAudio.replaceWithText("this is not audio"));
    const auto gone = irs.getChildFile("gone.wav");
    // How a path that was not UTF-8 reaches a window: its bytes read as U+FFFD.
    const auto unreadable =
        irs.getFullPathName() + "/hall " + juce::String(juce::CharPointer_UTF8("\xef\xbf\xbd")) + ".wav";

    struct Case
    {
        const char* picture;
        const char* failure;
        bool withoutIr;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"load-ir-not-an-ir", "Could not open IR file", false, [&] { loadIr(notAudio); }},
        {"load-ir-gone", "IR source was not found", false, [&] { loadIr(gone); }},
        {"drop-name-not-utf8", "IR name is not valid UTF-8", false, [&] { dropOnIrLibrary(unreadable); }},
        {"load-ir-gone-nothing-loaded", "IR source was not found", true, [&] { loadIr(gone); }},
    };
    openEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.failure);
        if (c.withoutIr)
            click("removeIrButton");
        editor->refreshPanelsFromProcessor();
        const auto name = text("loadedIrNameLabel");
        const auto before = picture(*editor);
        saveWhenAsked(before, "editor-" + juce::String(c.picture) + "-before");

        c.act();
        settle();
        const auto after = picture(*editor);
        saveWhenAsked(after, "editor-" + juce::String(c.picture) + "-after");

        EXPECT_EQ(text("loadedIrDescriptionLabel"), juce::String(c.failure));
        EXPECT_EQ(descriptionColour(), warningColour) << "apart from the gold captions";
        const auto row = child("loadedIrDescriptionLabel").getBounds();
        EXPECT_TRUE(showsColourIn(after, row, warningColour));
        const auto faint = textsBelowContrastIn(*editor, "loadedIrDescriptionLabel", 4.5, backgroundColour);
        EXPECT_TRUE(faint.isEmpty()) << faint.joinIntoString("\n");
        EXPECT_EQ(text("loadedIrNameLabel"), c.withoutIr ? "NO IR SELECTED" : "Big Church");
        EXPECT_EQ(text("loadedIrNameLabel"), name) << "the name row keeps naming what is loaded";
        EXPECT_EQ(processor->hasImportedIrProfile(), !c.withoutIr);
        bool changed = false;
        for (int y = row.getY(); y < row.getBottom() && !changed; ++y)
            for (int x = row.getX(); x < row.getRight() && !changed; ++x)
                changed = before.getPixelAt(x, y) != after.getPixelAt(x, y);
        EXPECT_TRUE(changed) << "the picture after differs where the failure is said";

        // A success the next time shows what it always showed.
        if (!c.withoutIr)
        {
            ASSERT_TRUE(
                processor->activateLibraryEntry(processor->getLibraryEntries(false)[0].dnaId, false).wasOk());
            editor->refreshPanelsFromProcessor();
            const auto ended = picture(*editor);
            saveWhenAsked(ended, "editor-" + juce::String(c.picture) + "-ended");
            EXPECT_TRUE(text("loadedIrDescriptionLabel").contains("IR is loaded for audition"));
            EXPECT_EQ(descriptionColour(), mutedTextColour.withAlpha(0.86f));
            EXPECT_FALSE(showsColourIn(ended, row, warningColour));
        }
    }
}

TEST_F(IrActionFailure, aFailureStaysThroughOtherChangesAndShowsWholeAsATooltipWhenCut)
{
    // A folder dropped on the IR Library in which nothing can be captured,
    // under a name too long for the row.
    const auto folder =
        irs.getChildFile("A folder of nothing but notes from a very long session of room recordings");
    ASSERT_TRUE(folder.getChildFile("notes.txt").create().wasOk());
    openEditor();
    dropOnIrLibrary(folder.getFullPathName());
    settle();
    const auto failure = "No supported IR files in " + folder.getFileName();
    auto& description = child<juce::Label>("loadedIrDescriptionLabel");
    EXPECT_EQ(description.getText(), failure);
    EXPECT_EQ(description.getTooltip(), failure) << "cut short, it shows whole as a tooltip";
    saveWhenAsked(picture(*editor), "editor-drop-folder-without-ir-after");

    // Moving the blend amount rebuilds the panel; the failure stays.
    child<juce::Slider>(ParameterIds::morph).setValue(0.6, juce::sendNotificationSync);
    editor->refreshPanelsFromProcessor();
    EXPECT_EQ(description.getText(), failure);

    // Removing the IR ends it: the panel says what it says with nothing loaded.
    click("removeIrButton");
    saveWhenAsked(picture(*editor), "editor-drop-folder-without-ir-removed");
    EXPECT_TRUE(
        description.getText().endsWith("Until an IR is loaded, Blend Amount does not change the sound."))
        << description.getText();
    EXPECT_EQ(descriptionColour(), mutedTextColour.withAlpha(0.86f));

    // And a capture that then succeeds shows its IR as ever.
    const auto file = irs.getChildFile("small_room.wav");
    ASSERT_TRUE(writeTestAudioFile(file, makeDecayingNoise(2, 24000, 48000.0, 0.4, 3), 48000.0));
    loadIr(file);
    settle();
    EXPECT_EQ(text("loadedIrNameLabel"), "Small Room");
    EXPECT_TRUE(description.getText().contains("IR is loaded for audition"));
}
} // namespace
} // namespace tarnwhistle::test
