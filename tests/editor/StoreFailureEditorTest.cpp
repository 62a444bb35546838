// What the editor shows while the stores cannot be listed, because the data
// folder cannot be made: the failure in the warning colour wherever the
// library, the Characters and the scenes are shown, never an empty library;
// and what they hold once the data folder arrives, without the user doing
// anything. Pictures are saved to
// TARNWHISTLE_SNAPSHOT_DIR when it names a folder.

#include "look/LabelFit.h"
#include "look/Palette.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/BlockedDataFolder.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TextContrast.h"

namespace tarnwhistle::test
{
namespace
{
const juce::String failure = BlockedDataFolder::failureText;

class StoreFailureEditor : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    template <typename ComponentType = juce::Component>
    ComponentType& child(const juce::String& componentId) const
    {
        return editorChild<ComponentType>(*editor, componentId);
    }
    juce::String text(const juce::String& labelId) const { return child<juce::Label>(labelId).getText(); }
    juce::Colour colourOf(const juce::String& labelId) const
    {
        return child<juce::Label>(labelId).findColour(juce::Label::textColourId);
    }

    /** Every item of a list box with its colour (empty for the look's own). */
    std::vector<std::pair<juce::String, juce::Colour>> items(const juce::String& boxId) const
    {
        std::vector<std::pair<juce::String, juce::Colour>> found;
        juce::PopupMenu::MenuItemIterator item(*child<juce::ComboBox>(boxId).getRootMenu());
        while (item.next())
            if (!item.getItem().isSeparator)
                found.emplace_back(item.getItem().text, item.getItem().colour);
        return found;
    }
    juce::StringArray itemTexts(const juce::String& boxId) const
    {
        juce::StringArray texts;
        for (const auto& [itemText, colour] : items(boxId))
            texts.add(itemText);
        return texts;
    }

    /** The label says the failure, whole, readable, in the warning colour. */
    void expectFailureIn(const juce::String& labelId, const juce::Image& shown)
    {
        SCOPED_TRACE(labelId);
        auto& label = child<juce::Label>(labelId);
        EXPECT_EQ(label.getText(), failure);
        EXPECT_EQ(colourOf(labelId), warningColour);
        EXPECT_TRUE(labelShowsWholeText(label));
        EXPECT_TRUE(showsColourIn(shown, label.getBounds(), warningColour));
        EXPECT_EQ(textsBelowContrastIn(*editor, labelId, 4.5, backgroundColour), juce::StringArray());
    }

    TemporaryHome home;
    BlockedDataFolder dataFolder;
    std::unique_ptr<SkelvaneAudioProcessor> processor = std::make_unique<SkelvaneAudioProcessor>();
    std::unique_ptr<SkelvaneAudioProcessorEditor> editor =
        std::make_unique<SkelvaneAudioProcessorEditor>(*processor);
};
} // namespace

TEST_F(StoreFailureEditor, aStoreFailureIsSaidWhereTheStoresAreShownAndGoesOnceTheDataFolderArrives)
{
    const auto failing = picture(*editor);
    saveWhenAsked(failing, "editor-store-failure");

    // The IR LIBRARY box: the failure in place of the counts.
    expectFailureIn("librarySummaryLabel", failing);
    EXPECT_FALSE(text("libraryHintLabel").contains("Capture your first IR"));
    // The CHARACTER MANAGER box: in place of "No saved IR yet", and no claim
    // that the family has no stored merge.
    expectFailureIn("characterHintLabel", failing);
    EXPECT_FALSE(text("characterNameLabel").contains("Stock")) << text("characterNameLabel");
    EXPECT_FALSE(text("characterNameLabel").contains("Latest merge saved"));

    // The lists: the scene deck and the BASE CHARACTER selector say it where
    // the stored scenes and Characters would be.
    const std::pair<const char*, juce::StringArray> lists[] = {
        {"sceneDeckBox", {failure, "save current scene", "rename current scene", "remove current scene"}},
        {"baseCharacterBox", {"Room", "Hall", "Plate", "Ambience", "Chamber", "Cathedral", failure}},
    };
    for (const auto& [boxId, expected] : lists)
    {
        EXPECT_EQ(itemTexts(boxId), expected) << boxId;
        for (const auto& [itemText, colour] : items(boxId))
            EXPECT_EQ(colour, itemText == failure ? warningColour : juce::Colour())
                << boxId << ": " << itemText;
    }

    // The data folder arrives. Nothing else lists the stores, so the failure
    // stays until the timer asks them again, within its retry ticks; then
    // they show what they hold.
    editor->refreshPanelsFromProcessor();
    dataFolder.arrives();
    editor->refreshPanelsFromProcessor();
    EXPECT_EQ(text("librarySummaryLabel"), failure);
    for (int tick = 1;
         tick < SkelvaneAudioProcessorEditor::storeRetryTicks && text("librarySummaryLabel") == failure;
         ++tick)
        editor->refreshPanelsFromProcessor();
    const auto listed = picture(*editor);
    saveWhenAsked(listed, "editor-store-failure-ended");
    EXPECT_EQ(text("librarySummaryLabel"), "2 saved IRs  |  1 favorite");
    EXPECT_EQ(colourOf("librarySummaryLabel"), textColour);
    EXPECT_TRUE(text("characterHintLabel").startsWith("Open Character Manager"))
        << text("characterHintLabel");
    EXPECT_EQ(colourOf("characterHintLabel"), mutedTextColour.withAlpha(0.84f));
    EXPECT_EQ(text("characterNameLabel"), "Hall manager  |  Latest merge saved");
    for (const auto* labelId : {"librarySummaryLabel", "characterHintLabel"})
        EXPECT_FALSE(showsColourIn(listed, child(labelId).getBounds(), warningColour)) << labelId;
    EXPECT_EQ(itemTexts("sceneDeckBox"), juce::StringArray({"Scene: Verse", "save current scene",
                                                            "rename current scene", "remove current scene"}));
    EXPECT_EQ(itemTexts("baseCharacterBox"),
              juce::StringArray({"Room", "Hall", "Plate", "Ambience", "Chamber", "Cathedral"}));
}

} // namespace tarnwhistle::test
