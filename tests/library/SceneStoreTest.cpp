/*
 * Exercises SceneStore on the fixture's data root, with the zone one hour east of UTC so written
 * times carry a fixed offset. Scenes are saved with saveScene and found again by name or id; each
 * lives in Scenes as its id plus ".tarnscene", a one-line JSON object holding the state bytes as
 * text. The tests cover list order by last update, name cleaning, the state size limit, rename and
 * delete by id, and which files list at all. The SceneStateText tests call stateBlobToText and
 * stateBlobFromText directly.
 */
#include "library/SceneStore.h"
#include "library/RecordIds.h"
#include "library/SceneJson.h"
#include "tests/library/LibraryFixture.h"

namespace tarnwhistle::test
{
namespace
{

// Fixture holding one SceneStore on root, with helpers that build records, save and read them
// back, and list the scene files on disk.
class SceneStoreTest : public LibraryFixture
{
protected:
    SceneStore scenes{root};

    void SetUp() override
    {
        LibraryFixture::SetUp();
        useZoneOneHourEastOfUtc();
    }

    juce::File scenesFolder() const { return root.getChildFile("Scenes"); }

    static juce::MemoryBlock blobOf(const juce::String& text)
    {
        // The UTF-8 bytes of text without a trailing zero, so "abc" gives three bytes.
        return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
    }

    static SceneRecord sceneNamed(const juce::String& name, const juce::String& state = "state bytes")
    {
        SceneRecord scene;
        scene.name = name;
        scene.stateBlob = blobOf(state);
        return scene;
    }

    /** Saves and returns the scene as stored (found by its name). */
    SceneSummary save(const SceneRecord& scene)
    {
        // Failures are EXPECTs, not ASSERTs, so a test goes on with an empty SceneSummary when a
        // save or lookup fails.
        const auto result = scenes.saveScene(scene);
        EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
        const auto found = scenes.findSceneByName(scene.name);
        EXPECT_TRUE(found.has_value()) << scene.name;
        return found.value_or(SceneSummary());
    }

    juce::Array<juce::File> sceneFiles() const
    {
        // Only direct children of Scenes matching the pattern; folders are not counted.
        return scenesFolder().findChildFiles(juce::File::findFiles, false, "*.tarnscene");
    }

    static juce::StringArray names(const juce::Array<SceneSummary>& list)
    {
        juce::StringArray result;
        for (const auto& scene : list)
            result.add(scene.name);
        return result;
    }

    // Lets the clock move on between saves, so later saves get a later updatedAt and the list
    // order is defined.
    static void waitForTheClock() { juce::Thread::sleep(3); }
};

TEST_F(SceneStoreTest, twoNamesAreTwoScenesAndASaveUnderTheSameIdUpdatesInPlace)
{
    // Saved as Verse then Chorus, and listed with Chorus first: the newest update is on top.
    const auto verse = save(sceneNamed("Verse", "first"));
    waitForTheClock();
    const auto chorus = save(sceneNamed("Chorus"));

    EXPECT_TRUE(isRecordId(verse.sceneId));
    EXPECT_NE(verse.sceneId, chorus.sceneId);
    EXPECT_EQ(sceneFiles().size(), 2);
    EXPECT_EQ(names(scenes.listScenes()), juce::StringArray({"Chorus", "Verse"}));

    // What a save of the active scene does: same id, its creation time carried.
    auto again = *scenes.loadScene(verse.sceneId);
    again.stateBlob = blobOf("second");
    waitForTheClock();
    // The loaded record carries its id and createdAt, so saving it again rewrites that scene's
    // file instead of making a new scene.
    ASSERT_TRUE(scenes.saveScene(again).wasOk());

    const auto reloaded = scenes.loadScene(verse.sceneId);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->createdAt, verse.createdAt);
    EXPECT_GT(reloaded->updatedAt, verse.updatedAt);
    EXPECT_EQ(reloaded->stateBlob, blobOf("second"));
    // The re-saved scene is now at the top and still in its own file: there are still two files on
    // disk.
    EXPECT_EQ(reloaded->file, scenes.listScenes()[0].file);
    EXPECT_EQ(sceneFiles().size(), 2);
    EXPECT_EQ(names(scenes.listScenes()), juce::StringArray({"Verse", "Chorus"}));
}

TEST_F(SceneStoreTest, findsAStoredSceneByNameIgnoringCase)
{
    // The lookup is by the whole name, so a longer name that holds "Verse" finds nothing.
    const auto verse = save(sceneNamed("Verse"));
    EXPECT_EQ(scenes.findSceneByName("VERSE")->sceneId, verse.sceneId);
    EXPECT_EQ(scenes.findSceneByName("Live: Verse").has_value(), false);
    EXPECT_FALSE(scenes.findSceneByName("Chorus").has_value());
}

TEST_F(SceneStoreTest, writesTheSceneFileAsOneLineWithItsKeysInOrder)
{
    // The name "a/b:c" is stored as "abc", with the slash and the colon cleaned out; the state is
    // also "abc", whose text form is "3.gI1X".
    auto scene = sceneNamed("a/b:c", "abc");
    scene.sceneId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // juce::Time counts months from zero and builds this moment as local time, so in the fixture's
    // zone it is written with month 03, the same clock hour and offset +01:00.
    scene.createdAt = juce::Time(2025, 2, 14, 9, 26, 53, 589, true).toMilliseconds();
    scene.linkedDnaId = "dna";
    scene.linkedDnaName = "Big Hall";
    ASSERT_TRUE(scenes.saveScene(scene).wasOk());

    // The file is named by the id plus the extension, whatever the scene's name.
    const auto text = scenesFolder().getChildFile(scene.sceneId + ".tarnscene").loadFileAsString();
    EXPECT_TRUE(text.startsWith(R"({"format_version": 1, "kind": "tarnscene", )"
                                R"("scene_id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "abc", )"
                                R"("created_at": "2025-03-14T09:26:53.589+01:00", "updated_at": ")"))
        << text;
    EXPECT_TRUE(text.endsWith(R"(", "linked_dna_id": "dna", "linked_dna_name": "Big Hall", )"
                              R"("state_blob_base64": "3.gI1X"})"))
        << text;
    // Neither carriage return nor newline: the file is a single line.
    EXPECT_FALSE(text.containsAnyOf("\r\n"));

    const auto loaded = scenes.loadScene(scene.sceneId);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->stateBlob, blobOf("abc"));
    EXPECT_EQ(loaded->name, "abc");
    EXPECT_EQ(loaded->createdAt, scene.createdAt);
    EXPECT_EQ(loaded->linkedDnaName, "Big Hall");
}

TEST_F(SceneStoreTest, namesAreCleanedAndABlankNameIsUntitled)
{
    // Surrounding spaces go and so do ':' and '#'; inner spaces stay.
    EXPECT_EQ(save(sceneNamed("  Live: Vocal #2  ")).name, "Live Vocal 2");
    // A name of only spaces saves under "Untitled Scene".
    ASSERT_TRUE(scenes.saveScene(sceneNamed("   ")).wasOk());
    EXPECT_TRUE(scenes.findSceneByName("Untitled Scene").has_value());
}

TEST_F(SceneStoreTest, stateThatCouldNotBeReadBackIsNotSaved)
{
    // The store's limit is the processor's: a larger state would be saved and
    // then refused when loaded.
    for (const auto size : {size_t(0), maximumSceneStateBytes + 1})
    {
        // Both an empty state and one byte over the limit are refused with the write error and
        // leave no file; exactly the limit saves and loads back whole.
        auto scene = sceneNamed("Too much");
        // setSize with true zero-fills, so the blob is that many zero bytes.
        scene.stateBlob.setSize(size, true);
        EXPECT_EQ(scenes.saveScene(scene).getErrorMessage(), "Could not write Scene file") << size;
    }
    EXPECT_TRUE(sceneFiles().isEmpty());

    auto largest = sceneNamed("Largest");
    largest.stateBlob.setSize(maximumSceneStateBytes, true);
    const auto saved = save(largest);
    EXPECT_EQ(scenes.loadScene(saved.sceneId)->stateBlob.getSize(), maximumSceneStateBytes);
}

TEST_F(SceneStoreTest, aRenameThatWouldOutgrowTheStoreCapFailsAndKeepsTheScene)
{
    // Written by hand with raw UTF-8, which a rewrite escapes to three times
    // the bytes: the file reads, its rewrite would not.
    const auto id = createRecordId();
    // 1 << 20 copies of a two-byte UTF-8 character, 2 MiB as written, kept in linked_dna_name so
    // it stays in the file whatever the scene is renamed to.
    const auto name = juce::String::repeatedString(juce::CharPointer_UTF8("\xc3\xa9"), 1 << 20);
    const auto file = scenesFolder().getChildFile(id + ".tarnscene");
    ASSERT_TRUE(scenesFolder().createDirectory().wasOk());
    ASSERT_TRUE(file.replaceWithText(R"({"scene_id": ")" + id + R"(", "name": "Old", "linked_dna_name": ")" +
                                     name + R"(", "state_blob_base64": "3.gI1X"})"));
    ASSERT_TRUE(scenes.loadScene(id).has_value());
    const auto before = file.loadFileAsString();

    // The rename fails with the write error; the file keeps every byte it had and still lists
    // under its old name.
    EXPECT_EQ(scenes.renameScene(id, "New").getErrorMessage(), "Could not write Scene file");

    EXPECT_EQ(file.loadFileAsString(), before);
    EXPECT_EQ(names(scenes.listScenes()), juce::StringArray("Old"));
}

TEST_F(SceneStoreTest, renameKeepsIdAndCreationTimeAndMovesTheSceneToTheTop)
{
    const auto verse = save(sceneNamed("Verse"));
    waitForTheClock();
    save(sceneNamed("Chorus"));
    waitForTheClock();

    // The '?' is cleaned out of the new name; id, creation time and state bytes are kept while
    // updatedAt moves on, putting this scene above Chorus.
    ASSERT_TRUE(scenes.renameScene(verse.sceneId, "Bridge?").wasOk());
    const auto list = scenes.listScenes();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].sceneId, verse.sceneId);
    EXPECT_EQ(list[0].name, "Bridge");
    EXPECT_EQ(list[0].createdAt, verse.createdAt);
    EXPECT_GT(list[0].updatedAt, verse.updatedAt);
    EXPECT_EQ(scenes.loadScene(verse.sceneId)->stateBlob, blobOf("state bytes"));

    // A name that cleans to nothing becomes "Untitled Scene", as on save.
    ASSERT_TRUE(scenes.renameScene(verse.sceneId, " :: ").wasOk());
    EXPECT_EQ(scenes.loadScene(verse.sceneId)->name, "Untitled Scene");

    // An empty id, a well-formed id with no file and a path-like id all report not found.
    for (const auto& id : {juce::String(), createRecordId(), juce::String("../Scenes")})
        EXPECT_EQ(scenes.renameScene(id, "X").getErrorMessage(), "Scene was not found") << id;
}

TEST_F(SceneStoreTest, deleteRemovesTheFileEvenOfAnInvalidScene)
{
    const auto verse = save(sceneNamed("Verse"));
    ASSERT_TRUE(scenes.deleteScene(verse.sceneId).wasOk());
    EXPECT_TRUE(sceneFiles().isEmpty());
    // Deleting twice, or with an empty id, is reported as not found rather than as success.
    EXPECT_EQ(scenes.deleteScene(verse.sceneId).getErrorMessage(), "Scene was not found");
    EXPECT_EQ(scenes.deleteScene({}).getErrorMessage(), "Scene was not found");

    // A scene without state bytes cannot be listed, loaded or renamed, but goes.
    const auto emptyId = createRecordId();
    const auto emptyFile = scenesFolder().getChildFile(emptyId + ".tarnscene");
    // "0." is a zero-length state, which the store does not list, load or rename, though delete
    // still removes the file.
    ASSERT_TRUE(
        emptyFile.replaceWithText(R"({"scene_id": ")" + emptyId + R"(", "state_blob_base64": "0."})"));
    EXPECT_TRUE(scenes.listScenes().isEmpty());
    EXPECT_FALSE(scenes.loadScene(emptyId).has_value());
    EXPECT_EQ(scenes.renameScene(emptyId, "X").getErrorMessage(), "Scene was not found");
    EXPECT_TRUE(scenes.deleteScene(emptyId).wasOk());
    EXPECT_FALSE(emptyFile.exists());
}

TEST_F(SceneStoreTest, aSceneOfAnotherKindStillLoadsButACopyUnderAnotherNameDoesNotListTwice)
{
    const auto id = createRecordId();
    const auto text = R"({"kind": "something", "scene_id": ")" + id + R"(", "state_blob_base64": "3.gI1X"})";
    ASSERT_TRUE(scenes.listScenes().isEmpty()); // creates the folder
    // One file named by its own scene_id, one named by another id and one with a free name, all
    // holding the same scene_id.
    ASSERT_TRUE(scenesFolder().getChildFile(id + ".tarnscene").replaceWithText(text));
    ASSERT_TRUE(scenesFolder().getChildFile(createRecordId() + ".tarnscene").replaceWithText(text));
    ASSERT_TRUE(scenesFolder().getChildFile("copy of scene.tarnscene").replaceWithText(text));

    const auto list = scenes.listScenes();
    // Only the file whose name matches its scene_id lists, though its kind is not tarnscene; with
    // no name it lists as "Untitled Scene".
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].sceneId, id);
    EXPECT_EQ(list[0].name, "Untitled Scene");
    EXPECT_EQ(scenes.loadScene(id)->stateBlob, blobOf("abc"));

    ASSERT_TRUE(scenes.deleteScene(id).wasOk());
    EXPECT_TRUE(scenes.listScenes().isEmpty());
}

TEST_F(SceneStoreTest, aFileListsOnlyUnderTheNameItsIdIsLookedUpBy)
{
    struct Case
    {
        juce::String sceneId;
        const char* extension;
        bool listed;
    };
    // Each case saves under its id and then renames the file to the id plus the given extension;
    // only the exact lower-case extension lists, and an id of the legacy- form lists as well.
    const Case cases[] = {
        {createRecordId(), ".tarnscene", true},
        {"legacy-0123456789ab", ".tarnscene", true},
        {createRecordId(), ".TARNSCENE", false},
        {createRecordId(), ".TarnScene", false},
    };

    juce::StringArray expected;
    for (const auto& c : cases)
    {
        auto scene = sceneNamed("Scene " + c.sceneId);
        scene.sceneId = c.sceneId;
        ASSERT_TRUE(scenes.saveScene(scene).wasOk()) << c.sceneId;
        const auto saved = scenesFolder().getChildFile(c.sceneId + ".tarnscene");
        ASSERT_TRUE(saved.moveFileTo(scenesFolder().getChildFile(c.sceneId + c.extension)));
        if (c.listed)
            expected.add(c.sceneId);
    }

    juce::StringArray listed;
    for (const auto& scene : scenes.listScenes())
        listed.add(scene.sceneId);
    // Both sides are sorted because the list is ordered by update time, not by id.
    listed.sort(false);
    expected.sort(false);
    EXPECT_EQ(listed.joinIntoString(","), expected.joinIntoString(","));

    // Whatever lists, every action finds.
    for (const auto& id : listed)
    {
        // Each listed id can be loaded, renamed and deleted by that same id, leaving no scene
        // behind.
        EXPECT_TRUE(scenes.loadScene(id).has_value()) << id;
        EXPECT_TRUE(scenes.renameScene(id, "Renamed").wasOk()) << id;
        EXPECT_TRUE(scenes.deleteScene(id).wasOk()) << id;
    }
    EXPECT_TRUE(scenes.listScenes().isEmpty());
}

TEST(SceneStateText, isTheFrameworksBase64FormAndReadsBack)
{
    // The text is the byte count, a dot, then the encoded bytes: "abc" gives "3.gI1X".
    EXPECT_EQ(stateBlobToText(juce::MemoryBlock("abc", 3)), "3.gI1X");
    EXPECT_EQ(stateBlobFromText("3.gI1X"), juce::MemoryBlock("abc", 3));

    juce::MemoryBlock bytes;
    juce::Random random(7);
    // Each append adds one byte, growing the block to 1000 bytes, which the seeded random bits
    // then overwrite.
    for (int i = 0; i < 1000; ++i)
        bytes.append(&i, 1);
    random.fillBitsRandomly(bytes.getData(), bytes.getSize());
    EXPECT_EQ(stateBlobFromText(stateBlobToText(bytes)), bytes);
}

TEST(SceneStateText, aCountThatDoesNotFitItsTextIsRefused)
{
    // Each text has a count that is missing, signed, padded, not plain digits, too large or at
    // odds with its body, or a body of the wrong length or with characters outside the alphabet;
    // "4.gI1X" claims four bytes for a body that reads as three.
    const char* damaged[] = {
        "",
        "3",
        "0.",
        "-1.gI1X",
        "+3.gI1X",
        " 3.gI1X",
        "3 .gI1X",
        "3.gI1",
        "3.gI1XX",
        "3.gI!X",
        "3.gI X",
        "2000000000.gI1X",
        "99999999999999999999.gI1X",
        "3e0.gI1X",
        ".gI1X",
        "16777217.",
        "4.gI1X",
    };
    for (const auto* text : damaged)
        EXPECT_FALSE(stateBlobFromText(text).has_value()) << text;
}

} // namespace
} // namespace tarnwhistle::test
