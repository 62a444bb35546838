// File names are bytes on Linux. A folder holding names that are not UTF-8 (here
// overlong forms, which overflow the framework's own listing) must list, copy and
// delete as if those names were not there, and must never bring the host down.

#include "library/CharacterStore.h"
#include "library/LegacyDataMigration.h"
#include "library/RecordIds.h"
#include "library/SceneStore.h"
#include "records/FolderLister.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/OverlongNames.h"

#include <functional>

namespace tarnwhistle::test
{
namespace
{

// Fixture whose helpers each store one record of a kind or list one store's names joined by "|",
// so a single string compare checks both how many names a listing gave and which ones.
class NonUtf8Names : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        useZoneOneHourEastOfUtc();
    }

    // A fresh SceneStore on root on each call, so the listing reflects whatever is on disk at that
    // moment.
    juce::String sceneNames() const
    {
        juce::StringArray names;
        for (const auto& scene : SceneStore(root).listScenes())
            names.add(scene.name);
        return names.joinIntoString("|");
    }

    juce::String characterNames() const
    {
        juce::StringArray names;
        for (const auto& row : CharacterStore(root).listCharacters())
            names.add(row.name);
        return names.joinIntoString("|");
    }

    juce::String entryNames() const
    {
        juce::StringArray names;
        for (const auto& entry : store.listEntries(true))
            names.add(entry.name);
        return names.joinIntoString("|");
    }

    void saveScene() const
    {
        SceneRecord scene;
        scene.name = "Verse";
        scene.stateBlob = juce::MemoryBlock("state", 5);
        ASSERT_TRUE(SceneStore(root).saveScene(scene).wasOk());
    }

    // A bare file in Presets with no scene record behind it: the cases below expect the scene
    // listing to show it by its stem, "Old Room".
    void writePreset() const
    {
        ASSERT_TRUE(root.getChildFile("Presets").createDirectory().wasOk());
        ASSERT_TRUE(root.getChildFile("Presets/Old Room.tarnpreset").replaceWithText("old state"));
    }

    void saveCharacter() const
    {
        CharacterRow row;
        row.characterId = createRecordId();
        row.name = "Dark Hall";
        row.family = "hall";
        ASSERT_TRUE(CharacterStore(root).saveCharacter(row).wasOk());
    }
};

TEST_F(NonUtf8Names, everyStoreListingSkipsThemAndListsTheRest)
{
    // One row per store: the folder that gets the unreadable names, how to put one good record
    // there, how to list, and the exact listing expected.
    struct Case
    {
        const char* folder; // below the data root, where the names are put
        std::function<void()> storeOne;
        std::function<juce::String()> listNames;
        const char* expected;
    };
    const Case cases[] = {
        {"Scenes", [this] { saveScene(); }, [this] { return sceneNames(); }, "Verse"},
        {"Presets", [this] { writePreset(); }, [this] { return sceneNames(); }, "Old Room"},
        {"Characters", [this] { saveCharacter(); }, [this] { return characterNames(); }, "Dark Hall"},
        {"Library/Entries", [this] { capture(hallEntry()); }, [this] { return entryNames(); }, "Big Hall"},
    };

    for (const auto& c : cases)
    {
        // Emptied before every case so a listing sees only that case's one record; records of
        // earlier cases would otherwise join the expected string.
        FolderLister::removeTree(root);
        c.storeOne();
        const auto folder = root.getChildFile(c.folder);
        // The returned names are raw byte paths, checked only through rawPathExists and not
        // through juce::File.
        const auto names = writeOverlongNamedFiles(folder);
        ASSERT_EQ(names.size(), 3u) << c.folder;
        // A folder with such a name as well, since a listing meets folders as well as files.
        makeOverlongNamedFolder(folder);

        // An exact match shows that the unreadable names neither appear nor cut the listing short.
        EXPECT_EQ(c.listNames(), c.expected) << c.folder;
        for (const auto& name : names)
            EXPECT_TRUE(rawPathExists(name)) << c.folder << ": a listing removes nothing";
    }
}

TEST_F(NonUtf8Names, aLibraryEntryHoldingThemIsDeletedWhole)
{
    // Two entries, so the delete below can be shown to take one and leave the other.
    const auto kept = capture(hallEntry());
    // Given another file name and a different profile so it gets its own dnaId; the ASSERT_NE
    // makes sure of that before anything relies on it.
    auto plate = hallEntry("bright_plate.wav");
    plate.profile.familyName = "Plate";
    plate.profile.decaySeconds = 1.1f;
    plate.profile.density = 0.2f;
    const auto doomed = capture(plate);
    ASSERT_NE(kept.dnaId, doomed.dnaId);

    const auto folder = entriesFolder().getChildFile(doomed.dnaId);
    const auto names = writeOverlongNamedFiles(folder);
    // Nested inside the entry's source folder, so the delete has to go down through an unreadable
    // name.
    const auto inner = makeOverlongNamedFolder(folder.getChildFile("source"));

    ASSERT_TRUE(store.deleteEntry(doomed.dnaId).wasOk());

    // Checked by raw path, so a leftover folder is seen even if juce::File could not name what
    // remains in it.
    EXPECT_FALSE(rawPathExists(folder.getFullPathName().toStdString()));
    for (const auto& name : names)
        EXPECT_FALSE(rawPathExists(name));
    EXPECT_FALSE(rawPathExists(inner));
    // Exactly one entry is left and it is the kept one: the delete took nothing beside its own
    // folder.
    ASSERT_EQ(store.listEntries(true).size(), 1);
    EXPECT_EQ(store.listEntries(true)[0].dnaId, kept.dnaId);
}

TEST_F(NonUtf8Names, theFirstUseCopyCarriesEverythingElse)
{
    // Lays out the same older folder as OlderDataFolder::SetUp, plus unreadable names at its top,
    // in the entry and as a folder in Scenes.
    const auto entryId = createRecordId();
    const auto entry = legacy.getChildFile("Library/Entries").getChildFile(entryId);
    ASSERT_TRUE(entry.createDirectory().wasOk());
    ASSERT_TRUE(entry.getChildFile("dna.json")
                    .replaceWithText("{\"dna_id\": \"" + entryId + "\", \"name\": \"Old Hall\"}"));
    ASSERT_TRUE(legacy.getChildFile("Scenes").createDirectory().wasOk());
    ASSERT_TRUE(legacy.getChildFile("Scenes/a.tarnscene").replaceWithText("{}"));
    ASSERT_TRUE(legacy.getChildFile("settings.txt").replaceWithText("old settings"));
    const auto names = writeOverlongNamedFiles(legacy);
    const auto inEntry = writeOverlongNamedFiles(entry);
    const auto folder = makeOverlongNamedFolder(legacy.getChildFile("Scenes"));

    // A copy of the version before that stopped part-way left its staging
    // folder with such names too.
    const auto staging = root.getChildFile(legacyCopyFolderName);
    writeOverlongNamedFiles(staging);

    // The first store operation runs the first-use copy before it lists, so the entry, scene and
    // loose file must all be in root afterwards.
    ASSERT_EQ(store.listEntries(false).size(), 1);
    EXPECT_EQ(store.listEntries(false)[0].name, "Old Hall");
    EXPECT_TRUE(root.getChildFile("Scenes/a.tarnscene").existsAsFile());
    EXPECT_EQ(root.getChildFile("settings.txt").loadFileAsString(), "old settings");

    // Only the names that could be read came across, and a note naming the rest.
    const std::pair<juce::File, size_t> counts[] = {
        {root, 6}, // Library, Scenes, settings.txt, the note, the copy's lock and its mark that it is in
        {root.getChildFile("Scenes"), 1},
        {root.getChildFile("Library/Entries").getChildFile(entryId), 1},
    };
    // FolderLister skips unreadable names, so these counts show that none of them arrived under
    // some other, readable name.
    for (const auto& [copied, count] : counts)
        EXPECT_EQ(FolderLister::list(copied).entries.size(), count) << copied.getFullPathName();

    // The earlier staging folder is gone, even though it held names that cannot be listed.
    EXPECT_FALSE(rawPathExists(staging.getFullPathName().toStdString()));
    for (const auto& list : {names, inEntry})
        for (const auto& name : list)
            EXPECT_TRUE(rawPathExists(name)) << "the older folder is never changed";
    EXPECT_TRUE(rawPathExists(folder));
}

} // namespace
} // namespace tarnwhistle::test
