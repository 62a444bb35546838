/*
 * Tests the store of Character files kept in a Characters folder under the fixture's root: a saved
 * row loads back, the list is ordered newest first, rename and delete act by id, and names and
 * families are tidied both on save and on load. The fixture's helpers build a filled row, save it
 * and load it again, so each test compares what came back from disk rather than what was passed
 * in. The time zone is fixed one hour east of UTC so that written timestamps carry a known offset,
 * and short sleeps keep successive saves on different milliseconds.
 */
#include "library/CharacterStore.h"
#include "library/CharacterJson.h"
#include "library/JsonFile.h"
#include "library/RecordIds.h"
#include "tests/library/LibraryFixture.h"

namespace tarnwhistle::test
{
namespace
{

class CharacterStoreTest : public LibraryFixture
{
protected:
    CharacterStore characters{root};

    void SetUp() override
    {
        LibraryFixture::SetUp();
        // Fixes the zone so timestamps are written with a +01:00 offset, as the file format test
        // expects.
        useZoneOneHourEastOfUtc();
    }

    juce::File folder() const { return root.getChildFile("Characters"); }

    // The family is given lower case; the tests show the store keeps it as the display name, for
    // example hall as Hall.
    static CharacterRow rowNamed(const juce::String& name, const juce::String& family = "hall")
    {
        CharacterRow row;
        row.characterId = createRecordId();
        row.name = name;
        row.family = family;
        row.managerRowId = "stock:Hall";
        row.blendPercent = "40";
        row.mergeCount = 2;
        row.parameterState = parseStoreJson(R"({"decay": 2.5, "macros": [1, 2]})");
        row.historyNodes = parseStoreJson(R"([{"id": "n1", "label": "Hall"}])");
        return row;
    }

    // Fails the test on a save error, then returns the row as loaded from disk, or an empty
    // CharacterRow if loading fails, so later checks fail on its fields instead of crashing.
    CharacterRow save(const CharacterRow& row)
    {
        const auto result = characters.saveCharacter(row);
        EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
        return characters.loadCharacter(row.characterId).value_or(CharacterRow());
    }

    juce::StringArray listedNames() const
    {
        juce::StringArray names;
        for (const auto& row : characters.listCharacters())
            names.add(row.name);
        return names;
    }

    // A 3 ms pause so the next save gets a later millisecond; the newest-first order and the rise
    // of updatedAt on rename both depend on it.
    static void waitForTheClock() { juce::Thread::sleep(3); }
};

TEST_F(CharacterStoreTest, savedCharactersListNewestFirstLoadRenameAndDelete)
{
    const auto first = save(rowNamed("First"));
    waitForTheClock();
    const auto second = save(rowNamed("Second"));
    EXPECT_EQ(listedNames(), juce::StringArray({"Second", "First"}));

    // Saved with family hall, so it comes back as the display name.
    EXPECT_EQ(first.family, "Hall");
    EXPECT_EQ(first.blendPercent, "40");
    EXPECT_EQ(first.mergeCount, 2);
    EXPECT_EQ(juce::JSON::toString(first.parameterState), juce::JSON::toString(rowNamed("x").parameterState));
    EXPECT_EQ(first.historyNodes[0]["id"].toString(), "n1");
    // The file is named by the id with the .tarnchar extension inside the Characters folder.
    EXPECT_EQ(first.file, folder().getChildFile(first.characterId + ".tarnchar").getFullPathName());
    EXPECT_GT(first.createdAt, 0);

    waitForTheClock();
    // Rename trims the ends and collapses inner runs of spaces, so the name becomes "Hall v2.1"
    // with its full stop kept.
    ASSERT_TRUE(characters.renameCharacter(first.characterId, "  Hall   v2.1 ").wasOk());
    const auto renamed = characters.loadCharacter(first.characterId);
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->name, "Hall v2.1");
    EXPECT_EQ(renamed->createdAt, first.createdAt);
    EXPECT_GT(renamed->updatedAt, first.updatedAt);
    EXPECT_EQ(juce::JSON::toString(renamed->parameterState), juce::JSON::toString(first.parameterState));
    EXPECT_EQ(juce::JSON::toString(renamed->historyNodes), juce::JSON::toString(first.historyNodes));
    // The renamed row moves to the top because its updatedAt is now the newest, so the list
    // follows updatedAt rather than createdAt.
    EXPECT_EQ(listedNames(), juce::StringArray({"Hall v2.1", "Second"}));

    ASSERT_TRUE(characters.renameCharacter(second.characterId, "   ").wasOk());
    // A blank name is accepted and falls back to the family's display name, here Hall.
    EXPECT_EQ(characters.loadCharacter(second.characterId)->name, "Hall");

    ASSERT_TRUE(characters.deleteCharacter(first.characterId).wasOk());
    EXPECT_EQ(listedNames(), juce::StringArray({"Hall"}));

    // A deleted id, an empty id, a stock row id and a path-like id are all unknown alike to
    // delete, rename and load.
    for (const auto& id :
         {first.characterId, juce::String(), juce::String("stock:Hall"), juce::String("../x")})
    {
        EXPECT_EQ(characters.deleteCharacter(id).getErrorMessage(), "Character was not found") << id;
        EXPECT_EQ(characters.renameCharacter(id, "X").getErrorMessage(), "Character was not found") << id;
        EXPECT_FALSE(characters.loadCharacter(id).has_value()) << id;
    }
}

TEST_F(CharacterStoreTest, typedNamesKeepTheirFullStopsAndFamiliesAreDisplayNames)
{
    struct Case
    {
        const char* name;
        const char* family;
        const char* storedName;
        const char* storedFamily;
    };
    // The tab and the spaces in the second name collapse to single spaces, dark_plate becomes Dark
    // Plate, an empty name takes the family's name, and a blank name with no family becomes
    // Imported Character with the family left empty.
    const Case cases[] = {
        {"Hall v2.1", "hall", "Hall v2.1", "Hall"},
        {"  my.room \t x ", "dark_plate", "my.room x", "Dark Plate"},
        {"", "hall", "Hall", "Hall"},
        {"  ", "", "Imported Character", ""},
    };
    for (const auto& c : cases)
    {
        const auto saved = save(rowNamed(c.name, c.family));
        EXPECT_EQ(saved.name, c.storedName) << c.name;
        EXPECT_EQ(saved.family, c.storedFamily) << c.family;
    }

    // The same rules apply to a file written by something else.
    const auto id = createRecordId();
    // A file holding only a few keys, with its kind in upper case, still loads, so kind is matched
    // regardless of case.
    ASSERT_TRUE(folder()
                    .getChildFile(id + ".tarnchar")
                    .replaceWithText(R"({"kind": "TARNCHAR", "character_id": ")" + id +
                                     R"(", "name": " Plate  2.0 ", "family": "plate"})"));
    const auto read = characters.loadCharacter(id);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->name, "Plate 2.0");
    EXPECT_EQ(read->family, "Plate");
    // A missing parameter_state loads as a void var rather than failing the load.
    EXPECT_TRUE(read->parameterState.isVoid());
}

TEST_F(CharacterStoreTest, writesTheCharacterFileAsOneLineWithItsKeysInOrder)
{
    CharacterRow row;
    row.characterId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    row.family = "hall";
    // juce::Time takes a zero-based month, so the written text shows the month one higher; the
    // final true means local time, which the fixture's zone turns into +01:00 while keeping the
    // 589 milliseconds.
    row.createdAt = juce::Time(2025, 2, 14, 9, 26, 53, 589, true).toMilliseconds();
    ASSERT_TRUE(characters.saveCharacter(row).wasOk());
    EXPECT_TRUE(row.name.isEmpty()) << "the caller's row is not changed";

    const auto text = folder().getChildFile(row.characterId + ".tarnchar").loadFileAsString();
    // The key order is fixed, the name is filled in from the family, and updated_at is left open
    // here because it is the time of the save.
    EXPECT_TRUE(
        text.startsWith(R"({"format_version": 2, "kind": "tarnchar", )"
                        R"("character_id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "Hall", )"
                        R"("family": "Hall", "manager_row_id": "", "manager_selected_character_id": "", )"
                        R"("created_at": "2025-03-14T09:26:53.589+01:00", "updated_at": ")"))
        << text;
    // Unset fields are still written, as empty strings, a zero count, null state and an empty
    // history list.
    EXPECT_TRUE(text.endsWith(
        R"(", "parent_character_id": "", "source_dna_id": "", "last_ir_name": "", )"
        R"("blend_percent": "", "merge_count": 0, "parameter_state": null, "history_nodes": []})"))
        << text;
}

TEST_F(CharacterStoreTest, aCharacterWhoseFileWouldOutgrowTheStoreCapIsNotSaved)
{
    // An import file read with raw UTF-8 grows threefold when its é are written
    // escaped; measured on the text written, it would no longer read back.
    const auto source = home.folder().getChildFile("big.tarnchar");
    // 1 << 20 = 1,048,576 copies of a two-byte character, about 2 MB as read; at the threefold
    // growth noted above, that is about 6 MB once written.
    const auto text = juce::String::repeatedString(juce::CharPointer_UTF8("\xc3\xa9"), 1 << 20);
    ASSERT_TRUE(source.replaceWithText(R"({"kind": "tarnchar", "character_id": "x", "history_nodes": [")" +
                                       text + R"("]})"));
    // Reading such a file succeeds; only saving measures the text against the cap.
    auto row = readCharacterFile(source);
    ASSERT_TRUE(row.has_value());
    row->characterId = createRecordId();

    // The refused save leaves the folder empty, with no partial file, and nothing listed.
    EXPECT_EQ(characters.saveCharacter(*row).getErrorMessage(), "Could not write Character file");
    EXPECT_TRUE(characters.listCharacters().isEmpty());
    EXPECT_EQ(folder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST_F(CharacterStoreTest, aCopiedFileDoesNotListTwiceUnderOneId)
{
    const auto saved = save(rowNamed("Original"));
    const auto original = folder().getChildFile(saved.characterId + ".tarnchar");
    // A copy under another id's name and one under a name that is no id at all; only the original
    // matches the id inside it.
    ASSERT_TRUE(original.copyFileTo(folder().getChildFile(createRecordId() + ".tarnchar")));
    ASSERT_TRUE(original.copyFileTo(folder().getChildFile("Original copy.tarnchar")));

    const auto list = characters.listCharacters();
    ASSERT_EQ(list.size(), 1);
    // The row listed is the original's file, whose name matches its id.
    EXPECT_EQ(list[0].file, original.getFullPathName());
    ASSERT_TRUE(characters.deleteCharacter(list[0].characterId).wasOk());
    // After that id is deleted nothing is listed, so neither copy is shown in its place.
    EXPECT_TRUE(characters.listCharacters().isEmpty());
}

TEST_F(CharacterStoreTest, aFileListsOnlyUnderTheNameItsIdIsLookedUpBy)
{
    const auto kept = save(rowNamed("Kept"));
    // Files moved to a differently cased extension are not listed, because only the exact
    // lower-case extension counts.
    for (const auto* extension : {".TARNCHAR", ".TarnChar"})
    {
        const auto odd = save(rowNamed(juce::String("Odd ") + extension));
        ASSERT_TRUE(folder()
                        .getChildFile(odd.characterId + ".tarnchar")
                        .moveFileTo(folder().getChildFile(odd.characterId + extension)));
    }

    const auto list = characters.listCharacters();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].characterId, kept.characterId);
    // Rename and delete of the listed id still work with the oddly named files beside it.
    EXPECT_TRUE(characters.renameCharacter(kept.characterId, "Renamed").wasOk());
    EXPECT_TRUE(characters.deleteCharacter(kept.characterId).wasOk());
    EXPECT_TRUE(characters.listCharacters().isEmpty());
}

TEST_F(CharacterStoreTest, choosingANodeRewritesOnlyChangedRowsAndKeepsTheirOrder)
{
    auto older = rowNamed("Older");
    // Older selects itself and newer selects older, so the first call below changes older's file
    // and the second changes nothing.
    older.managerSelectedCharacterId = older.characterId;
    older = save(older);
    waitForTheClock();
    auto newer = rowNamed("Newer");
    newer.managerSelectedCharacterId = older.characterId;
    newer = save(newer);

    const auto newerFile = juce::File(newer.file);
    const auto newerBytes = bytesOf(newerFile);

    waitForTheClock();
    ASSERT_TRUE(characters.setManagerSelection(older.characterId, newer.characterId).wasOk());
    ASSERT_TRUE(characters.setManagerSelection(newer.characterId, older.characterId).wasOk());
    // Setting a selection that is already stored leaves the file's bytes exactly as they were.
    EXPECT_EQ(bytesOf(newerFile), newerBytes) << "an unchanged selection is not written";

    const auto reread = characters.loadCharacter(older.characterId);
    EXPECT_EQ(reread->managerSelectedCharacterId, newer.characterId);
    // A selection change keeps updatedAt, so the list order stays Newer, Older.
    EXPECT_EQ(reread->updatedAt, older.updatedAt);
    EXPECT_EQ(listedNames(), juce::StringArray({"Newer", "Older"}));

    EXPECT_EQ(characters.setManagerSelection(createRecordId(), {}).getErrorMessage(),
              "Character was not found");
}

} // namespace
} // namespace tarnwhistle::test
