/*
 * Tests SceneStore turning .tarnpreset files in the Presets folder into scenes. A store scans
 * once, on its first load, list or rename. Each preset becomes a scene whose id is "legacy-" plus
 * a digest of the preset's full path, whose name comes from the file name, and whose state blob is
 * the preset's bytes. Empty, missing, oversized and pipe presets are refused, and presets
 * themselves are never modified. A deleted converted scene is not recreated by later stores, while
 * a moved preset counts as new because its path, and so its id, changed.
 */
#include "library/RecordIds.h"
#include "library/SceneStore.h"
#include "tests/library/HostileFiles.h"
#include "tests/library/LibraryFixture.h"

#include <juce_cryptography/juce_cryptography.h>

#include <map>

namespace tarnwhistle::test
{
namespace
{

class LegacyPresets : public LibraryFixture
{
protected:
    juce::File presets = root.getChildFile("Presets");
    juce::File scenesFolder = root.getChildFile("Scenes");

    void SetUp() override
    {
        LibraryFixture::SetUp();
        useZoneOneHourEastOfUtc();
        ASSERT_TRUE(presets.createDirectory().wasOk());
    }

    // Fills the block with "abc...z" repeating, so a truncated or shifted copy would not compare
    // equal.
    static juce::MemoryBlock presetBytes(int size)
    {
        juce::MemoryBlock bytes(size_t(size), true);
        for (int i = 0; i < size; ++i)
            static_cast<char*>(bytes.getData())[i] = char('a' + i % 26);
        return bytes;
    }

    juce::File writePreset(const juce::String& name, int size) const
    {
        const auto file = presets.getChildFile(name);
        // The framework deletes a file that is replaced with no bytes.
        EXPECT_TRUE(size == 0 ? file.create().wasOk()
                              : file.replaceWithData(presetBytes(size).getData(), size_t(size)));
        // Confirms the setup itself, including the zero-length case that uses create().
        EXPECT_EQ(file.getSize(), size);
        return file;
    }

    /** Every file under Scenes with its bytes and modification time. */
    std::map<juce::String, std::pair<juce::MemoryBlock, juce::int64>> scenesOnDisk() const
    {
        std::map<juce::String, std::pair<juce::MemoryBlock, juce::int64>> files;
        for (const auto& file : scenesFolder.findChildFiles(juce::File::findFiles, false))
            files[file.getFileName()] = {bytesOf(file), file.getLastModificationTime().toMilliseconds()};
        return files;
    }
};

// Only the preset file counts. The extension match ignores case, the .txt file is ignored, and the
// empty preset produces no scene. The name "room-2" becomes "Room 2".
TEST_F(LegacyPresets, becomeScenesOnceAndAnEmptyPresetIsSkipped)
{
    writePreset("empty.tarnpreset", 0);
    const auto room = writePreset("room-2.TarnPreset", 500);
    writePreset("notes.txt", 20);

    SceneStore first(root);
    const auto list = first.listScenes();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name, "Room 2");
    EXPECT_TRUE(isLegacySceneId(list[0].sceneId)) << list[0].sceneId;
    EXPECT_GT(list[0].createdAt, 0);

    const auto scene = first.loadScene(list[0].sceneId);
    ASSERT_TRUE(scene.has_value());
    EXPECT_EQ(scene->stateBlob, presetBytes(500));
    EXPECT_EQ(bytesOf(room), presetBytes(500)) << "a preset is never changed";

    // A new processor instance scans again, finds the scene and writes nothing.
    const auto before = scenesOnDisk();
    // The wait lets any rewrite by the second store show up as a new modification time in the
    // snapshot.
    juce::Thread::sleep(20);
    SceneStore second(root);
    EXPECT_EQ(second.listScenes().size(), 1);
    EXPECT_EQ(scenesOnDisk(), before);
}

// Deleting the converted scene must be remembered somewhere other than the preset, because the
// preset file stays on disk.
TEST_F(LegacyPresets, aDeletedConvertedSceneStaysDeleted)
{
    writePreset("room-2.tarnpreset", 500);
    SceneStore first(root);
    const auto id = first.listScenes()[0].sceneId;
    ASSERT_TRUE(first.deleteScene(id).wasOk());

    SceneStore second(root);
    EXPECT_TRUE(second.listScenes().isEmpty());
    EXPECT_FALSE(second.loadScene(id).has_value());
    EXPECT_TRUE(presets.getChildFile("room-2.tarnpreset").existsAsFile());

    // A preset moved to a new name is another preset and converts again.
    ASSERT_TRUE(
        presets.getChildFile("room-2.tarnpreset").moveFileTo(presets.getChildFile("big_room.tarnpreset")));
    // The new path gives a new digest and so a different id, and "big_room" is named "Big Room".
    SceneStore third(root);
    const auto list = third.listScenes();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name, "Big Room");
    EXPECT_NE(list[0].sceneId, id);
}

// legacyPresetsMigrated is set by the first list. A preset written afterwards is not seen by the
// same store, but a fresh store scans it during renameScene even though the rename itself fails.
TEST_F(LegacyPresets, runOnceForEachStoreOnItsFirstLoadListOrRename)
{
    SceneStore scenes(root);
    EXPECT_TRUE(scenes.listScenes().isEmpty());
    EXPECT_TRUE(scenes.legacyPresetsMigrated);

    writePreset("late.tarnpreset", 10);
    EXPECT_TRUE(scenes.listScenes().isEmpty()) << "the same store does not scan twice";

    SceneStore renaming(root);
    EXPECT_EQ(renaming.renameScene("legacy-000000000000", "X").getErrorMessage(), "Scene was not found");
    EXPECT_EQ(renaming.listScenes().size(), 1);
}

TEST_F(LegacyPresets, singlePresetFailuresAndTheIdOfAPath)
{
    SceneStore scenes(root);
    SceneRecord scene;
    EXPECT_EQ(scenes.migrateLegacyPreset(presets.getChildFile("missing.tarnpreset"), scene).getErrorMessage(),
              "Legacy preset file was not found");
    EXPECT_EQ(scenes.migrateLegacyPreset(writePreset("empty.tarnpreset", 0), scene).getErrorMessage(),
              "Legacy preset file could not be read");

    // A preset far larger than any state is not read into memory at all.
    const auto huge = presets.getChildFile("huge.tarnpreset");
    // 100 MiB held sparsely, so the test uses little disk while the size check still rejects it.
    ASSERT_TRUE(writeSparseFile(huge, 100 * 1024 * 1024));
    EXPECT_EQ(scenes.migrateLegacyPreset(huge, scene).getErrorMessage(),
              "Legacy preset file could not be read");

    const auto pipe = presets.getChildFile("pipe.tarnpreset");
    // Opening a pipe for reading would wait forever, so it must be rejected without being opened.
    ASSERT_TRUE(makePipe(pipe));
    EXPECT_EQ(scenes.migrateLegacyPreset(pipe, scene).getErrorMessage(),
              "Legacy preset file could not be read");

    const auto room = writePreset("__.tarnpreset", 5);
    ASSERT_TRUE(scenes.migrateLegacyPreset(room, scene).wasOk());
    // A name made only of underscores is left with nothing after they become spaces, so the
    // fallback name is used.
    EXPECT_EQ(scene.name, "Migrated Scene");
    const auto digest = juce::MD5(room.getFullPathName().toUTF8()).toHexString();
    // The id is "legacy-" followed by the first 12 hex digits of the MD5 of the full path's UTF-8,
    // giving 19 characters in all.
    EXPECT_EQ(scene.sceneId, "legacy-" + digest.substring(0, 12));
    EXPECT_EQ(scenes.loadScene(scene.sceneId)->name, "Migrated Scene");
}

} // namespace
} // namespace tarnwhistle::test
