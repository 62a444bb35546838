/*
 * Builds the blocked data folder for tests. The constructor first writes two library entries, a
 * scene and a Hall character into the older folder through the real stores. It then puts a text
 * file where the data folder's parent should be. arrives() deletes that file and copies the older
 * folder into the data folder's place.
 */
#include "tests/support/BlockedDataFolder.h"

#include "library/CharacterStore.h"
#include "library/DataRoot.h"
#include "library/LegacyDataMigration.h"
#include "library/LibraryStore.h"
#include "library/RecordIds.h"
#include "library/SceneStore.h"

#include <gtest/gtest.h>

namespace tarnwhistle::test
{
namespace
{
// Fills in just enough of an analysed profile, with a fresh record id each call. For example,
// "Garage Plate" gets the source name "Garage Plate.wav".
LibraryEntry storedEntry(const juce::String& name, const juce::String& family, bool favourite)
{
    LibraryEntry entry;
    entry.dnaId = createRecordId();
    entry.name = name;
    entry.sourceName = name + ".wav";
    entry.family = family;
    entry.favorite = favourite;
    entry.profile.valid = true;
    entry.profile.sourceName = entry.sourceName;
    entry.profile.familyName = family;
    entry.profile.analysisConfidence = 0.8f;
    entry.profile.decaySeconds = 2.0f;
    return entry;
}
} // namespace

BlockedDataFolder::BlockedDataFolder()
    : root(getDataDirectory()), older(legacyDataDirectoryFor(getDataDirectory()))
{
    // The older folder's own older folder is not there, so writing it through
    // the stores copies nothing.
    LibraryStore library(older);
    // Each entry is saved with its index, so the stores can list both entries.
    for (const auto& entry :
         {storedEntry("Cathedral Stone", "Cathedral", true), storedEntry("Garage Plate", "Plate", false)})
        EXPECT_TRUE(library.saveEntryAndIndex(entry).wasOk()) << entry.name;

    SceneRecord scene;
    scene.name = "Verse";
    scene.stateBlob = juce::MemoryBlock("state", 5);
    EXPECT_TRUE(SceneStore(older).saveScene(scene).wasOk());

    CharacterRow character;
    character.name = "Hall(1)+Old Church";
    character.family = "Hall";
    character.managerRowId = "stock:Hall";
    character.lastIrName = "Old Church";
    character.blendPercent = "40%";
    EXPECT_TRUE(CharacterStore(older).saveCharacter(character).wasOk());

    // Where the maker's folder goes: neither the data folder nor anything in
    // it can be made.
    EXPECT_TRUE(root.getParentDirectory().replaceWithText("not a folder"));
}

void BlockedDataFolder::arrives()
{
    // The parent must be a removed file before the copy can make directories there.
    EXPECT_TRUE(root.getParentDirectory().deleteFile());
    EXPECT_TRUE(older.copyDirectoryTo(root));
}

} // namespace tarnwhistle::test
