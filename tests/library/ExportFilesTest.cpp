/*
 * Tests writing and reading export files: character exports round-trip through
 * writeCharacterExport and readCharacterExport, and DNA exports wrap a library entry as their
 * manifest. The fixture points exports at folders that do not exist yet, so each write must make
 * them, and it fixes the time zone so times written as text are predictable. Reads refuse anything
 * that is not a character export with one message and leave the output row as it was. Writes
 * report folder and write failures separately and refuse paths holding the replacement character.
 */
#include "library/ExportFiles.h"
#include "library/CharacterStore.h"
#include "library/JsonFile.h"
#include "library/LibraryEntryJson.h"
#include "library/RecordIds.h"
#include "tests/library/LibraryFixture.h"

namespace tarnwhistle::test
{
namespace
{

class ExportFiles : public LibraryFixture
{
protected:
    // Two folder levels here are absent at the start, so a write must create them.
    juce::File exports = home.folder().getChildFile("Desktop").getChildFile("not yet").getChildFile("there");

    void SetUp() override
    {
        LibraryFixture::SetUp();
        useZoneOneHourEastOfUtc();
    }

    // Fills every field with distinct values, so a round trip that dropped or mixed up a field
    // would show.
    static CharacterRow exportedRow()
    {
        CharacterRow row;
        row.characterId = createRecordId();
        row.name = "Hall v2.1";
        row.family = "hall";
        row.managerRowId = "stock:Hall";
        row.managerSelectedCharacterId = row.characterId;
        row.createdAt = 1700000000000;
        row.updatedAt = 1700000005000;
        row.parentCharacterId = createRecordId();
        row.sourceDnaId = createRecordId();
        row.lastIrName = "big_hall.wav";
        row.blendPercent = "35";
        row.mergeCount = 3;
        // parameterState and historyNodes are JSON values, compared after the round trip as JSON
        // text.
        row.parameterState = parseStoreJson(R"({"decay": 2.5, "morph": 0.25})");
        row.historyNodes = parseStoreJson(R"([{"id": "a"}, {"id": "b"}])");
        return row;
    }
};

TEST_F(ExportFiles, aCharacterExportReadsBackWhole)
{
    const auto row = exportedRow();
    const auto target = exports.getChildFile("hall.tarnchar");
    ASSERT_TRUE(writeCharacterExport(row, target).wasOk());

    CharacterRow imported;
    ASSERT_TRUE(readCharacterExport(target, imported).wasOk());
    EXPECT_EQ(imported.characterId, row.characterId);
    EXPECT_EQ(imported.name, "Hall v2.1");
    // The family is capitalised on reading, so hall comes back as Hall while the other fields
    // match exactly.
    EXPECT_EQ(imported.family, "Hall");
    EXPECT_EQ(imported.managerRowId, row.managerRowId);
    EXPECT_EQ(imported.managerSelectedCharacterId, row.managerSelectedCharacterId);
    EXPECT_EQ(imported.createdAt, row.createdAt);
    EXPECT_EQ(imported.updatedAt, row.updatedAt);
    EXPECT_EQ(imported.parentCharacterId, row.parentCharacterId);
    EXPECT_EQ(imported.sourceDnaId, row.sourceDnaId);
    EXPECT_EQ(imported.lastIrName, row.lastIrName);
    EXPECT_EQ(imported.blendPercent, row.blendPercent);
    EXPECT_EQ(imported.mergeCount, row.mergeCount);
    EXPECT_EQ(juce::JSON::toString(imported.parameterState), juce::JSON::toString(row.parameterState));
    EXPECT_EQ(juce::JSON::toString(imported.historyNodes), juce::JSON::toString(row.historyNodes));
    // file is set to the path the row was read from.
    EXPECT_EQ(imported.file, target.getFullPathName());
}

TEST_F(ExportFiles, anExportIsWrittenAsGivenAndAStoredCharacterImportsLikeOne)
{
    CharacterRow bare;
    // Only name and family are set, so the write must fill in a new character id and leave the
    // times empty.
    bare.name = "my_room";
    bare.family = "room";
    const auto target = exports.getChildFile("bare.tarnchar");
    ASSERT_TRUE(writeCharacterExport(bare, target).wasOk());

    const auto written = readJsonFile(target);
    EXPECT_EQ(written["kind"].toString(), "tarnchar");
    EXPECT_EQ(int(written["format_version"]), 2);
    EXPECT_TRUE(isRecordId(written["character_id"].toString()));
    EXPECT_EQ(written["name"].toString(), "my_room");
    // Zero times are written as empty text.
    EXPECT_EQ(written["created_at"].toString(), "");
    EXPECT_EQ(written["updated_at"].toString(), "");
    EXPECT_TRUE(bare.characterId.isEmpty()) << "the caller's row is not changed";

    CharacterRow imported;
    ASSERT_TRUE(readCharacterExport(target, imported).wasOk());
    EXPECT_EQ(imported.name, "my_room");
    EXPECT_EQ(imported.family, "Room");

    CharacterStore characters(root);
    ASSERT_TRUE(characters.saveCharacter(exportedRow()).wasOk());
    // A file written by the character store is accepted by readCharacterExport and keeps its
    // stored id.
    const auto stored = characters.listCharacters()[0];
    CharacterRow fromStore;
    ASSERT_TRUE(readCharacterExport(juce::File(stored.file), fromStore).wasOk());
    EXPECT_EQ(fromStore.characterId, stored.characterId);
}

TEST_F(ExportFiles, onlyCharacterFilesImport)
{
    const auto id = createRecordId();
    // Refused: other kinds, a missing or empty character_id, JSON that is not an object, plain
    // text and an empty file.
    const juce::String refused[] = {
        R"({"kind": "tarnscene", "character_id": ")" + id + "\"}",
        R"({"kind": "tarndna", "character_id": ")" + id + "\"}",
        R"({"kind": "tarnchar"})",
        R"({"kind": "tarnchar", "character_id": ""})",
        R"(["tarnchar"])",
        "tarnchar",
        "",
    };
    for (const auto& text : refused)
    {
        const auto file = exports.getChildFile("refused.tarnchar");
        exports.createDirectory();
        ASSERT_TRUE(file.replaceWithText(text));
        CharacterRow out;
        out.name = "untouched";
        EXPECT_EQ(readCharacterExport(file, out).getErrorMessage(),
                  "File is not a Tarnwhistle Character export")
            << text;
        // A refused read leaves the output row untouched.
        EXPECT_EQ(out.name, "untouched");
    }

    // A missing file, and a folder in place of a file, get the same message as a wrong kind.
    CharacterRow out;
    EXPECT_EQ(readCharacterExport(exports.getChildFile("missing.tarnchar"), out).getErrorMessage(),
              "File is not a Tarnwhistle Character export");
    EXPECT_EQ(readCharacterExport(exports, out).getErrorMessage(),
              "File is not a Tarnwhistle Character export");
}

TEST_F(ExportFiles, aDnaExportHoldsTheEntryAsItsManifest)
{
    auto entry = hallEntry("big_hall.wav");
    entry.name = "big_hall";
    const auto target = exports.getChildFile("hall.tarndna");
    ASSERT_TRUE(writeDnaExport(entry, target).wasOk());
    // The export gets a fresh dna_id, which is written only into the file.
    EXPECT_TRUE(entry.dnaId.isEmpty()) << "the entry itself is not changed";

    const auto text = target.loadFileAsString();
    // The head fixes the key order and format versions of the wrapper and the start of the
    // manifest.
    EXPECT_TRUE(text.startsWith(R"({"format_version": 1, "kind": "tarndna", "dna": {"format_version": 1, )"
                                R"("dna_id": ")"))
        << text;
    // The whole export is one line, with no carriage return or line feed.
    EXPECT_FALSE(text.containsAnyOf("\r\n"));

    const auto dna = parseStoreJson(text)["dna"];
    EXPECT_TRUE(isRecordId(dna["dna_id"].toString()));
    EXPECT_EQ(dna["name"].toString(), "big_hall") << "written unchanged, not as a manifest write would";
    // Once given the written id, the entry serialises to exactly the dna object, so the manifest
    // is libraryEntryToJson's output and nothing more.
    entry.dnaId = dna["dna_id"].toString();
    EXPECT_EQ(juce::JSON::toString(dna), juce::JSON::toString(libraryEntryToJson(entry)));
}

TEST_F(ExportFiles, aTargetFolderThatCannotBeMadeIsReported)
{
    const auto blocker = home.folder().getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("a file, not a folder"));
    const auto target = blocker.getChildFile("x.tarnchar");
    // A plain file where the target's folder must go fails before any writing, with the folder
    // message for both kinds.
    EXPECT_EQ(writeCharacterExport(exportedRow(), target).getErrorMessage(),
              "Could not create target directory");
    EXPECT_EQ(writeDnaExport(hallEntry(), target).getErrorMessage(), "Could not create target directory");

    // A failed write leaves an existing target as it was.
    const auto folderTarget = home.folder().getChildFile("taken");
    ASSERT_TRUE(folderTarget.createDirectory().wasOk());
    ASSERT_TRUE(folderTarget.getChildFile("keep.txt").replaceWithText("keep"));
    // A folder at the target path itself is not written over, and the message names the export
    // kind.
    EXPECT_EQ(writeCharacterExport(exportedRow(), folderTarget).getErrorMessage(),
              "Could not write Character export");
    EXPECT_EQ(writeDnaExport(hallEntry(), folderTarget).getErrorMessage(), "Could not write DNA export");
    EXPECT_EQ(folderTarget.getChildFile("keep.txt").loadFileAsString(), "keep");
}

TEST_F(ExportFiles, aPathWhoseBytesWereNotUtf8IsNeitherWrittenNorRead)
{
    // The framework reads every byte sequence of a chooser's answer that is not
    // UTF-8 as U+FFFD; the path it then holds names some other file.
    const juce::String replaced(juce::CharPointer_UTF8("Exports \xef\xbf\xbd"));
    const auto folder = home.folder().getChildFile(replaced);
    const auto target = folder.getChildFile("room.tarnchar");
    EXPECT_EQ(writeCharacterExport(exportedRow(), target).getErrorMessage(), "File name is not valid UTF-8");
    EXPECT_EQ(writeDnaExport(hallEntry(), folder.getChildFile("room.tarndna")).getErrorMessage(),
              "File name is not valid UTF-8");
    EXPECT_FALSE(folder.exists()) << "not even the folder is made";

    const auto good = home.folder().getChildFile("room.tarnchar");
    ASSERT_TRUE(writeCharacterExport(exportedRow(), good).wasOk());
    ASSERT_TRUE(folder.createDirectory().wasOk());
    // A valid export copied under the replaced name shows that reading refuses the path itself,
    // not the content.
    ASSERT_TRUE(good.copyFileTo(target));
    CharacterRow read;
    EXPECT_TRUE(readCharacterExport(good, read).wasOk());
    EXPECT_EQ(readCharacterExport(target, read).getErrorMessage(), "File name is not valid UTF-8");
}

} // namespace
} // namespace tarnwhistle::test
