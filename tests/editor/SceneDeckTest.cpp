// The scene deck on a data folder seeded with two scenes: listing, loading
// (also the active scene again), the three commands with their prompts, and
// failures shown in the "Scenes" box.

#include "library/DataRoot.h"
#include "plugin/ParameterIds.h"
#include "tests/editor/SeededEditorFixture.h"

namespace tarnwhistle::test
{
namespace
{
using Deck = SkelvaneAudioProcessorEditor;
using SceneDeck = SeededEditorFixture;

// The "Scenes" folder under the data directory, where the fixture's SceneStore saved the two
// seeded scenes.
juce::File scenesFolder()
{
    return getDataDirectory().getChildFile("Scenes");
}

juce::File sceneFile(const juce::String& sceneId)
{
    // One file per scene id with the .tarnscene extension; the tests read, delete or compare these
    // files directly.
    return scenesFolder().getChildFile(sceneId + ".tarnscene");
}

TEST_F(SceneDeck, listsTheScenesNewestFirstThenTheCommands)
{
    openEditor();
    // Drum Hall comes first because it was saved second, so it carries the later update time.
    EXPECT_EQ(comboItems("sceneDeckBox"),
              juce::StringArray({"Scene: Drum Hall", "Scene: Vocal Booth", "save current scene",
                                 "rename current scene", "remove current scene"}));
    auto& deck = child<juce::ComboBox>("sceneDeckBox");
    // Scene items take consecutive ids from sceneItemIdBase, in list order.
    EXPECT_EQ(deck.getItemId(0), Deck::sceneItemIdBase);
    EXPECT_EQ(deck.getItemId(1), Deck::sceneItemIdBase + 1);
    EXPECT_TRUE(deck.isItemEnabled(Deck::saveSceneItemId));
    // With no active scene, rename and remove are disabled and the deck shows its placeholder
    // text.
    EXPECT_FALSE(deck.isItemEnabled(Deck::renameSceneItemId));
    EXPECT_FALSE(deck.isItemEnabled(Deck::removeSceneItemId));
    EXPECT_EQ(deckText(), "Scene: Current Scene");
    // However many scenes there are, a scene item never takes a command's id.
    EXPECT_LT(Deck::removeSceneItemId, Deck::sceneItemIdBase);
}

TEST_F(SceneDeck, choosingASceneLoadsItAndChoosingItAgainLoadsItAgain)
{
    openEditor();
    // sceneItemIdBase is Drum Hall, the scene the fixture stored as secondSceneId.
    choose("sceneDeckBox", Deck::sceneItemIdBase);
    EXPECT_EQ(processor->getActiveSceneId(), secondSceneId);
    EXPECT_EQ(deckText(), "Scene: Drum Hall");
    EXPECT_TRUE(child<juce::ComboBox>("sceneDeckBox").isItemEnabled(Deck::renameSceneItemId));

    // The deck shows the active scene with no item selected, so choosing it
    // again is a change the deck hears: the scene is loaded again.
    const auto afterFirstLoad = processor->getSceneVersion();
    // Distance is moved after the first load, so only a real reload brings back the stored 2.5
    // from the seeded state.
    setValue(ParameterIds::distance, 17.0f);
    choose("sceneDeckBox", Deck::sceneItemIdBase);
    // The scene version rises with each load, which is how the second load is told apart from no
    // action.
    EXPECT_GT(processor->getSceneVersion(), afterFirstLoad);
    EXPECT_NEAR(value(ParameterIds::distance), 2.5f, 1.0e-3f);
    EXPECT_TRUE(dialogs->warnings.empty());
}

TEST_F(SceneDeck, savesANewSceneWithoutTouchingTheOthers)
{
    openEditor();
    // Both seeded files are captured so the test can show a save writes a new file and leaves
    // these unchanged.
    const auto first = sceneFile(firstSceneId).loadFileAsString();
    const auto second = sceneFile(secondSceneId).loadFileAsString();
    ASSERT_TRUE(first.isNotEmpty());

    choose("sceneDeckBox", Deck::saveSceneItemId);
    ASSERT_EQ(dialogs->prompts.size(), 1u);
    EXPECT_EQ(dialogs->prompts[0].prompt.title, "Save Current Scene");
    EXPECT_EQ(dialogs->prompts[0].prompt.message, "Enter a scene name.");
    // With no active scene the name field starts empty.
    EXPECT_EQ(dialogs->prompts[0].prompt.fieldText, "");
    EXPECT_EQ(dialogs->prompts[0].prompt.confirmText, "Save");
    EXPECT_EQ(deckText(), "Scene: Current Scene"); // the deck shows the scene while the prompt is open

    // done(1, …) confirms the prompt; "  My/Room? " cleans to "MyRoom", with the surrounding
    // spaces trimmed and '/' and '?' removed.
    dialogs->prompts[0].done(1, "  My/Room? ");
    EXPECT_EQ(processor->getActiveSceneName(), "MyRoom");
    EXPECT_EQ(deckText(), "Scene: MyRoom");
    // The new scene is the newest, so it heads the list.
    EXPECT_EQ(comboItems("sceneDeckBox")[0], "Scene: MyRoom");
    EXPECT_EQ(processor->getScenes().size(), 3);
    EXPECT_EQ(sceneFile(firstSceneId).loadFileAsString(), first);
    EXPECT_EQ(sceneFile(secondSceneId).loadFileAsString(), second);

    // A cancelled prompt saves nothing.
    choose("sceneDeckBox", Deck::saveSceneItemId);
    ASSERT_EQ(dialogs->prompts.size(), 2u);
    // The second prompt starts filled with the active scene's name; done(0, …) cancels it, and the
    // unchanged version shows nothing was saved.
    EXPECT_EQ(dialogs->prompts[1].prompt.fieldText, "MyRoom");
    const auto version = processor->getSceneVersion();
    dialogs->prompts[1].done(0, "Other");
    EXPECT_EQ(processor->getSceneVersion(), version);
    EXPECT_TRUE(dialogs->warnings.empty());
}

TEST_F(SceneDeck, aNameThatCleansToNothingIsRefusedInWordsAndNothingIsSaved)
{
    openEditor();
    // Vocal Booth is sceneItemIdBase + 1 because it is the older scene.
    choose("sceneDeckBox", Deck::sceneItemIdBase + 1); // Vocal Booth is active
    const auto first = sceneFile(firstSceneId).loadFileAsString();
    const auto version = processor->getSceneVersion();

    // Every answer cleans to nothing: it is empty, blank, or made only of characters that get
    // removed, for both save and rename.
    const std::pair<int, const char*> answers[] = {
        {Deck::saveSceneItemId, ""},          {Deck::saveSceneItemId, "   "},
        {Deck::saveSceneItemId, " /?:* "},    {Deck::renameSceneItemId, ""},
        {Deck::renameSceneItemId, "  <>|  "},
    };
    for (const auto& [command, typed] : answers)
    {
        SCOPED_TRACE((command == Deck::saveSceneItemId ? "save \"" : "rename \"") + juce::String(typed) +
                     "\"");
        dialogs->warnings.clear();
        choose("sceneDeckBox", command);
        // The prompt that choose just opened is the last one recorded.
        dialogs->prompts.back().done(1, typed);
        ASSERT_EQ(dialogs->warnings.size(), 1u);
        EXPECT_EQ(dialogs->warnings[0].title, "Scenes");
        EXPECT_EQ(dialogs->warnings[0].message, "Scene name cannot be empty");
        // Nothing was saved or renamed: the version, the scene count, the file contents and the
        // deck text all stay as they were.
        EXPECT_EQ(processor->getSceneVersion(), version);
        EXPECT_EQ(processor->getScenes().size(), 2);
        EXPECT_EQ(sceneFile(firstSceneId).loadFileAsString(), first);
        EXPECT_EQ(deckText(), "Scene: Vocal Booth");
    }
}

TEST_F(SceneDeck, renamesAndRemovesTheActiveScene)
{
    openEditor();
    // Without an active scene, rename asks for a new scene instead.
    choose("sceneDeckBox", Deck::renameSceneItemId);
    ASSERT_EQ(dialogs->prompts.size(), 1u);
    EXPECT_EQ(dialogs->prompts[0].prompt.title, "Save Current Scene");

    choose("sceneDeckBox", Deck::sceneItemIdBase + 1); // Vocal Booth
    choose("sceneDeckBox", Deck::renameSceneItemId);
    ASSERT_EQ(dialogs->prompts.size(), 2u);
    EXPECT_EQ(dialogs->prompts[1].prompt.title, "Rename Current Scene");
    EXPECT_EQ(dialogs->prompts[1].prompt.message, "Update the scene name.");
    EXPECT_EQ(dialogs->prompts[1].prompt.fieldText, "Vocal Booth");
    EXPECT_EQ(dialogs->prompts[1].prompt.confirmText, "Rename");
    // Renames Vocal Booth, whose file is firstSceneId's; the remove below deletes that same file.
    dialogs->prompts[1].done(1, "Small Booth");
    EXPECT_EQ(deckText(), "Scene: Small Booth");
    EXPECT_TRUE(comboItems("sceneDeckBox").contains("Scene: Small Booth"));

    choose("sceneDeckBox", Deck::removeSceneItemId);
    EXPECT_FALSE(sceneFile(firstSceneId).exists());
    // After removal no scene is active, so the deck returns to its placeholder and remove is
    // disabled again.
    EXPECT_EQ(deckText(), "Scene: Current Scene");
    EXPECT_EQ(comboItems("sceneDeckBox"),
              juce::StringArray({"Scene: Drum Hall", "save current scene", "rename current scene",
                                 "remove current scene"}));
    EXPECT_FALSE(child<juce::ComboBox>("sceneDeckBox").isItemEnabled(Deck::removeSceneItemId));
    EXPECT_TRUE(dialogs->warnings.empty());
}

TEST_F(SceneDeck, failuresShowTheScenesBoxAndLeaveTheDeckAsItWas)
{
    openEditor();
    // Drum Hall stays active through the cases, which run in order on a shared folder: the first
    // deletes Vocal Booth's file, the second deletes Drum Hall's own file, the third removes that
    // already vanished file, and the fourth replaces the folder.
    choose("sceneDeckBox", Deck::sceneItemIdBase); // Drum Hall is active

    // Each failure is made behind the deck's back, then the deck is used.
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"load of a vanished scene",
         [this]
         {
             sceneFile(firstSceneId).deleteFile();
             choose("sceneDeckBox", Deck::sceneItemIdBase + 1);
         }},
        {"rename of a scene whose file vanished",
         [this]
         {
             sceneFile(secondSceneId).deleteFile();
             choose("sceneDeckBox", Deck::renameSceneItemId);
             dialogs->prompts.back().done(1, "Big Drums");
         }},
        {"remove of a scene whose file vanished",
         [this] { choose("sceneDeckBox", Deck::removeSceneItemId); }},
        {"save when the scenes folder cannot be written",
         [this]
         {
             // With the folder turned into a plain text file, the save has nowhere to write its
             // scene file.
             scenesFolder().deleteRecursively();
             scenesFolder().replaceWithText("not a folder");
             choose("sceneDeckBox", Deck::saveSceneItemId);
             dialogs->prompts.back().done(1, "Another");
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        dialogs->warnings.clear();
        c.act();
        // Each failure gives exactly one warning titled "Scenes", and the deck still shows Drum
        // Hall.
        ASSERT_EQ(dialogs->warnings.size(), 1u);
        EXPECT_EQ(dialogs->warnings[0].title, "Scenes");
        EXPECT_TRUE(dialogs->warnings[0].message.isNotEmpty());
        EXPECT_EQ(deckText(), "Scene: Drum Hall");
    }
}

TEST_F(SceneDeck, aSceneChangeMadeElsewhereShowsAtTheNextTick)
{
    openEditor();
    // The scene is loaded on the processor directly; the deck changes only when
    // refreshPanelsFromProcessor, the editor's tick work, runs.
    ASSERT_TRUE(processor->loadScene(firstSceneId).wasOk());
    EXPECT_EQ(deckText(), "Scene: Current Scene");
    editor->refreshPanelsFromProcessor();
    EXPECT_EQ(deckText(), "Scene: Vocal Booth");
}
} // namespace
} // namespace tarnwhistle::test

namespace tarnwhistle::test
{
namespace
{
TEST_F(SceneDeck, answersArrivingAfterTheEditorClosedAreDropped)
{
    openEditor();
    choose("sceneDeckBox", SkelvaneAudioProcessorEditor::saveSceneItemId);
    ASSERT_EQ(dialogs->prompts.size(), 1u);
    // The callback is copied before the editor is destroyed; calling it afterwards must add no
    // scene.
    const auto answer = dialogs->prompts[0].done;
    editor.reset();

    answer(1, "Late Scene");
    EXPECT_EQ(processor->getScenes().size(), 2);
}
} // namespace
} // namespace tarnwhistle::test
