/*
 * Tests LibraryStore's entry manifests, the library index and the operations that change entries.
 * Each entry lives in a folder under Library/Entries named by its record id; the folder holds a
 * dna.json manifest and may hold a history log, while index.json mirrors the listed entries.
 * Manifests are written both through the store and by hand, and the tests check exact bytes,
 * lenient parsing, list order and name normalisation. They also check status changes and the
 * history events they log, deletion, folders whose name is no record id, and that a failing index
 * write does not fail an entry change that was already written.
 */
#include "library/JsonFile.h"
#include "library/RecordIds.h"
#include "records/FolderLister.h"
#include "tests/library/LibraryFixture.h"

namespace tarnwhistle::test
{
namespace
{

class LibraryStoreTest : public LibraryFixture
{
protected:
    /** Writes a manifest by hand, as an older version or a person might have. */
    juce::File writeManifestText(const juce::String& folderName, const juce::String& text) const
    {
        const auto folder = entriesFolder().getChildFile(folderName);
        // Writes straight to disk, bypassing the store, so the store's reading of arbitrary or
        // partial content can be tested.
        folder.createDirectory();
        const auto manifest = folder.getChildFile("dna.json");
        manifest.replaceWithText(text);
        return manifest;
    }

    juce::String storedEntry(const juce::String& name, juce::int64 updatedAt,
                             LibraryEntryStatus status = LibraryEntryStatus::active)
    {
        LibraryEntry entry = hallEntry();
        entry.dnaId = createRecordId();
        entry.name = name;
        entry.updatedAt = updatedAt;
        entry.status = status;
        // saveEntryAndIndex writes the manifest and refreshes index.json, so indexRecords reflects
        // this entry afterwards.
        EXPECT_TRUE(store.saveEntryAndIndex(entry).wasOk());
        return entry.dnaId;
    }

    // Reads the raw entries array of index.json without going through the store's own parsing.
    juce::var indexRecords() const { return readJsonFile(indexFile())["entries"]; }

    juce::StringArray namesOf(const juce::Array<LibraryEntry>& entries) const
    {
        juce::StringArray names;
        for (const auto& entry : entries)
            names.add(entry.name);
        return names;
    }
};

TEST_F(LibraryStoreTest, manifestIsOneExactLineOfUtf8)
{
    // created_at is rendered with the local UTC offset, so the zone is fixed to keep the expected
    // bytes stable.
    useZoneOneHourEastOfUtc();

    LibraryEntry entry;
    entry.dnaId = "0b5e4c1a-2f3d-4e5f-8a9b-0c1d2e3f4a5b";
    entry.name = "big_hall";
    entry.family = "hall";
    entry.status = LibraryEntryStatus::review;
    entry.favorite = true;
    entry.createdAt = 1741940813589;
    entry.sourceName = juce::String::fromUTF8("Grand Salle \xc3\xa9t\xc3\xa9.wav");
    entry.sourcePath = "/irs/big_hall.wav";
    entry.profile.valid = true;
    entry.profile.familyName = "Hall";
    entry.profile.analysisConfidence = 0.75f;
    entry.profile.sourceSampleRate = 48000.0;
    entry.profile.sourceChannelCount = 2;
    entry.profile.predelayMs = 12.5f;
    entry.profile.decaySeconds = 2.25f;
    entry.profile.clarity = 0.5f;
    entry.profile.width = 0.75f;
    entry.profile.damping = 0.25f;
    entry.profile.density = 0.5f;
    entry.profile.msBalance = 0.1f;
    entry.profile.earlyTaps = {{5.5f, 0.5f, -0.25f, 0.125f, 0.375f}};
    entry.profile.secondaryCharacterIndex = 3;

    ASSERT_TRUE(store.writeEntryManifest(entry).wasOk());

    const auto manifest = entriesFolder().getChildFile(entry.dnaId).getChildFile("dna.json");
    const auto bytes = bytesOf(manifest);
    const juce::String expected =
        R"({"format_version": 1, "dna_id": "0b5e4c1a-2f3d-4e5f-8a9b-0c1d2e3f4a5b", "name": "Big Hall", )"
        R"("family": "hall", "status": "review", "favorite": true, "created_at": "2025-03-14T09:26:53.589+01:00", )"
        R"("updated_at": "", "source_name": "Grand Salle \u00e9t\u00e9.wav", "source_path": "/irs/big_hall.wav", )"
        R"("source_hash": "", "feature_fingerprint": "hall_2_9_12_9_3_6", "duplicate_merge_count": 0, )"
        R"("tags": [], "notes": [], "profile": {"valid": true, "source_path": "", "source_name": "", )"
        R"("family_name": "Hall", "analysis_notes": "", "analysis_confidence": 0.75, "source_sample_rate": 48000.0, )"
        R"("source_channel_count": 2, "input_peak": 0.0, "predelay_ms": 12.5, "decay_seconds": 2.25, )"
        R"("direct_energy_ratio": 0.0, "early_energy_ratio": 0.0, "late_energy_ratio": 0.0, "density": 0.5, )"
        R"("diffusion": 0.0, "width": 0.75, "ms_balance": 0.1000000014901161, "clarity": 0.5, )"
        R"("transient_focus": 0.0, "damping": 0.25, "spectral_tilt": 0.0, "distance_reference_meters": 0.0, )"
        R"("space_size": 0.0, "early_mix": 0.0, "late_mix": 0.0, "early_taps": [{"delay_ms": 5.5, "gain": 0.5, )"
        R"("pan": -0.25, "width": 0.125, "diffusion": 0.375}], "tail_structure": {"envelope": [], )"
        R"("band_decay": {"low_rt": 0.0, "mid_rt": 0.0, "high_rt": 0.0}, "stereo_width": 0.0, )"
        R"("modulation_hint": 0.0}, "primary_character_index": 0, "secondary_character_index": 3, )"
        R"("morph_amount": 0.0}})";

    EXPECT_EQ(bytes.toString(), expected);
    ASSERT_GT(bytes.getSize(), 3u);
    // 0xef is the first byte of a UTF-8 byte-order mark.
    EXPECT_NE(static_cast<unsigned char>(bytes[0]), 0xef) << "no byte-order mark";
    // No trailing newline: the manifest is exactly one line.
    EXPECT_NE(bytes[bytes.getSize() - 1], '\n');

    // Only the hidden temporary sibling was used; nothing else is left beside it.
    EXPECT_EQ(manifest.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories |
                                                                  juce::File::ignoreHiddenFiles),
              1);
    // Counting again with hidden files included still gives one, so no temporary file is left
    // beside the manifest after the write.
    EXPECT_EQ(manifest.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);

    const auto read = store.loadEntry(entry.dnaId);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->name, "Big Hall");
    EXPECT_EQ(read->sourceName, entry.sourceName);
    EXPECT_EQ(read->createdAt, entry.createdAt);
    // entryDirectory is filled in on loading, from the folder where the manifest was found.
    EXPECT_EQ(read->entryDirectory, manifest.getParentDirectory().getFullPathName());
    // The name is normalised only in what is written; the caller's argument keeps its original
    // name.
    EXPECT_EQ(entry.name, "big_hall") << "the caller's entry is not changed";
}

TEST_F(LibraryStoreTest, statusTextsReadWithoutRegardToCase)
{
    // The last case shows that an unrecognised status text falls back to active.
    const std::pair<const char*, LibraryEntryStatus> cases[] = {
        {"REVIEW", LibraryEntryStatus::review},
        {"Archived", LibraryEntryStatus::archived},
        {"active", LibraryEntryStatus::active},
        {"paused", LibraryEntryStatus::active},
    };
    for (const auto& [text, status] : cases)
    {
        const auto id = createRecordId();
        writeManifestText(id, "{\"dna_id\": \"" + id + "\", \"status\": \"" + text + "\"}");
        const auto entry = store.loadEntry(id);
        ASSERT_TRUE(entry.has_value()) << text;
        EXPECT_EQ(entry->status, status) << text;
    }

    // This manifest has no status and no dna_id, and it still lists. That makes five entries in
    // all; leaving out the one archived entry gives four.
    writeManifestText(createRecordId(), "{\"name\": \"no status\"}");
    EXPECT_EQ(store.listEntries(true).size(), 5);
    EXPECT_EQ(store.listEntries(false).size(), 4) << "archived entries only when asked";
}

TEST_F(LibraryStoreTest, listSkipsFoldersWithoutAReadableManifest)
{
    const auto good = storedEntry("Good", 10);
    // Three unreadable manifests, a folder with no manifest, and a folder holding only a history
    // log; none of them may appear in the list.
    writeManifestText(createRecordId(), "not json at all");
    writeManifestText(createRecordId(), "[1, 2, 3]");
    writeManifestText(createRecordId(), "{\"name\": \"broken\",");
    entriesFolder().getChildFile(createRecordId()).createDirectory();
    ASSERT_TRUE(
        store.appendHistoryEvent({createRecordId(), createRecordId(), "log", 5, "orphan", {}}).wasOk());

    const auto entries = store.listEntries(true);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].dnaId, good);
}

TEST_F(LibraryStoreTest, missingFamilyAndFingerprintAreFilledOnReadingButNotWrittenBack)
{
    const auto id = createRecordId();
    // The manifest has no family or fingerprint field, so the profile is the only place either can
    // come from.
    const auto manifest = writeManifestText(
        id,
        "{\"dna_id\": \"" + id +
            "\", \"profile\": {\"family_name\": \"Plate\", \"predelay_ms\": 20, \"decay_seconds\": 2.3}}");
    const auto before = bytesOf(manifest);

    const auto entries = store.listEntries(false);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].family, "Plate");
    // Both values are derived from the profile while the manifest is read.
    EXPECT_EQ(entries[0].featureFingerprint, "plate_4_9_8_0_0_0");
    // Listing leaves the hand-written bytes exactly as they were.
    EXPECT_EQ(bytesOf(manifest), before);
}

TEST_F(LibraryStoreTest, listIsNewestFirstWithNaturalNameOrder)
{
    // The list is ordered by updatedAt, newest first. Equal times fall back to natural name order,
    // so Room 2 comes before Room 10, and saving capitalises room 2.
    storedEntry("Room 10", 200);
    storedEntry("Old", 100);
    storedEntry("room 2", 200);
    storedEntry("New", 300);
    EXPECT_EQ(namesOf(store.listEntries(true)), juce::StringArray("New", "Room 2", "Room 10", "Old"));
}

TEST_F(LibraryStoreTest, manifestNameFallsBackToCapturedDna)
{
    LibraryEntry entry;
    entry.dnaId = createRecordId();
    // Only spaces and separators: normalising leaves nothing, so the default name is used.
    entry.name = " _ ";
    ASSERT_TRUE(store.writeEntryManifest(entry).wasOk());
    EXPECT_EQ(store.loadEntry(entry.dnaId)->name, "Captured DNA");
}

TEST_F(LibraryStoreTest, renameNormalisesTheNameAndLogsIt)
{
    const auto id = storedEntry("Old Name", 100);

    // Underscores become spaces, words are capitalised and the text after the last dot is dropped
    // like an extension, giving My Hall.
    ASSERT_TRUE(store.renameEntry(id, "my_hall.final").wasOk());

    const auto entry = store.loadEntry(id);
    EXPECT_EQ(entry->name, "My Hall");
    // The rename stamps a newer updatedAt, and its history event carries that same time.
    EXPECT_GT(entry->updatedAt, 100);
    const auto history = store.readHistory(id);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].type, "renamed");
    EXPECT_EQ(history[0].summary, "Renamed to My Hall");
    EXPECT_EQ(history[0].dnaId, id);
    EXPECT_EQ(history[0].timestamp, entry->updatedAt);
    // The index is rewritten with the new name.
    EXPECT_EQ(indexRecords()[0]["name"].toString(), "My Hall");
}

TEST_F(LibraryStoreTest, blankRenameFailsAndChangesNoFile)
{
    const auto id = storedEntry("Keep Me", 100);
    const auto manifest = entriesFolder().getChildFile(id).getChildFile("dna.json");
    const auto manifestBefore = bytesOf(manifest);
    const auto indexBefore = bytesOf(indexFile());

    // Each of these normalises to nothing: empty, blank, separators only, or an extension alone.
    for (const auto* blank : {"", "   ", "_-_", ".wav"})
        EXPECT_EQ(store.renameEntry(id, blank).getErrorMessage(), "Library entry name cannot be empty")
            << blank;

    EXPECT_EQ(bytesOf(manifest), manifestBefore);
    EXPECT_EQ(bytesOf(indexFile()), indexBefore);
    // A rejected rename logs no history either.
    EXPECT_FALSE(entriesFolder().getChildFile(id).getChildFile("history.jsonl").exists());
}

TEST_F(LibraryStoreTest, archiveAndRestoreMoveTheEntryAndLogIt)
{
    const auto older = storedEntry("Older", 100);
    storedEntry("Newer", 200);

    ASSERT_TRUE(store.archiveEntry(older).wasOk());
    // Older now comes first, so archiving must have given it a newer updatedAt than the 200 stored
    // for Newer.
    EXPECT_EQ(namesOf(store.listEntries(true)), juce::StringArray("Older", "Newer"));
    EXPECT_EQ(namesOf(store.listEntries(false)), juce::StringArray("Newer"));
    EXPECT_EQ(indexRecords().size(), 2) << "the index keeps archived entries";
    // Older is first in the index too, so the index follows the same order as the list.
    EXPECT_EQ(indexRecords()[0]["status"].toString(), "archived");

    ASSERT_TRUE(store.restoreEntry(older).wasOk());
    EXPECT_EQ(store.loadEntry(older)->status, LibraryEntryStatus::active);

    const auto history = store.readHistory(older);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].type, "archived");
    EXPECT_EQ(history[0].summary, "Archived Older");
    EXPECT_EQ(history[1].type, "restored");
    EXPECT_EQ(history[1].summary, "Restored Older");
}

TEST_F(LibraryStoreTest, restoreApprovesAnEntryUnderReview)
{
    const auto id = storedEntry("Doubtful", 100, LibraryEntryStatus::review);
    // Restore also moves an entry under review to active, not only an archived one.
    ASSERT_TRUE(store.restoreEntry(id).wasOk());
    EXPECT_EQ(store.loadEntry(id)->status, LibraryEntryStatus::active);
}

TEST_F(LibraryStoreTest, favouriteChangesTheFlagWithoutHistory)
{
    const auto id = storedEntry("Liked", 100);

    ASSERT_TRUE(store.setEntryFavorite(id, true).wasOk());
    EXPECT_TRUE(store.loadEntry(id)->favorite);
    EXPECT_GT(store.loadEntry(id)->updatedAt, 100);
    EXPECT_TRUE(static_cast<bool>(indexRecords()[0]["favorite"]));
    // Favourite changes update the manifest and index but write no history log.
    EXPECT_FALSE(entriesFolder().getChildFile(id).getChildFile("history.jsonl").exists());

    ASSERT_TRUE(store.setEntryFavorite(id, false).wasOk());
    EXPECT_FALSE(store.loadEntry(id)->favorite);
}

TEST_F(LibraryStoreTest, deleteRemovesTheFolderAndItsIndexRecord)
{
    const auto gone = storedEntry("Gone", 100);
    const auto kept = storedEntry("Kept", 200);
    // A history log inside the folder must not stop the whole folder from being removed.
    ASSERT_TRUE(store.appendHistoryEvent({createRecordId(), gone, "log", 5, "note", {}}).wasOk());

    ASSERT_TRUE(store.deleteEntry(gone).wasOk());

    EXPECT_FALSE(entriesFolder().getChildFile(gone).exists());
    ASSERT_EQ(indexRecords().size(), 1);
    EXPECT_EQ(indexRecords()[0]["dna_id"].toString(), kept);
    // A second delete of the same id finds nothing.
    EXPECT_EQ(store.deleteEntry(gone).getErrorMessage(), "Library entry was not found");
}

TEST_F(LibraryStoreTest, deleteOfAFolderHoldingOnlyAHistoryLogSucceeds)
{
    const auto id = createRecordId();
    ASSERT_TRUE(store.appendHistoryEvent({createRecordId(), id, "log", 5, "note", {}}).wasOk());
    // Without a manifest the id still names a folder, and delete removes that folder.
    EXPECT_TRUE(store.deleteEntry(id).wasOk());
    EXPECT_FALSE(entriesFolder().getChildFile(id).exists());
}

TEST_F(LibraryStoreTest, unknownIdsAreNotFound)
{
    const auto unknown = createRecordId();
    EXPECT_FALSE(store.loadEntry(unknown).has_value());
    EXPECT_FALSE(store.loadEntry({}).has_value());
    // Every id-based operation reports the same not-found message, including for an empty id.
    for (const auto& result :
         {store.renameEntry(unknown, "X"), store.archiveEntry(unknown), store.restoreEntry(unknown),
          store.setEntryFavorite(unknown, true), store.deleteEntry(unknown), store.deleteEntry({})})
        EXPECT_EQ(result.getErrorMessage(), "Library entry was not found");
}

TEST_F(LibraryStoreTest, aFolderRenamedByHandListsButIsNotFoundByItsStoredId)
{
    const auto id = storedEntry("Moved", 100);
    // The folder now has another record id as its name, while its manifest still holds the old
    // dna_id.
    ASSERT_TRUE(entriesFolder().getChildFile(id).moveFileTo(entriesFolder().getChildFile(createRecordId())));

    const auto entries = store.listEntries(true);
    ASSERT_EQ(entries.size(), 1);
    // The list reports the id stored in the manifest, but the actions below look up the folder by
    // that id and so miss it.
    EXPECT_EQ(entries[0].dnaId, id);
    EXPECT_EQ(store.renameEntry(id, "New").getErrorMessage(), "Library entry was not found");
    EXPECT_EQ(store.deleteEntry(id).getErrorMessage(), "Library entry was not found");
}

TEST_F(LibraryStoreTest, aFolderWhoseNameIsNoRecordIdIsNoEntry)
{
    const auto kept = storedEntry("Kept", 100);

    // Made by hand or by a file manager's copy: each holds a readable manifest,
    // but no action by any id would ever reach its folder.
    const std::pair<juce::String, juce::String> strays[] = {
        {"...", createRecordId()},
        {"Kept copy", kept},
        {kept.toUpperCase(), kept.toUpperCase()},
        {kept + " (2)", kept + " (2)"},
    };
    for (const auto& [folderName, dnaId] : strays)
    {
        const auto folder = FolderLister::childOf(entriesFolder(), folderName);
        ASSERT_TRUE(folder.createDirectory().wasOk()) << folderName;
        ASSERT_TRUE(folder.getChildFile("dna.json")
                        .replaceWithText("{\"dna_id\": \"" + dnaId +
                                         "\", \"name\": \"Stray\", \"updated_at\": 500}"));
    }

    const auto listed = store.listEntries(true);
    // Only the folder named by a real record id is listed, even where a stray's manifest repeats
    // that id.
    ASSERT_EQ(namesOf(listed).joinIntoString(","), "Kept");
    EXPECT_EQ(listed[0].dnaId, kept);

    ASSERT_TRUE(store.renameEntry(kept, "Renamed").wasOk());
    // The rename rewrites the index with just the one real entry and no strays.
    ASSERT_EQ(indexRecords().size(), 1);
    EXPECT_EQ(indexRecords()[0]["dna_id"].toString(), kept);

    ASSERT_TRUE(store.deleteEntry(kept).wasOk());
    EXPECT_TRUE(store.listEntries(true).isEmpty());
    for (const auto& stray : strays)
        EXPECT_TRUE(FolderLister::childOf(entriesFolder(), stray.first).isDirectory())
            << "a folder that is no entry is left alone: " << stray.first;
}

TEST_F(LibraryStoreTest, aStaleIndexDoesNotFailAChangeThatWasWritten)
{
    const auto id = storedEntry("Before", 100);

    // Something in the way of the index: it cannot be replaced any more.
    ASSERT_TRUE(indexFile().deleteFile());
    // A directory where the index file belongs makes every attempt to replace it fail.
    ASSERT_TRUE(indexFile().getChildFile("blocker").createDirectory().wasOk());
    EXPECT_EQ(store.writeIndex(store.listEntries(true)).getErrorMessage(), "Could not write Library index");

    // Each change below still reports success, and its manifest is updated even though the index
    // cannot be written.
    EXPECT_TRUE(store.renameEntry(id, "After").wasOk());
    EXPECT_EQ(store.loadEntry(id)->name, "After");
    EXPECT_TRUE(store.setEntryFavorite(id, true).wasOk());
    EXPECT_TRUE(store.archiveEntry(id).wasOk());
    EXPECT_TRUE(store.restoreEntry(id).wasOk());
    // Rename, archive and restore each logged an event; the favourite change did not.
    EXPECT_EQ(store.readHistory(id).size(), 3);
    EXPECT_TRUE(store.deleteEntry(id).wasOk());
    EXPECT_FALSE(entriesFolder().getChildFile(id).exists());
}

} // namespace
} // namespace tarnwhistle::test
