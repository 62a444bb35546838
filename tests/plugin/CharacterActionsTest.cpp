/*
 * Checks the processor's Character actions: saving, renaming, deleting nodes and whole rows,
 * activating a row at a node, and exporting and importing Character files. The fixture adds a
 * CharacterStore on the fixture's root, which the processor also reads, plus helpers that write
 * Character files straight to disk with chosen times, read stored rows back, set parameters in
 * their own units, and build parameter snapshots. Most tests take a Counters snapshot before an
 * action and compare it with movedIn afterwards, so each pins which of the four counts that action
 * changes. A refused action must leave counts, parameters, the imported IR and stored files as
 * they were.
 */
#include "library/CharacterJson.h"
#include "library/CharacterStore.h"
#include "library/JsonFile.h"
#include "library/StorePaths.h"
#include "plugin/ProfileState.h"
#include "tests/plugin/ActionsFixture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestAudioFiles.h"
#include "voicing/CharacterRowId.h"
#include "voicing/StockCharacters.h"

using tarnwhistle::CharacterRow;
using tarnwhistle::test::ActionsFixture;
using tarnwhistle::test::Counters;

namespace
{
class CharacterActions : public ActionsFixture
{
protected:
    // Reads the same folder the helpers write into, so stored() sees what the processor wrote and
    // the processor sees files made by writeCharacter.
    tarnwhistle::CharacterStore characters{root};

    /** Writes a Character file as it would be after its last save, with the
        given update time (and, unless given, made then too), so that the
        newest-first order is known. */
    CharacterRow writeCharacter(const juce::String& id, const juce::String& name, const juce::String& family,
                                const juce::String& rowId, const juce::String& selected,
                                juce::int64 updatedAt, const juce::var& snapshot = {}, juce::int64 createdAt = 0)
    {
        CharacterRow row;
        row.characterId = id;
        row.name = name;
        row.family = family;
        row.managerRowId = rowId;
        row.managerSelectedCharacterId = selected;
        // A createdAt of zero or less means "made when last saved"; theSuccessorIsTheLastMade...
        // passes a creation time 8 s before the update time to split the two orders.
        row.createdAt = createdAt > 0 ? createdAt : updatedAt;
        row.updatedAt = updatedAt;
        row.parameterState = snapshot;
        // The Characters folder is made first so the JSON write has somewhere to go; it is
        // harmless when the folder already exists.
        root.getChildFile("Characters").createDirectory();
        // EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(tarnwhistle::writeJsonFile(tarnwhistle::characterFileFor(root, id),
                                               tarnwhistle::characterRowToJson(row)));
        return row;
    }

    CharacterRow stored(const juce::String& id) const
    {
        // Loads from disk, not from the processor, so a test sees what was really written.
        const auto row = characters.loadCharacter(id);
        // A missing file is a failure tagged with the id, and a default row is returned so the
        // test can go on.
        EXPECT_TRUE(row.has_value()) << id;
        return row.value_or(CharacterRow{});
    }

    void set(const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter(id);
        // The value is in the parameter's own range and is mapped to 0..1 first, so set("mix",
        // 0.42f) lands as mix 0.42 and set("spaceCharacter", 4.0f) picks choice 4.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    static juce::var snapshot(std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        // The var takes a reference to the object; a key given twice keeps its last value, since
        // setProperty replaces.
        auto* object = new juce::DynamicObject();
        for (const auto& [key, value] : properties)
            object->setProperty(key, value);
        return juce::var(object);
    }

    /** Makes a library entry active, so that clearing the imported IR shows. */
    void activateAnEntry() { ASSERT_TRUE(processor.activateLibraryEntry(storeEntry().dnaId, false).wasOk()); }

    // Fixed ids let a test write files whose row and selection links point at each other before
    // the processor touches them; idOld, idMid and idNew differ only in the last digit.
    static constexpr const char* rowA = "aaaaaaaa-0000-4000-8000-000000000001";
    static constexpr const char* idOld = "c0000000-0000-4000-8000-000000000001";
    static constexpr const char* idMid = "c0000000-0000-4000-8000-000000000002";
    static constexpr const char* idNew = "c0000000-0000-4000-8000-000000000003";
    static constexpr const char* idHall = "c0000000-0000-4000-8000-000000000004";
};
} // namespace

TEST_F(CharacterActions, savingFillsTheGapsAndMakesTheCharacterActive)
{
    // Taken before the parameter change, so the expected string covers both the set and the save.
    const Counters counters = Counters::of(processor);
    set("mix", 0.42f);

    CharacterRow row;
    // Leading, trailing and doubled spaces go, but the text itself stays: "  hall  v2.1 " becomes
    // "hall v2.1", and the family is expected to come out as the stock family "Hall".
    row.name = "  hall  v2.1 ";
    CharacterRow saved;
    ASSERT_TRUE(processor.saveCharacter(row, &saved).wasOk());
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 1");

    EXPECT_TRUE(saved.characterId.isNotEmpty());
    EXPECT_EQ(saved.name, "hall v2.1"); // typed names keep their full stops
    EXPECT_EQ(saved.family, "Hall");
    EXPECT_EQ(saved.managerRowId, "stock:Hall");
    EXPECT_EQ(saved.managerSelectedCharacterId, saved.characterId);
    EXPECT_GT(saved.createdAt, 0);
    // The saved parameter state is the live one at save time, here mix 0.42.
    EXPECT_NEAR(static_cast<double>(saved.parameterState["mix"]), 0.42, 1e-6);
    EXPECT_EQ(processor.getActiveCharacterId(), saved.characterId);

    // No name, no family: the fallback name and no stock row.
    ASSERT_TRUE(processor.saveCharacter(CharacterRow{}, &saved).wasOk());
    EXPECT_EQ(saved.name, "Imported Character");
    EXPECT_TRUE(saved.managerRowId.isEmpty());
    EXPECT_EQ(processor.getCharacters().size(), 2);
}

TEST_F(CharacterActions, renamingKeepsWhatWasTypedAndFollowsTheActiveCharacter)
{
    CharacterRow row, saved;
    row.name = "Vault";
    row.family = "Chamber";
    ASSERT_TRUE(processor.saveCharacter(row, &saved).wasOk());

    const Counters counters = Counters::of(processor);
    // The name is tidied the same way as on save; the Character renamed is the active one from the
    // save above.
    ASSERT_TRUE(processor.renameCharacter(saved.characterId, "  Hall   v2.1 ").wasOk());
    EXPECT_EQ(stored(saved.characterId).name, "Hall v2.1");
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 1");

    juce::MemoryBlock chunk;
    // The state chunk carries the active Character's name, so a rename of the active Character
    // must reach the host state too.
    processor.getStateInformation(chunk);
    const std::string bytes(static_cast<const char*>(chunk.getData()), chunk.getSize());
    EXPECT_NE(bytes.find("activeCharacterName=\"Hall v2.1\""), std::string::npos);

    // An unknown id fails with its own message, and the counts still show only the rename.
    EXPECT_EQ(processor.renameCharacter("c0000000-0000-4000-8000-00000000dead", "X").getErrorMessage(),
              "Character was not found");
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 1");
}

TEST_F(CharacterActions, deletingMovesTheRowsSelectionToTheNewestRemaining)
{
    writeCharacter(idOld, "Old", "Hall", rowA, idMid, 1'700'000'001'000);
    writeCharacter(idMid, "Mid", "Hall", rowA, idMid, 1'700'000'002'000);
    writeCharacter(idNew, "New", "Hall", rowA, idMid, 1'700'000'003'000);
    // A row id left empty with family Hall is a node of the stock Hall row, as the row-deletion
    // test marks, so it sits outside rowA although it too selects idMid.
    writeCharacter(idHall, "Other", "Hall", "", idMid, 1'700'000'004'000); // another row

    Counters counters = Counters::of(processor);
    // rowA selected idMid; of the two left, New (1'700'000'003'000) is newer than Old
    // (1'700'000'001'000), so both must now select New.
    ASSERT_TRUE(processor.deleteCharacter(idMid).wasOk());
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 1");
    EXPECT_EQ(stored(idOld).managerSelectedCharacterId, idNew);
    EXPECT_EQ(stored(idNew).managerSelectedCharacterId, idNew);
    EXPECT_EQ(stored(idHall).managerSelectedCharacterId, idMid); // not of that row
    // A moved selection does not make a Character newer.
    EXPECT_EQ(stored(idOld).updatedAt, 1'700'000'001'000);

    // With New gone too, Old is the only node of rowA and selects itself.
    ASSERT_TRUE(processor.deleteCharacter(idNew).wasOk());
    EXPECT_EQ(stored(idOld).managerSelectedCharacterId, idOld);
    ASSERT_TRUE(processor.deleteCharacter(idOld).wasOk());
    // Only the stock-row node (idHall) is left.
    EXPECT_EQ(processor.getCharacters().size(), 1);

    counters = Counters::of(processor);
    // A second delete of the same id and an empty id both fail without changing any count.
    EXPECT_EQ(processor.deleteCharacter(idOld).getErrorMessage(), "Character was not found");
    EXPECT_EQ(processor.deleteCharacter("").getErrorMessage(), "Character was not found");
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
}

TEST_F(CharacterActions, theSuccessorIsTheLastMadeEvenWhenAnOlderOneWasSavedSince)
{
    // Old was renamed after New was made: its save time is the latest, yet New
    // stays the newest node of the lineage.
    writeCharacter(idOld, "Old", "Hall", rowA, idMid, 1'700'000'009'000, {}, 1'700'000'001'000);
    writeCharacter(idMid, "Mid", "Hall", rowA, idMid, 1'700'000'002'000);
    writeCharacter(idNew, "New", "Hall", rowA, idMid, 1'700'000'003'000);

    // Mid's successor is New, made at 1'700'000'003'000, not Old, whose update time
    // 1'700'000'009'000 is the latest but whose creation time 1'700'000'001'000 is the earliest.
    ASSERT_TRUE(processor.deleteCharacter(idMid).wasOk());
    EXPECT_EQ(stored(idOld).managerSelectedCharacterId, idNew);
    EXPECT_EQ(stored(idNew).managerSelectedCharacterId, idNew);
}

TEST_F(CharacterActions, deletingTheActiveCharacterForgetsItsEmbeddedIr)
{
    // The fixture's hall entry's profile, as XML text, stands in for an IR that the Character
    // carries inside its snapshot.
    const auto embedded = tarnwhistle::profileToXmlString(hallEntry().profile);
    writeCharacter(idOld, "Old", "Hall", rowA, idOld, 1'700'000'001'000,
                   snapshot({{"embedded_ir_blend_amount", 0.5}, {"embedded_imported_ir_xml", embedded}}));
    ASSERT_TRUE(processor.activateCharacterRow(rowA, idOld).wasOk());
    ASSERT_EQ(processor.getActiveCharacterId(), idOld);
    // While this Character is active its embedded IR keys are part of the sound snapshot.
    ASSERT_TRUE(processor.createSoundSnapshot().hasProperty("embedded_ir_blend_amount"));

    // Deleting the active Character leaves no Character active and drops its embedded IR from the
    // sound.
    ASSERT_TRUE(processor.deleteCharacter(idOld).wasOk());
    EXPECT_TRUE(processor.getActiveCharacterId().isEmpty());
    EXPECT_FALSE(processor.createSoundSnapshot().hasProperty("embedded_ir_blend_amount"));
}

TEST_F(CharacterActions, stockRowsAreNeverDeletedAndOtherRowsGoWhole)
{
    writeCharacter(idOld, "Old", "Hall", rowA, idOld, 1'700'000'001'000);
    writeCharacter(idMid, "Mid", "Hall", rowA, idOld, 1'700'000'002'000);
    writeCharacter(idHall, "Big", "Hall", "", idHall, 1'700'000'003'000); // stock:Hall

    const Counters counters = Counters::of(processor);
    // Stock-prefixed ids in any letter case, with an unknown family or no family, and the empty id
    // are all refused with "could not be deleted", unlike an unknown ordinary id below, which is
    // "not found".
    for (const auto* rowId : {"stock:Hall", "STOCK:Hall", "Stock:nonsense", "stock:", ""})
        EXPECT_EQ(processor.deleteCharacterRow(rowId).getErrorMessage(), "Character row could not be deleted")
            << rowId;
    EXPECT_EQ(processor.deleteCharacterRow("bbbbbbbb-0000-4000-8000-000000000001").getErrorMessage(),
              "Character row was not found");
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
    EXPECT_EQ(processor.getCharacters().size(), 3);

    // Making a node of rowA active first shows that deleting the whole row also clears the active
    // Character.
    ASSERT_TRUE(processor.activateCharacterRow(rowA, idMid).wasOk());
    // Both of rowA's nodes go at once; the stock Hall node stays.
    ASSERT_TRUE(processor.deleteCharacterRow(rowA).wasOk());
    const auto left = processor.getCharacters();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].characterId, idHall);
    EXPECT_TRUE(processor.getActiveCharacterId().isEmpty());
}

TEST_F(CharacterActions, activatingANodeLoadsItsSoundAndRewritesOnlyChangedSelections)
{
    writeCharacter(idOld, "Old", "Plate", rowA, idMid, 1'700'000'001'000,
                   snapshot({{"mix", 0.31}, {"predelay_ms", 57.0}, {"morph_amount", 0.8}}));
    writeCharacter(idMid, "Mid", "Plate", rowA, idMid, 1'700'000'002'000);
    writeCharacter(idNew, "New", "Plate", rowA, idOld, 1'700'000'003'000);
    // idNew already selects idOld, so activating idOld must leave its file untouched; an old
    // modification time shows any rewrite.
    const auto unchanged = characters.loadCharacter(idNew)->file;
    ASSERT_TRUE(juce::File(unchanged).setLastModificationTime(juce::Time(2001, 0, 1, 12, 0)));
    activateAnEntry();

    const Counters counters = Counters::of(processor);
    // Activation sets parameters from the snapshot, drops the imported IR and the active library
    // entry, and rewrites selections.
    ASSERT_TRUE(processor.activateCharacterRow(rowA, idOld).wasOk());
    EXPECT_EQ(counters.movedIn(processor), "1 1 0 1");

    EXPECT_NEAR(raw("mix"), 0.31f, 1e-6f);
    EXPECT_NEAR(raw("predelayMs"), 57.0f, 1e-4f);
    // The character parameters are choices, so their raw value is the stock family's index in the
    // stock name list.
    const auto plate = static_cast<float>(tarnwhistle::stockCharacterNames().indexOf("Plate"));
    EXPECT_EQ(raw("spaceCharacter"), plate);
    EXPECT_EQ(raw("morphTargetCharacter"), plate);
    // The snapshot held morph_amount 0.8, yet morph is expected at 0.
    EXPECT_EQ(raw("morph"), 0.0f);
    EXPECT_FALSE(processor.hasImportedIrProfile());
    EXPECT_TRUE(processor.getActiveLibraryEntryId().isEmpty());
    EXPECT_EQ(processor.getActiveCharacterId(), idOld);

    // Every node of the row selects the chosen one; the order stays.
    const auto rows = processor.getCharacters();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].characterId, idNew);
    EXPECT_EQ(rows[1].characterId, idMid);
    EXPECT_EQ(rows[2].characterId, idOld);
    for (const auto& row : rows)
        EXPECT_EQ(row.managerSelectedCharacterId, idOld) << row.name;
    // Mid's file was rewritten for its new selection but keeps its update time.
    EXPECT_EQ(stored(idMid).updatedAt, 1'700'000'002'000);
    EXPECT_EQ(juce::File(unchanged).getLastModificationTime(), juce::Time(2001, 0, 1, 12, 0));
}

TEST_F(CharacterActions, theBuiltInNodeOfAStockRowSelectsTheStockCharacter)
{
    writeCharacter(idHall, "Big", "Hall", "", idHall, 1'700'000'001'000);
    const auto embedded = tarnwhistle::profileToXmlString(hallEntry().profile);
    writeCharacter(idOld, "Old", "Plate", rowA, idOld, 1'700'000'002'000,
                   snapshot({{"embedded_ir_blend_amount", 0.5}, {"embedded_imported_ir_xml", embedded}}));
    ASSERT_TRUE(processor.activateCharacterRow(rowA, idOld).wasOk());
    activateAnEntry();
    set("morph", 0.6f);

    const Counters counters = Counters::of(processor);
    // An empty Character id activates the stock row's built-in node: the stock Hall sound, not a
    // stored Character.
    ASSERT_TRUE(processor.activateCharacterRow("stock:Hall", "").wasOk());
    EXPECT_EQ(counters.movedIn(processor), "1 1 0 1");
    // Hall's stored node now selects nothing, which marks the built-in node as chosen; rowA's
    // selection is left alone.
    EXPECT_TRUE(stored(idHall).managerSelectedCharacterId.isEmpty());
    EXPECT_EQ(stored(idOld).managerSelectedCharacterId, idOld);
    const auto hall = static_cast<float>(tarnwhistle::stockCharacterNames().indexOf("Hall"));
    EXPECT_EQ(raw("spaceCharacter"), hall);
    EXPECT_EQ(raw("morphTargetCharacter"), hall);
    EXPECT_EQ(raw("morph"), 0.0f);
    EXPECT_FALSE(processor.hasImportedIrProfile());
    EXPECT_FALSE(processor.createSoundSnapshot().hasProperty("embedded_ir_blend_amount"));
    // The stock sound replaces whatever the earlier Character embedded, and no Character is
    // active.
    EXPECT_TRUE(processor.getActiveCharacterId().isEmpty());
}

TEST_F(CharacterActions, aRefusedActivationChangesNothing)
{
    writeCharacter(idOld, "Old", "Plate", rowA, idOld, 1'700'000'001'000);
    activateAnEntry();
    set("morph", 0.6f);

    const Counters counters = Counters::of(processor);
    // An empty row id is refused as an unknown row, and a Character that is not in the file set as
    // "not found".
    EXPECT_EQ(processor.activateCharacterRow("", idOld).getErrorMessage(), "Character row was not found");
    EXPECT_EQ(processor.activateCharacterRow(rowA, idMid).getErrorMessage(), "Character was not found");
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
    // Morph, the imported IR and the stored selection are as they were before both refusals.
    EXPECT_EQ(raw("morph"), 0.6f);
    EXPECT_TRUE(processor.hasImportedIrProfile());
    EXPECT_EQ(stored(idOld).managerSelectedCharacterId, idOld);
}

TEST_F(CharacterActions, anExportedCurrentCharacterImportsAsANewCharacterWithItsSound)
{
    set("mix", 0.27f);
    set("width", 0.4f);
    set("spaceCharacter", 1.0f);
    // The folders on the path do not exist yet, and one name has a space; export must make them.
    const auto file = home.folder().getChildFile("exports/new folder/hall.tarnchar");
    const Counters counters = Counters::of(processor);
    ASSERT_TRUE(
        processor.exportCurrentCharacter(file, "Hall v2.1", "hall", juce::var(juce::Array<juce::var>{}))
            .wasOk());
    EXPECT_TRUE(file.existsAsFile());
    // Exporting the current sound stores nothing and changes no count.
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
    EXPECT_TRUE(processor.getCharacters().isEmpty());

    set("mix", 0.9f);
    set("width", 1.0f);
    set("spaceCharacter", 4.0f);
    set("morph", 0.5f);
    activateAnEntry();

    CharacterRow first, second;
    const Counters before = Counters::of(processor);
    // The import must bring back the exported sound over every later change, drop the library IR,
    // and make the new Character active.
    ASSERT_TRUE(processor.importCharacterFile(file, &first).wasOk());
    EXPECT_EQ(before.movedIn(processor), "1 1 0 1");
    EXPECT_EQ(first.name, "Hall v2.1");
    EXPECT_EQ(first.family, "Hall");
    EXPECT_EQ(first.managerSelectedCharacterId, first.characterId);
    EXPECT_NEAR(raw("mix"), 0.27f, 1e-6f);
    EXPECT_NEAR(raw("width"), 0.4f, 1e-6f);
    EXPECT_EQ(raw("spaceCharacter"), 1.0f);
    EXPECT_EQ(raw("morph"), 0.0f);
    EXPECT_FALSE(processor.hasImportedIrProfile());
    EXPECT_EQ(processor.getActiveCharacterId(), first.characterId);

    // Importing the same file again gives a new Character on a new row whose id is the one
    // characterRowId derives for it.
    ASSERT_TRUE(processor.importCharacterFile(file, &second).wasOk());
    EXPECT_NE(second.characterId, first.characterId);
    EXPECT_NE(second.managerRowId, first.managerRowId);
    EXPECT_EQ(tarnwhistle::characterRowId(second), second.managerRowId);
    EXPECT_EQ(processor.getCharacters().size(), 2);

    // A stored Character exports as it is and comes back as another one.
    const auto again = home.folder().getChildFile("again.tarnchar");
    // A stored Character exports as it stands, so its re-import keeps its name.
    ASSERT_TRUE(processor.exportCharacterRow(first.characterId, again).wasOk());
    CharacterRow third;
    ASSERT_TRUE(processor.importCharacterFile(again, &third).wasOk());
    EXPECT_EQ(third.name, "Hall v2.1");
    EXPECT_EQ(processor.getCharacters().size(), 3);

    // Exporting an id that is not stored fails with "not found".
    EXPECT_EQ(processor.exportCharacterRow(idMid, again).getErrorMessage(), "Character was not found");
}

TEST_F(CharacterActions, anImportOutsideTheStockFamiliesSelectsRoom)
{
    const auto file = home.folder().getChildFile("odd.tarnchar");
    CharacterRow row;
    row.characterId = idOld;
    row.name = "Spaceship";
    row.family = "Spaceship";
    // The snapshot names character index 4, yet a family outside the stock list is expected to set
    // both character choices to 0.
    row.parameterState = snapshot({{"character_index", 4}, {"mix", 0.5}});
    ASSERT_TRUE(tarnwhistle::writeJsonFile(file, tarnwhistle::characterRowToJson(row)));

    ASSERT_TRUE(processor.importCharacterFile(file).wasOk());
    EXPECT_EQ(raw("spaceCharacter"), 0.0f);
    EXPECT_EQ(raw("morphTargetCharacter"), 0.0f);
}

TEST_F(CharacterActions, aFileThatIsNotACharacterIsRefused)
{
    const auto scene = home.folder().getChildFile("scene.tarnchar");
    // Valid JSON whose kind is not a Character export is refused the same way as a file that does
    // not exist.
    ASSERT_TRUE(scene.replaceWithText(R"({"kind":"tarnscene","character_id":"x"})"));
    activateAnEntry();

    const Counters counters = Counters::of(processor);
    CharacterRow imported;
    imported.name = "untouched";
    for (const auto& file : {scene, home.folder().getChildFile("missing.tarnchar")})
        EXPECT_EQ(processor.importCharacterFile(file, &imported).getErrorMessage(),
                  "File is not a Tarnwhistle Character export");
    // The out row is only written on success.
    EXPECT_EQ(imported.name, "untouched");
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
    // The active library entry's IR survives the refused imports.
    EXPECT_TRUE(processor.hasImportedIrProfile());
    EXPECT_TRUE(processor.getCharacters().isEmpty());
}

TEST_F(CharacterActions, anImportWhoseStoredCopyWouldNotReadBackFails)
{
    // Readable as it comes, but three times as long once its é are written
    // escaped: past the cap every store file is read with.
    const auto file = home.folder().getChildFile("big.tarnchar");
    // 1 << 20 copies of é are 2 MiB in UTF-8; written as six-byte escapes they grow to 6 MiB.
    const auto text = juce::String::repeatedString(juce::CharPointer_UTF8("\xc3\xa9"), 1 << 20);
    ASSERT_TRUE(file.replaceWithText(R"({"kind": "tarnchar", "character_id": "x", "history_nodes": [")" +
                                     text + R"("]})"));

    const Counters counters = Counters::of(processor);
    CharacterRow imported;
    imported.name = "untouched";
    // The import is refused when its stored copy is written, and nothing is stored, changed or
    // returned.
    EXPECT_EQ(processor.importCharacterFile(file, &imported).getErrorMessage(),
              "Could not write Character file");
    EXPECT_EQ(imported.name, "untouched");
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
    EXPECT_TRUE(processor.getCharacters().isEmpty());
}

TEST_F(CharacterActions, ConcurrencyAnImportDuringAFolderCaptureLeavesTheCaptureWhole)
{
    const auto irs = home.folder().getChildFile("irs");
    for (int i = 0; i < 3; ++i)
    {
        // Three stereo two-second files at 48 kHz, differing in the fourth argument (0.8, 1.4,
        // 2.0) and in their seeds 1, 2, 3.
        const auto noise =
            tarnwhistle::test::makeDecayingNoise(2, 48000 * 2, 48000.0, 0.8 + 0.6 * i, juce::int64(i + 1));
        ASSERT_TRUE(tarnwhistle::test::writeTestAudioFile(
            irs.getChildFile("hall_" + juce::String(i) + ".wav"), noise, 48000.0));
    }
    const auto file = home.folder().getChildFile("plate.tarnchar");
    ASSERT_TRUE(processor.exportCurrentCharacter(file, "Plate", "plate", {}).wasOk());

    // The capture runs in the background; the import below happens while it is still running.
    processor.captureIrFolderToLibrary(irs);
    ASSERT_TRUE(processor.isBatchCaptureRunning());
    CharacterRow imported;
    ASSERT_TRUE(processor.importCharacterFile(file, &imported).wasOk());
    EXPECT_TRUE(processor.isBatchCaptureRunning());

    // The message loop must run so the capture and its analysis can finish; 120000 bounds the
    // wait.
    ASSERT_TRUE(tarnwhistle::test::runMessageLoopUntil(
        [&] { return !processor.isBatchCaptureRunning() && !processor.isAnalysisRunning(); }, 120000));

    const auto progress = processor.getCaptureProgress();
    EXPECT_EQ(progress.total, 3);
    EXPECT_EQ(progress.processed, 3);
    EXPECT_EQ(processor.getCaptureRows().size(), 3);
    EXPECT_TRUE(processor.getStatusMessage().startsWith("Folder capture complete: irs"));
    // Every processed file ends up either added or held for review.
    EXPECT_EQ(processor.getLibraryEntries(true).size(), progress.added + progress.review);
    // The capture may make a new entry active only when it added one.
    if (progress.added > 0)
    {
        EXPECT_TRUE(processor.getActiveLibraryEntryId().isNotEmpty());
    }
    // The capture does not replace the Character that was imported during it.
    EXPECT_EQ(processor.getActiveCharacterId(), imported.characterId);
}
