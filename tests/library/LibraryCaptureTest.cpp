/*
 * Tests the store's captureEntry and the feature fingerprint it relies on. A capture either
 * creates an entry folder under a fresh record id, holding dna.json, history.jsonl and a copy of
 * the source file, or merges into an existing entry. A merge is chosen by matching source hash
 * first and the rounded feature fingerprint second. A merge raises duplicate_merge_count, logs a
 * duplicate_merged event, fills only empty source fields, and keeps the stored name, tags,
 * favorite flag and archived status. Other cases cover how names are chosen, how times, family,
 * fingerprint and validity are completed, the extension of the source copy, a capture despite an
 * unwritable index, and optional outputs.
 */
#include "library/FeatureFingerprint.h"
#include "library/JsonFile.h"
#include "library/RecordIds.h"
#include "tests/library/LibraryFixture.h"

#include <juce_cryptography/juce_cryptography.h>

namespace tarnwhistle::test
{
namespace
{

class LibraryCapture : public LibraryFixture
{
protected:
    // The "entries" array of the index file.
    juce::var indexRecords() const { return readJsonFile(indexFile())["entries"]; }

    juce::var manifestOf(const juce::String& dnaId) const
    {
        return readJsonFile(entriesFolder().getChildFile(dnaId).getChildFile("dna.json"));
    }

    /** An entry of another family whose features share nothing with hallEntry(). */
    static LibraryEntry plateEntry(const juce::String& sourceName)
    {
        auto entry = hallEntry(sourceName);
        entry.profile.familyName = "Plate";
        entry.profile.decaySeconds = 1.0f;
        return entry;
    }
};

TEST_F(LibraryCapture, theSameWavTwiceMergesIntoOneEntry)
{
    const auto wav = writeWav("big_hall.wav");

    bool duplicate = true;
    const auto first = capture(hallEntry({}), wav, &duplicate);
    EXPECT_FALSE(duplicate);
    ASSERT_TRUE(isRecordId(first.dnaId));

    // Ensures the merge's updatedAt is strictly later than the first capture's.
    juce::Thread::sleep(5);
    const auto second = capture(hallEntry({}), wav, &duplicate);
    EXPECT_TRUE(duplicate);
    EXPECT_EQ(second.dnaId, first.dnaId);
    EXPECT_EQ(second.duplicateMergeCount, 1);
    EXPECT_GT(second.updatedAt, first.updatedAt);

    ASSERT_EQ(entryFolders().size(), 1);
    const auto folder = entryFolders()[0];
    EXPECT_EQ(folder.getFileName(), first.dnaId);
    EXPECT_TRUE(folder.getChildFile("dna.json").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("history.jsonl").existsAsFile());
    EXPECT_EQ(bytesOf(folder.getChildFile("source.wav")), bytesOf(wav));

    const auto manifest = manifestOf(first.dnaId);
    EXPECT_EQ(static_cast<int>(manifest["duplicate_merge_count"]), 1);
    EXPECT_EQ(manifest["source_name"].toString(), "big_hall.wav");
    // The stored hash is the 32-digit MD5 hex of the source file's bytes.
    EXPECT_EQ(manifest["source_hash"].toString(), juce::MD5(wav).toHexString());
    EXPECT_EQ(manifest["source_hash"].toString().length(), 32);

    const auto history = store.readHistory(first.dnaId);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].type, "captured");
    EXPECT_EQ(history[0].summary, "Captured from big_hall.wav");
    EXPECT_EQ(history[1].type, "duplicate_merged");
    EXPECT_EQ(history[1].summary, "Merged duplicate capture from big_hall.wav");
    // The merge event carries the same time as the merged entry's updatedAt.
    EXPECT_EQ(history[1].timestamp, second.updatedAt);

    ASSERT_EQ(indexRecords().size(), 1);
    EXPECT_EQ(indexRecords()[0]["dna_id"].toString(), first.dnaId);
}

TEST_F(LibraryCapture, aDifferentFileWithTheSameRoundedFeaturesMerges)
{
    const auto first = capture(hallEntry("a.wav"), writeWav("a.wav", 1));
    auto close = hallEntry("b.wav");
    // Predelay rounds in 5 ms steps: 20/5 = 4 and 21/5 = 4.2, which both round to 4, so the
    // fingerprints match although the files differ.
    close.profile.predelayMs = 21.0f; // still step 4
    bool duplicate = false;
    const auto second = capture(close, writeWav("b.wav", 2), &duplicate);

    EXPECT_TRUE(duplicate);
    EXPECT_EQ(second.dnaId, first.dnaId);
    // The merge does not overwrite the first capture's source name with the new one.
    EXPECT_EQ(second.sourceName, "a.wav") << "a stored source stays";
    EXPECT_EQ(entryFolders().size(), 1);
}

TEST_F(LibraryCapture, aHashMatchWinsOverANewerFingerprintMatch)
{
    const auto wav = writeWav("plate.wav", 7);
    const auto byHash = capture(plateEntry("plate.wav"), wav);
    juce::Thread::sleep(5);
    const auto byFingerprint = capture(hallEntry("hall.wav"), writeWav("hall.wav", 8));
    ASSERT_NE(byHash.dnaId, byFingerprint.dnaId);

    // Same bytes as the plate, features of the (newer) hall.
    const auto merged = capture(hallEntry("again.wav"), wav);
    EXPECT_EQ(merged.dnaId, byHash.dnaId);
    EXPECT_EQ(merged.family, "Plate");
}

TEST_F(LibraryCapture, aMatchingArchivedEntryTakesTheMergeAndStaysArchived)
{
    const auto wav = writeWav("hall.wav");
    const auto stored = capture(hallEntry({}), wav);
    ASSERT_TRUE(store.setEntryFavorite(stored.dnaId, true).wasOk());
    ASSERT_TRUE(store.archiveEntry(stored.dnaId).wasOk());

    bool duplicate = false;
    auto again = hallEntry({});
    again.name = "Other Name";
    again.tags = {"new"};
    const auto merged = capture(again, wav, &duplicate);

    EXPECT_TRUE(duplicate);
    EXPECT_EQ(merged.status, LibraryEntryStatus::archived);
    EXPECT_EQ(store.loadEntry(stored.dnaId)->status, LibraryEntryStatus::archived);
    EXPECT_EQ(merged.name, stored.name);
    EXPECT_TRUE(merged.favorite);
    // The new capture's name and tags are dropped, and the favorite set before archiving survives.
    EXPECT_TRUE(merged.tags.isEmpty());
}

// An empty stored source name and path are filled from the merging capture, both on the entry and
// in its profile, and the change is written to disk.
TEST_F(LibraryCapture, mergeFillsOnlyEmptySourceFields)
{
    auto bare = hallEntry({});
    bare.profile.sourceName = {};
    const auto stored = capture(bare);
    EXPECT_TRUE(stored.sourceName.isEmpty());

    auto named = hallEntry({});
    named.sourceName = "late.wav";
    named.sourcePath = "/irs/late.wav";
    named.profile.sourceName = "late.wav";
    named.profile.sourcePath = "/irs/late.wav";
    const auto merged = capture(named);

    EXPECT_EQ(merged.dnaId, stored.dnaId);
    EXPECT_EQ(merged.sourceName, "late.wav");
    EXPECT_EQ(merged.sourcePath, "/irs/late.wav");
    EXPECT_EQ(merged.profile.sourceName, "late.wav");
    EXPECT_EQ(merged.profile.sourcePath, "/irs/late.wav");
    EXPECT_EQ(store.loadEntry(stored.dnaId)->sourceName, "late.wav");
}

TEST_F(LibraryCapture, namesComeFromTheNameTheSourceNameOrTheFamily)
{
    struct Case
    {
        const char* name;
        const char* sourceName;
        const char* familyName;
        bool withFile;
        const char* expected;
    };
    // The order tried is name, then source name, then family plus " Capture", then "Captured DNA".
    // Underscores and extensions are dropped and words are capitalised, so "big_plate.wav" becomes
    // "Big Plate".
    const Case cases[] = {
        {"my_room", "x.wav", "Hall", false, "My Room"}, {"", "big_plate.wav", "Hall", false, "Big Plate"},
        {"", "", "hall", false, "Hall Capture"},        {"", "", "", false, "Captured DNA"},
        {"", "", "hall", true, "Hall Capture"}, // the file fills the source name only afterwards
    };

    int seed = 0;
    for (const auto& c : cases)
    {
        LibraryEntry entry;
        entry.name = c.name;
        entry.sourceName = c.sourceName;
        entry.profile.familyName = c.familyName;
        // 100, 200, ... ms keep every case on its own fingerprint, so no capture merges into an
        // earlier one.
        entry.profile.predelayMs = float(100 * ++seed); // keep each case apart
        const auto file = c.withFile ? writeWav("named.wav", seed) : juce::File();

        const auto stored = capture(entry, file);
        EXPECT_EQ(stored.name, c.expected) << c.name << "/" << c.sourceName << "/" << c.familyName;
        if (c.withFile)
        {
            EXPECT_EQ(stored.sourceName, "named.wav");
        }
    }
}

TEST_F(LibraryCapture, timesFamilyFingerprintAndValidityAreCompleted)
{
    const auto before = juce::Time::currentTimeMillis();
    auto entry = hallEntry({});
    entry.profile.valid = false;
    const auto fresh = capture(entry);
    EXPECT_GE(fresh.createdAt, before);
    EXPECT_EQ(fresh.updatedAt, fresh.createdAt);
    EXPECT_EQ(fresh.family, "Hall");
    // From 20 ms, 2.3 s, 0.2, 0.8, 0.4 and 0.7, matching the first fingerprint case below.
    EXPECT_EQ(fresh.featureFingerprint, "hall_4_9_10_10_5_8");
    EXPECT_TRUE(fresh.profile.valid) << "a profile with a family name is stored as valid";
    EXPECT_EQ(fresh.entryDirectory, entriesFolder().getChildFile(fresh.dnaId).getFullPathName());

    // Without a family name the profile stays invalid. A createdAt already set is kept, and only
    // updatedAt is stamped.
    LibraryEntry empty;
    empty.createdAt = 1000;
    // Moves the empty entry away from the hall's fingerprint so it is not merged.
    empty.profile.predelayMs = 999.0f;
    const auto kept = capture(empty);
    EXPECT_EQ(kept.createdAt, 1000);
    EXPECT_GE(kept.updatedAt, before);
    EXPECT_FALSE(kept.profile.valid);
}

TEST_F(LibraryCapture, theSourceCopyKeepsTheExtensionAsWritten)
{
    const auto source = home.folder().getChildFile("Plate.WAV");
    ASSERT_TRUE(source.replaceWithText("abc"));
    auto entry = plateEntry({});
    entry.profile.sourceName = {};
    const auto upper = capture(entry, source);
    // The copy is named "source" with the extension exactly as written, here upper-case.
    EXPECT_EQ(entriesFolder().getChildFile(upper.dnaId).getChildFile("source.WAV").loadFileAsString(), "abc");
    EXPECT_EQ(upper.sourceName, "Plate.WAV");
    EXPECT_EQ(upper.sourcePath, source.getFullPathName());
    // The MD5 hex of the three bytes written above.
    EXPECT_EQ(upper.sourceHash, "900150983cd24fb0d6963f7d28e17f72");

    const auto withoutFile = capture(hallEntry("nowhere.wav"));
    // Without a source file, no source copy is made and no hash is stored.
    EXPECT_EQ(entriesFolder()
                  .getChildFile(withoutFile.dnaId)
                  .findChildFiles(juce::File::findFiles, false, "source*")
                  .size(),
              0);
    EXPECT_TRUE(withoutFile.sourceHash.isEmpty());
}

TEST_F(LibraryCapture, aStaleIndexDoesNotFailACapture)
{
    // Putting a folder inside the index's path turns that path into a directory, so the index
    // cannot be written. The capture and the entry's own files must still succeed.
    ASSERT_TRUE(indexFile().getChildFile("blocker").createDirectory().wasOk());
    LibraryEntry stored;
    EXPECT_TRUE(store.captureEntry(hallEntry("a.wav"), {}, &stored, nullptr).wasOk());
    EXPECT_TRUE(store.loadEntry(stored.dnaId).has_value());
}

TEST_F(LibraryCapture, outputsAreOptional)
{
    EXPECT_TRUE(store.captureEntry(hallEntry("a.wav"), {}, nullptr, nullptr).wasOk());
    EXPECT_TRUE(store.captureEntry(hallEntry("a.wav"), {}, nullptr, nullptr).wasOk());
    // Both output pointers may be null. The second identical capture still merges, which raises
    // the count to 1.
    EXPECT_EQ(store.listEntries(true)[0].duplicateMergeCount, 1);
}

TEST(FeatureFingerprint, roundsSixFeaturesInSteps)
{
    struct Case
    {
        const char* family;
        const char* profileFamily;
        float predelay, decay, clarity, width, damping, density;
        const char* expected;
    };
    // entry.family is preferred over the profile's family, and either is lower-cased. Ties round
    // half to even: 12.5 ms is 2.5 steps and becomes 2, while 17.5 ms is 3.5 steps and becomes 4.
    // With no family, the fingerprint starts with a bare underscore.
    const Case cases[] = {
        {"hall", "", 20.0f, 2.3f, 0.2f, 0.8f, 0.4f, 0.7f, "hall_4_9_10_10_5_8"},
        {"", "Hall", 20.0f, 2.3f, 0.2f, 0.8f, 0.4f, 0.7f, "hall_4_9_10_10_5_8"},
        {"ROOM", "Hall", 12.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, "room_2_0_8_0_0_0"}, // half to even
        {"room", "", 17.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, "room_4_0_8_0_0_0"},
        {"", "", 0.0f, 0.0f, -2.0f, 0.0f, 0.0f, 0.0f, "_0_0_-8_0_0_0"},
    };
    for (const auto& c : cases)
    {
        LibraryEntry entry;
        entry.family = c.family;
        entry.profile.familyName = c.profileFamily;
        entry.profile.predelayMs = c.predelay;
        entry.profile.decaySeconds = c.decay;
        entry.profile.clarity = c.clarity;
        entry.profile.width = c.width;
        entry.profile.damping = c.damping;
        entry.profile.density = c.density;
        EXPECT_EQ(computeFeatureFingerprint(entry), c.expected);
    }
}

} // namespace
} // namespace tarnwhistle::test
