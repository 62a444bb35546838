/*
 * Checks that ids which name paths outside the Entries folder, malformed ids, and near-miss forms
 * of a real id are refused by every entry, history, scene and character operation and by the path
 * helpers. The fixture builds an "outside" folder in the home folder with a victim folder shaped
 * like an entry. It also captures one real entry, so that some hostile ids can be derived from a
 * genuine record id. Each test snapshots every byte under outside before and after its loop, so
 * any write, rename or delete there shows as a difference in the map.
 */
#include "library/CharacterStore.h"
#include "library/RecordIds.h"
#include "library/SceneStore.h"
#include "library/StorePaths.h"
#include "tests/library/LibraryFixture.h"

#include <map>

namespace tarnwhistle::test
{
namespace
{

/** Ids arrive from host chunks, manifests and imported files. None of these may
    reach outside the data folder, whatever it holds. */
class HostileIds : public LibraryFixture
{
protected:
    // Lives in the home folder, so from the Entries folder it can only be reached by climbing up
    // through parent folders.
    juce::File outside = home.folder().getChildFile("outside");
    // Holds files named like an entry's manifest and history, so a store that followed a hostile
    // id would find something that looks loadable and could read, rename or delete it.
    juce::File victim = outside.getChildFile("victim");

    void SetUp() override
    {
        LibraryFixture::SetUp();
        ASSERT_TRUE(victim.createDirectory().wasOk());
        ASSERT_TRUE(
            victim.getChildFile("dna.json").replaceWithText("{\"dna_id\": \"x\", \"name\": \"Victim\"}"));
        ASSERT_TRUE(victim.getChildFile("history.jsonl").replaceWithText("{\"type\": \"mine\"}\r\n"));
        ASSERT_TRUE(victim.getChildFile("precious.txt").replaceWithText("keep"));
        // One real entry must exist before hostileIds runs, because it builds variants of its id.
        // It also gives the final listEntries count a known value of 1.
        ASSERT_TRUE(store.captureEntry(hallEntry("real.wav"), {}, nullptr, nullptr).wasOk());
    }

    // Maps each path relative to outside to its bytes, recursively. A folder maps to an empty
    // block, so a folder that is added or removed still changes the map even when it is empty.
    std::map<juce::String, juce::MemoryBlock> snapshotOutside() const
    {
        std::map<juce::String, juce::MemoryBlock> files;
        for (const auto& file : outside.findChildFiles(juce::File::findFilesAndDirectories, true))
            files[file.getRelativePathFrom(outside)] =
                file.isDirectory() ? juce::MemoryBlock() : bytesOf(file);
        return files;
    }

    // Mixes dot ids, the empty id, relative and absolute traversal, both separator styles and the
    // legacy scene form. It adds three variants of the real id (a trailing "/..", upper case, a
    // leading space), and none of them may be taken as that id.
    juce::StringArray hostileIds() const
    {
        // Entries/../../../../../outside/victim is the victim folder.
        const juce::String up = "../../../../../outside/victim";
        // Checked on every call, so a change in folder depth makes this case fail loudly instead
        // of quietly aiming at a folder that does not exist.
        ensureRelativePathReachesVictim(up);
        // The only entry is the one captured in SetUp.
        const auto real = store.listEntries(true)[0].dnaId;
        return {"..",
                ".",
                "",
                up,
                victim.getFullPathName(),
                "a/b",
                "..\\..\\outside",
                real + "/..",
                real.toUpperCase(),
                " " + real,
                "legacy-0123456789ab"};
    }

    void ensureRelativePathReachesVictim(const juce::String& up) const
    {
        EXPECT_EQ(entriesFolder().getChildFile(up), victim) << "the fixture must aim at the victim";
    }
};

// Reads return nothing and mutations report "not found". Writes that would create a folder report
// that they could not create it, instead of creating it. The path helpers return an empty File or
// no directory.
TEST_F(HostileIds, areNotFoundByAnyLibraryOperationAndTouchNothingOutside)
{
    const auto before = snapshotOutside();

    for (const auto& id : hostileIds())
    {
        // Gives each failure the id that caused it.
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(store.loadEntry(id).has_value());
        EXPECT_TRUE(store.readHistory(id).isEmpty());
        EXPECT_EQ(store.renameEntry(id, "Owned").getErrorMessage(), "Library entry was not found");
        EXPECT_EQ(store.archiveEntry(id).getErrorMessage(), "Library entry was not found");
        EXPECT_EQ(store.restoreEntry(id).getErrorMessage(), "Library entry was not found");
        EXPECT_EQ(store.setEntryFavorite(id, true).getErrorMessage(), "Library entry was not found");
        EXPECT_EQ(store.deleteEntry(id).getErrorMessage(), "Library entry was not found");

        // The event names the hostile id as its entry, so appending it would need a history folder
        // at that id's path.
        LibraryHistoryEvent event{createRecordId(), id, "log", 1, "owned", {}};
        EXPECT_EQ(store.appendHistoryEvent(event).getErrorMessage(),
                  "Could not create Library history directory");

        auto entry = hallEntry("owned.wav");
        entry.dnaId = id;
        EXPECT_EQ(store.writeEntryManifest(entry).getErrorMessage(),
                  "Could not create Library entry directory");
        EXPECT_EQ(store.saveEntryAndIndex(entry).getErrorMessage(),
                  "Could not create Library entry directory");

        // An empty juce::File is the helpers' refusal value.
        EXPECT_EQ(historyFileFor(root, id), juce::File());
        EXPECT_EQ(characterFileFor(root, id), juce::File());
        EXPECT_FALSE(entryDirectoryFor(root, id).has_value());
    }

    // Nothing under outside was created, changed or removed by any of the calls above.
    EXPECT_EQ(snapshotOutside(), before);
    // No hostile write added an entry beside the real one.
    EXPECT_EQ(store.listEntries(true).size(), 1);
}

TEST_F(HostileIds, areNotFoundByAnySceneOrCharacterOperationAndTouchNothingOutside)
{
    const auto before = snapshotOutside();
    SceneStore scenes(root);
    CharacterStore characters(root);

    for (const auto& id : hostileIds())
    {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(scenes.loadScene(id).has_value());
        EXPECT_EQ(scenes.renameScene(id, "Owned").getErrorMessage(), "Scene was not found");
        EXPECT_EQ(scenes.deleteScene(id).getErrorMessage(), "Scene was not found");

        EXPECT_FALSE(characters.loadCharacter(id).has_value());
        EXPECT_EQ(characters.renameCharacter(id, "Owned").getErrorMessage(), "Character was not found");
        EXPECT_EQ(characters.deleteCharacter(id).getErrorMessage(), "Character was not found");
        EXPECT_EQ(characters.setManagerSelection(id, {}).getErrorMessage(), "Character was not found");

        CharacterRow row;
        row.characterId = id;
        // The empty id is expected to save with no error message, while every other hostile id
        // must fail to write. In both cases the snapshot still has to match.
        EXPECT_EQ(characters.saveCharacter(row).getErrorMessage(),
                  id.isEmpty() ? "" : "Could not write Character file");

        // The legacy form passes isLegacySceneId, so saving a scene under it would legitimately
        // succeed and is not checked here.
        if (isLegacySceneId(id))
            continue; // a legal scene id
        SceneRecord scene;
        scene.sceneId = id;
        scene.stateBlob = juce::MemoryBlock("abc", 3);
        EXPECT_EQ(scenes.saveScene(scene).getErrorMessage(),
                  id.isEmpty() ? "" : "Could not write Scene file");
    }

    EXPECT_EQ(snapshotOutside(), before);
}

// A capture carrying a hostile id is not refused. It is stored under a newly made record id inside
// the Entries folder.
TEST_F(HostileIds, aCaptureWithAHostileIdGetsAFreshOne)
{
    const auto before = snapshotOutside();

    float predelay = 100.0f;
    for (const auto& id : hostileIds())
    {
        auto entry = hallEntry("owned.wav");
        entry.dnaId = id;
        // The predelay rises 50 ms per id (150, 200, ...), so each capture's fingerprint differs
        // and it makes a new entry rather than merging into the previous one.
        entry.profile.predelayMs = predelay += 50.0f; // a new entry each time, not a merge
        LibraryEntry stored;
        ASSERT_TRUE(store.captureEntry(entry, {}, &stored, nullptr).wasOk()) << id;
        EXPECT_TRUE(isRecordId(stored.dnaId)) << id;
        EXPECT_NE(stored.dnaId, id);
        EXPECT_TRUE(juce::File(stored.entryDirectory).isAChildOf(entriesFolder()));
    }

    EXPECT_EQ(snapshotOutside(), before);
}

// Both a legacy id and a record id map to a file directly inside their folder. Ids that only start
// like a legacy id, or that carry separators, map to the empty File.
TEST_F(HostileIds, scenePathsAcceptOnlySceneIds)
{
    const auto legacyId = juce::String("legacy-0123456789ab");
    EXPECT_EQ(sceneFileFor(root, legacyId), root.getChildFile("Scenes/legacy-0123456789ab.tarnscene"));
    const auto uuid = createRecordId();
    EXPECT_EQ(sceneFileFor(root, uuid), root.getChildFile("Scenes").getChildFile(uuid + ".tarnscene"));
    EXPECT_EQ(characterFileFor(root, uuid), root.getChildFile("Characters").getChildFile(uuid + ".tarnchar"));
    EXPECT_EQ(historyFileFor(root, uuid), entriesFolder().getChildFile(uuid).getChildFile("history.jsonl"));

    for (const auto& id : {"..", "legacy-../../x", "/etc/passwd", "legacy-0123456789ab/.."})
        EXPECT_EQ(sceneFileFor(root, id), juce::File()) << id;
}

} // namespace
} // namespace tarnwhistle::test
