// MERGE, EXPORT and IMPORT from the editor on a seeded data folder (a loaded
// Big Church IR, a stored Hall Character), answered through the dialogs.

#include "browsers/CharacterHistoryModel.h"
#include "library/DataRoot.h"
#include "plugin/ParameterIds.h"
#include "tests/editor/SeededEditorFixture.h"

namespace tarnwhistle::test
{
namespace
{
namespace Id = ParameterIds;
using CharacterFiles = SeededEditorFixture;

// The Characters folder inside the data directory; the failing-save test deletes it and writes a
// plain file under the same name, so a merge cannot store its Character there.
juce::File charactersFolder()
{
    return getDataDirectory().getChildFile("Characters");
}

// Counts only the "character_merged" events in the library entry's history, so other events logged
// for the same entry don't disturb the checks; an entry with no merges gives 0.
int mergeEventCount(SkelvaneAudioProcessor& processor, const juce::String& dnaId)
{
    int count = 0;
    for (const auto& event : processor.getLibraryEntryHistory(dnaId))
        if (event.type == "character_merged")
            ++count;
    return count;
}

// One merge at a morph of 0.25 yields "Hall(1)+Big Church" on the stock Hall row, with no parent,
// one history node naming itself and the IR cleared; a second merge after the IR is captured again
// takes the first merge as parent, gains a second node and the name "Hall(2)+Big Church".
TEST_F(CharacterFiles, mergeAddsANodeToTheBaseFamilysLineageAndClearsTheIr)
{
    openEditor();
    const auto dnaId = processor->getActiveLibraryEntryId();
    // This 0.25 is what later reads as blendPercent "25%" and as "at 25%" in the history event's
    // summary.
    child<juce::Slider>(Id::morph).setValue(0.25, juce::sendNotificationSync);

    click("mergeButton");
    EXPECT_TRUE(dialogs->warnings.empty());
    EXPECT_FALSE(processor->hasImportedIrProfile());
    EXPECT_EQ(text("loadedIrNameLabel"), "NO IR SELECTED");

    // The merge makes its new Character the active one, so reading the active id finds it.
    const auto merged = processor->getCharacter(processor->getActiveCharacterId());
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->name, "Hall(1)+Big Church");
    EXPECT_EQ(merged->managerRowId, "stock:Hall");
    EXPECT_EQ(merged->mergeCount, 1);
    EXPECT_EQ(merged->blendPercent, "25%");
    // An empty parent means the first merge descends from the stock Hall row rather than from a
    // stored Character.
    EXPECT_EQ(merged->parentCharacterId, "");
    EXPECT_EQ(merged->sourceDnaId, dnaId);
    ASSERT_TRUE(merged->historyNodes.isArray());
    ASSERT_EQ(merged->historyNodes.size(), 1);
    EXPECT_EQ(merged->historyNodes[0]["character_id"].toString(), merged->characterId);
    EXPECT_EQ(merged->parameterState["result_character_name"].toString(), "Hall(1)+Big Church");
    EXPECT_EQ(merged->parameterState["character_id"].toString(), merged->characterId);

    const auto history = processor->getLibraryEntryHistory(dnaId);
    // Exactly one merge event is required here, so the summary check in the loop below runs once.
    ASSERT_EQ(mergeEventCount(*processor, dnaId), 1);
    for (const auto& event : history)
    {
        if (event.type == "character_merged")
        {
            EXPECT_EQ(event.summary, "Merged into Hall(1)+Big Church at 25%");
        }
    }

    // The lineage shows it: the Hall row holds the stock node, the seeded
    // Character and the merge, and the selector stands on the merge.
    const auto rows = buildCharacterHistorySlots(*processor, "Hall", {}, processor->getActiveCharacterId());
    // Index 1 is the Hall row, second in the family order Room, Hall, Plate; its three nodes are
    // the stock node, the seeded Character and the new merge.
    ASSERT_EQ(rows[1].rowId, "stock:Hall");
    ASSERT_EQ(rows[1].nodes.size(), 3u);
    EXPECT_EQ(rows[1].nodes.back().characterId, merged->characterId);
    EXPECT_EQ(rows[1].selectedCharacterId, merged->characterId);
    // Selector ids are one above the row index, so id 2 is the Hall row, now labelled with the
    // merged Character's name.
    EXPECT_EQ(child<juce::ComboBox>("baseCharacterBox").getSelectedId(), 2);
    EXPECT_EQ(child<juce::ComboBox>("baseCharacterBox").getText(), "Hall(1)+Big Church");

    // Merging again from the merged Character continues its lineage.
    captureIr("big_church.wav");
    editor->refreshPanelsFromProcessor();
    click("mergeButton");
    const auto second = processor->getCharacter(processor->getActiveCharacterId());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->name, "Hall(2)+Big Church");
    EXPECT_EQ(second->managerRowId, "stock:Hall");
    EXPECT_EQ(second->parentCharacterId, merged->characterId);
    EXPECT_EQ(second->historyNodes.size(), 2);
}

// A merge whose save fails shows a single "Character" warning, leaves the IR loaded, logs no merge
// event and keeps the merge button enabled for another try.
TEST_F(CharacterFiles, aMergeWhoseSaveFailsKeepsTheIrAndLogsNothing)
{
    openEditor();
    const auto dnaId = processor->getActiveLibraryEntryId();
    charactersFolder().deleteRecursively();
    // A plain file where the folder should be makes the Character's save fail.
    ASSERT_TRUE(charactersFolder().replaceWithText("not a folder"));

    click("mergeButton");
    ASSERT_EQ(dialogs->warnings.size(), 1u);
    EXPECT_EQ(dialogs->warnings[0].title, "Character");
    EXPECT_TRUE(processor->hasImportedIrProfile());
    EXPECT_EQ(mergeEventCount(*processor, dnaId), 0);
    EXPECT_TRUE(child("mergeButton").isEnabled());
}

// An exported Character imports as a new Character: a fresh id, but the same name, family, blend,
// embedded IR XML and history length, on a selector row of its own.
TEST_F(CharacterFiles, exportThenImportRoundTripsACharacter)
{
    openEditor();
    click("mergeButton");
    const auto merged = processor->getCharacter(processor->getActiveCharacterId());
    ASSERT_TRUE(merged.has_value());

    click("exportButton");
    ASSERT_EQ(dialogs->choices.size(), 1u);
    const auto& request = dialogs->choices[0].request;
    EXPECT_EQ(request.title, "Export Tarnwhistle Character");
    EXPECT_TRUE(request.saving);
    EXPECT_EQ(request.patterns, "*.tarnchar");
    EXPECT_EQ(request.initialFile, juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                                       .getChildFile("Hall(1)+Big Church.tarnchar"));

    // A typed name without the extension gains it.
    const auto typed = home.folder().getChildFile("shared");
    // The chooser's callback receives the typed path; export appends ".tarnchar" when it is
    // missing, so the file checked is typed.withFileExtension(".tarnchar").
    dialogs->choices[0].done(typed);
    const auto exported = typed.withFileExtension(".tarnchar");
    ASSERT_TRUE(exported.existsAsFile());
    EXPECT_TRUE(dialogs->warnings.empty());

    click("importButton");
    ASSERT_EQ(dialogs->choices.size(), 2u);
    EXPECT_EQ(dialogs->choices[1].request.title, "Import Tarnwhistle Character");
    EXPECT_FALSE(dialogs->choices[1].request.saving);
    dialogs->choices[1].done(exported);
    EXPECT_TRUE(dialogs->warnings.empty());

    const auto imported = processor->getCharacter(processor->getActiveCharacterId());
    ASSERT_TRUE(imported.has_value());
    // The import gets a new id, so it stands beside the original, which stays stored.
    EXPECT_NE(imported->characterId, merged->characterId);
    EXPECT_EQ(imported->name, merged->name);
    EXPECT_EQ(imported->family, merged->family);
    EXPECT_EQ(imported->blendPercent, merged->blendPercent);
    // Comparing the JSON text of the embedded IR XML checks that the IR travels inside the
    // exported file.
    EXPECT_EQ(juce::JSON::toString(imported->parameterState["embedded_imported_ir_xml"]),
              juce::JSON::toString(merged->parameterState["embedded_imported_ir_xml"]));
    EXPECT_EQ(imported->historyNodes.size(), merged->historyNodes.size());

    // The import has a row of its own, selected in the BASE CHARACTER selector.
    auto& selector = child<juce::ComboBox>("baseCharacterBox");
    // The six stock rows plus the import's own row give 7 items, and the seventh, the import, is
    // the one selected.
    EXPECT_EQ(selector.getNumItems(), 7);
    EXPECT_EQ(selector.getSelectedId(), 7);
    EXPECT_EQ(selector.getText(), imported->name);
}

TEST_F(CharacterFiles, exportNeverReplacesAFileWithoutAsking)
{
    openEditor();
    const auto existing = home.folder().getChildFile("taken.tarnchar");
    ASSERT_TRUE(existing.replaceWithText("keep me"));

    // A stock Character is exported from the current state; ".txt" becomes ".tarnchar",
    // and that name is taken: the user is asked.
    click("exportButton");
    EXPECT_EQ(dialogs->choices[0].request.initialFile.getFileName(), "Hall.tarnchar");
    // "taken.txt" becomes "taken.tarnchar", which exists, so the editor asks before writing;
    // declining below leaves "keep me" in place.
    dialogs->choices[0].done(home.folder().getChildFile("taken.txt"));
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].confirmText, "Replace");
    dialogs->questions[0].done(false);
    EXPECT_EQ(existing.loadFileAsString(), "keep me");

    click("exportButton");
    dialogs->choices[1].done(home.folder().getChildFile("taken.txt"));
    ASSERT_EQ(dialogs->questions.size(), 2u);
    // Accepting the "Replace" question overwrites the file, and no warning follows.
    dialogs->questions[1].done(true);
    EXPECT_NE(existing.loadFileAsString(), "keep me");
    EXPECT_TRUE(dialogs->warnings.empty());

    // The chooser itself warns about the name it shows.
    // (Its own overwrite question covers a name that already ends in .tarnchar.)
    click("exportButton");
    // A name already ending in ".tarnchar" brings no question from the editor: the count stays at
    // 2, because the chooser asks on its own.
    dialogs->choices[2].done(existing);
    EXPECT_EQ(dialogs->questions.size(), 2u);
}

// A cancelled chooser changes nothing and warns of nothing; a file that is not an export warns
// "Import Character" and leaves the character version unchanged; exporting into a missing folder
// warns.
TEST_F(CharacterFiles, failedOrCancelledFilesShowTheirBoxOrNothing)
{
    openEditor();
    const auto version = processor->getCharacterVersion();

    click("importButton");
    // An empty juce::File is what a cancelled chooser answers, for import and for export alike.
    dialogs->choices[0].done(juce::File());
    click("exportButton");
    dialogs->choices[1].done(juce::File());
    EXPECT_TRUE(dialogs->warnings.empty());

    const auto notAnExport = home.folder().getChildFile("notes.tarnchar");
    ASSERT_TRUE(notAnExport.replaceWithText("hello"));
    click("importButton");
    dialogs->choices[2].done(notAnExport);
    ASSERT_EQ(dialogs->warnings.size(), 1u);
    EXPECT_EQ(dialogs->warnings[0].title, "Import Character");
    EXPECT_EQ(processor->getCharacterVersion(), version);

    click("exportButton");
    dialogs->choices[3].done(home.folder().getChildFile("missing folder").getChildFile("x.tarnchar"));
    ASSERT_GE(dialogs->warnings.size(), 1u);
}

// Choosing a selector row activates the Character it stands for, and the panel, the selector and
// the blend-toward box follow that Character, including after it is renamed elsewhere.
TEST_F(CharacterFiles, choosingASelectorRowActivatesItsCharacter)
{
    openEditor();
    // Plate is not the base; choose the Hall row while Plate is the base, so it stands for the stored
    // Character.
    setValue(Id::spaceCharacter, 2.0f);
    editor->refreshPanelsFromProcessor();
    // Row id 2 is Hall; with Plate as the base it stands for the stored "Hall(1)+Old Church", so
    // choosing it activates that Character.
    choose("baseCharacterBox", 2);
    EXPECT_EQ(processor->getActiveCharacterId(), storedCharacter.characterId);
    EXPECT_EQ(child<juce::ComboBox>("baseCharacterBox").getSelectedId(), 2);
    EXPECT_EQ(child<juce::ComboBox>("blendTowardBox").getSelectedId(), 2);
    EXPECT_TRUE(text("loadedIrDescriptionLabel").contains("Base Character Hall(1)+Old Church"));

    // The active Character renamed elsewhere: the panel and the selector follow.
    ASSERT_TRUE(processor->renameCharacter(storedCharacter.characterId, "Hall Renamed").wasOk());
    // A rename done through the processor reaches the selector text and the description only after
    // the panels are refreshed.
    editor->refreshPanelsFromProcessor();
    EXPECT_EQ(child<juce::ComboBox>("baseCharacterBox").getText(), "Hall Renamed");
    EXPECT_TRUE(text("loadedIrDescriptionLabel").contains("Base Character Hall Renamed"));
}
} // namespace
} // namespace tarnwhistle::test
