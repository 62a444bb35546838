/*
 * These tests drive the processor's scene actions (save, load, rename, delete) against the
 * fixture's folder and check the active scene id and name, the listed summaries, the files under
 * Scenes and the four counts that Counters reports. Saving matches names after trimming and
 * ignoring letter case, so a save either updates a scene in place or makes a new one. Loading
 * refuses any scene whose bytes are not this plug-in's state, and then leaves everything as it
 * was. Legacy preset files are turned into scenes when scenes are first listed, and a second
 * processor on the same folder reads those scenes without rewriting them.
 */
#include "library/SceneStore.h"
#include "tests/plugin/ActionsFixture.h"

using tarnwhistle::test::ActionsFixture;
using tarnwhistle::test::Counters;

namespace
{
class SceneActions : public ActionsFixture
{
protected:
    juce::Array<juce::File> sceneFiles() const
    {
        // Only files directly inside Scenes are found, because the search is not recursive, and
        // only those ending in .tarnscene.
        return root.getChildFile("Scenes").findChildFiles(juce::File::findFiles, false, "*.tarnscene");
    }

    void set(const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter(id);
        // setValueNotifyingHost takes a normalised value, so the plain value is first mapped into
        // 0..1 through the parameter's own range.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    std::map<juce::String, float> parameterValues() const
    {
        // The values are keyed by parameter id, so two maps compare equal only when every
        // parameter holds the same value.
        std::map<juce::String, float> values;
        for (const auto* id : tarnwhistle::ParameterIds::inLayoutOrder)
            values[id] = raw(id);
        return values;
    }

    /** Stores a scene whose state bytes are the given ones, as a damaged or
        foreign file would hold. */
    juce::String storeSceneWithState(const juce::MemoryBlock& state)
    {
        tarnwhistle::SceneStore store(root);
        tarnwhistle::SceneRecord scene;
        // The id is fixed, so every call writes a scene under the same id.
        scene.sceneId = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
        scene.name = "Foreign";
        scene.stateBlob = state;
        // The check runs inside the helper, so a failed store is reported, but the test still goes
        // on with the returned id.
        EXPECT_TRUE(store.saveScene(scene).wasOk());
        return scene.sceneId;
    }
};
} // namespace

TEST_F(SceneActions, savingUnderANewNameKeepsTheActiveScene)
{
    Counters counters = Counters::of(processor);
    ASSERT_TRUE(processor.saveScene("Verse").wasOk());
    const auto verse = processor.getActiveSceneId();
    EXPECT_EQ(processor.getActiveSceneName(), "Verse");
    // A first save moves only the third of the four counts.
    EXPECT_EQ(counters.movedIn(processor), "0 0 1 0");

    ASSERT_TRUE(processor.saveScene("Chorus").wasOk());
    const auto chorus = processor.getActiveSceneId();
    EXPECT_NE(chorus, verse);
    EXPECT_EQ(sceneFiles().size(), 2);
    // The list puts Chorus, the later save, first; the indexing below relies on that order.
    ASSERT_EQ(processor.getScenes().size(), 2);

    // Its own name in another letter case updates the active scene in place.
    const auto created = processor.getScenes()[0].createdAt;
    set("mix", 0.9f);
    counters = Counters::of(processor);
    // After trimming, "  CHORUS " matches the active scene's name when letter case is ignored. The
    // scene is updated in place: it keeps its id and creation time and takes the new spelling.
    ASSERT_TRUE(processor.saveScene("  CHORUS ").wasOk());
    EXPECT_EQ(processor.getActiveSceneId(), chorus);
    EXPECT_EQ(processor.getActiveSceneName(), "CHORUS");
    EXPECT_EQ(counters.movedIn(processor), "0 0 1 0");
    const auto scenes = processor.getScenes();
    ASSERT_EQ(scenes.size(), 2);
    EXPECT_EQ(scenes[0].sceneId, chorus);
    EXPECT_EQ(scenes[0].name, "CHORUS");
    EXPECT_EQ(scenes[0].createdAt, created);
    EXPECT_EQ(scenes[1].sceneId, verse);
    EXPECT_EQ(scenes[1].name, "Verse");
}

TEST_F(SceneActions, withoutAnActiveSceneASceneOfTheSameNameIsOverwritten)
{
    ASSERT_TRUE(processor.saveScene("Verse").wasOk());
    const auto verse = processor.getActiveSceneId();
    const auto created = processor.getScenes()[0].createdAt;

    // Deleting the active scene clears it, so the next save of the same name cannot update it and
    // makes a new scene.
    ASSERT_TRUE(processor.deleteScene(verse).wasOk());
    ASSERT_TRUE(processor.saveScene("Verse").wasOk());
    const auto again = processor.getActiveSceneId();
    EXPECT_NE(again, verse); // the old one is gone: a new scene
    const auto createdAgain = processor.getScenes()[0].createdAt;
    // Greater-or-equal, because both saves may fall in the same millisecond.
    EXPECT_GE(createdAgain, created);

    // This processor sees the same scene store, as the file count and processor.getScenes below
    // show.
    SkelvaneAudioProcessor fresh;
    ASSERT_TRUE(fresh.getActiveSceneId().isEmpty());
    // With no active scene, "vErSe" matches the stored "Verse" when case is ignored. That scene is
    // overwritten: its id and creation time stay, and its name takes the new spelling.
    ASSERT_TRUE(fresh.saveScene("vErSe").wasOk());
    EXPECT_EQ(fresh.getActiveSceneId(), again);
    EXPECT_EQ(sceneFiles().size(), 1);
    EXPECT_EQ(processor.getScenes()[0].createdAt, createdAgain);
    EXPECT_EQ(processor.getScenes()[0].name, "vErSe");
}

TEST_F(SceneActions, namesAreCleanedAndAnEmptyOneRefused)
{
    const Counters counters = Counters::of(processor);
    // Each of these names is empty once it is trimmed and the characters : / ? * are dropped, so
    // each is refused with the same message.
    for (const auto* name : {"", "   ", ":/?*"})
        EXPECT_EQ(processor.saveScene(name).getErrorMessage(), "Scene name cannot be empty") << name;
    // A refused save moves no count and writes no file.
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
    EXPECT_TRUE(sceneFiles().isEmpty());

    // Trimming and dropping / and : turn " a/b:c " into "abc".
    ASSERT_TRUE(processor.saveScene(" a/b:c ").wasOk());
    EXPECT_EQ(processor.getActiveSceneName(), "abc");
    EXPECT_EQ(processor.getScenes()[0].name, "abc");
}

TEST_F(SceneActions, aSceneLinksTheActiveEntryOrTheImportedProfile)
{
    const auto entry = storeEntry();
    // Activating a stored library entry is what gives the next scene a link to its id.
    ASSERT_TRUE(processor.activateLibraryEntry(entry.dnaId, false).wasOk());
    ASSERT_TRUE(processor.saveScene("Linked").wasOk());
    // Two saves may fall in one millisecond, so scenes are found by name.
    const auto named = [this](const juce::String& name)
    {
        // Returns the first scene with that exact name. When none matches, it records a failure
        // and returns an empty summary, so the test goes on.
        for (const auto& scene : processor.getScenes())
            if (scene.name == name)
                return scene;
        ADD_FAILURE() << "no scene " << name;
        return tarnwhistle::SceneSummary{};
    };
    EXPECT_EQ(named("Linked").linkedDnaId, entry.dnaId);
    EXPECT_EQ(named("Linked").linkedDnaName, "Big Hall");

    // A profile that never reached the library: the name without an id.
    auto profile = hallEntry("loose_take.wav").profile;
    // With no entry id, the scene keeps only the profile's source name as its linked name, and the
    // id stays empty.
    processor.setActiveLibraryEntry(std::nullopt, profile, "Library save failed");
    ASSERT_TRUE(processor.saveScene("Loose").wasOk());
    const auto loose = named("Loose");
    EXPECT_TRUE(loose.linkedDnaId.isEmpty());
    EXPECT_EQ(loose.linkedDnaName, "loose_take.wav");
}

TEST_F(SceneActions, loadingRestoresTheExactState)
{
    set("mix", 0.37f);
    set("predelayMs", 44.0f);
    set("spaceCharacter", 3.0f);
    set("lateEnabled", 0.0f);
    // The values are taken before the save, so the comparison after loading covers every
    // parameter.
    const auto saved = parameterValues();
    ASSERT_TRUE(processor.saveScene("Bridge").wasOk());
    const auto bridge = processor.getActiveSceneId();
    // Saving a second scene makes it the active one, so loading Bridge must switch the active id
    // and name back.
    ASSERT_TRUE(processor.saveScene("Other").wasOk());

    set("mix", 0.8f);
    set("predelayMs", 3.0f);
    set("spaceCharacter", 0.0f);
    set("lateEnabled", 1.0f);

    const Counters counters = Counters::of(processor);
    ASSERT_TRUE(processor.loadScene(bridge).wasOk());
    EXPECT_EQ(parameterValues(), saved);
    EXPECT_EQ(processor.getActiveSceneId(), bridge);
    EXPECT_EQ(processor.getActiveSceneName(), "Bridge");
    // The state restore moves every counter once; the load moves the scenes again.
    EXPECT_EQ(counters.movedIn(processor), "1 1 2 1");
}

TEST_F(SceneActions, aSceneThatIsNotOurStateIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(processor.saveScene("Mine").wasOk());
    const auto mine = processor.getActiveSceneId();
    set("mix", 0.66f);
    const auto before = parameterValues();

    juce::MemoryBlock foreignXml;
    // This is well-formed state XML whose root element is not the plug-in's own.
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("OTHER_PLUGIN"), foreignXml);
    // These are 24 bytes of plain text, with no chunk header or XML at all.
    const juce::MemoryBlock notXml("not a state chunk at all", 24);

    for (const auto& state : {foreignXml, notXml})
    {
        // Both rounds store under the one fixed id used by storeSceneWithState.
        const auto id = storeSceneWithState(state);
        const Counters counters = Counters::of(processor);
        EXPECT_EQ(processor.loadScene(id).getErrorMessage(), "Scene does not hold a Tarnwhistle state");
        // The refusal happens before anything is applied: no count moves, and the parameters and
        // active scene stay as they were.
        EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
        EXPECT_EQ(parameterValues(), before);
        EXPECT_EQ(processor.getActiveSceneId(), mine);
        EXPECT_EQ(processor.getActiveSceneName(), "Mine");
    }

    const Counters counters = Counters::of(processor);
    EXPECT_EQ(processor.loadScene("0f1e2d3c-4b5a-4978-8695-000000000000").getErrorMessage(),
              "Scene was not found");
    // An id that looks like a path is reported as not found, the same as an unknown id.
    EXPECT_EQ(processor.loadScene("../Scenes/x").getErrorMessage(), "Scene was not found");
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
}

TEST_F(SceneActions, renamingAndDeletingFollowTheActiveScene)
{
    ASSERT_TRUE(processor.saveScene("Intro").wasOk());
    const auto intro = processor.getActiveSceneId();
    ASSERT_TRUE(processor.saveScene("Outro").wasOk());
    const auto outro = processor.getActiveSceneId();

    Counters counters = Counters::of(processor);
    // Renaming a scene that is not active leaves the active name alone, but it still moves the
    // third count once.
    ASSERT_TRUE(processor.renameScene(intro, "Opening").wasOk());
    EXPECT_EQ(processor.getActiveSceneName(), "Outro");
    EXPECT_EQ(counters.movedIn(processor), "0 0 1 0");

    // Names are cleaned as they are on save: " Coda: end " is trimmed and loses its colon.
    ASSERT_TRUE(processor.renameScene(outro, " Coda: end ").wasOk());
    EXPECT_EQ(processor.getActiveSceneName(), "Coda end");
    // Unlike saveScene, a rename whose name cleans to nothing is not refused. The scene is named
    // "Untitled Scene" and keeps its id.
    ASSERT_TRUE(processor.renameScene(outro, "<>|").wasOk());
    EXPECT_EQ(processor.getActiveSceneName(), "Untitled Scene");
    EXPECT_EQ(processor.getScenes()[0].name, "Untitled Scene");
    EXPECT_EQ(processor.getActiveSceneId(), outro);

    counters = Counters::of(processor);
    EXPECT_EQ(processor.renameScene("0f1e2d3c-4b5a-4978-8695-000000000000", "X").getErrorMessage(),
              "Scene was not found");
    EXPECT_EQ(processor.deleteScene("0f1e2d3c-4b5a-4978-8695-000000000000").getErrorMessage(),
              "Scene was not found");
    // An empty id is reported as not found.
    EXPECT_EQ(processor.deleteScene("").getErrorMessage(), "Scene was not found");
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");

    ASSERT_TRUE(processor.deleteScene(intro).wasOk());
    EXPECT_EQ(processor.getActiveSceneId(), outro);
    ASSERT_TRUE(processor.deleteScene(outro).wasOk());
    EXPECT_TRUE(processor.getActiveSceneId().isEmpty());
    EXPECT_TRUE(processor.getActiveSceneName().isEmpty());
    // The counts were taken before the failed calls, so only the two successful deletes show, as 2
    // on the third count.
    EXPECT_EQ(counters.movedIn(processor), "0 0 2 0");
    EXPECT_TRUE(sceneFiles().isEmpty());
}

TEST_F(SceneActions, legacyPresetsBecomeScenesOnceAndASecondProcessorWritesNothing)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    const auto presets = root.getChildFile("Presets");
    ASSERT_TRUE(presets.createDirectory().wasOk());
    // This preset holds a real state chunk; the empty preset next to it holds no bytes.
    ASSERT_TRUE(presets.getChildFile("room-2.tarnpreset").replaceWithData(chunk.getData(), chunk.getSize()));
    ASSERT_TRUE(presets.getChildFile("empty.tarnpreset").create().wasOk());

    // The presets exist before scenes are first listed, and that listing turns them into scenes.
    const auto scenes = processor.getScenes();
    // Only the preset with a state becomes a scene: "room-2" is listed as "Room 2", and the empty
    // preset is skipped.
    ASSERT_EQ(scenes.size(), 1);
    EXPECT_EQ(scenes[0].name, "Room 2");
    // A migrated scene's id is "legacy-" followed by twelve characters.
    EXPECT_TRUE(scenes[0].sceneId.matchesWildcard("legacy-????????????", false));
    EXPECT_TRUE(processor.loadScene(scenes[0].sceneId).wasOk());
    EXPECT_EQ(processor.getActiveSceneName(), "Room 2");

    // Files dated far back: a rewrite of any of them would show.
    const auto scenesFolder = root.getChildFile("Scenes");
    std::map<juce::String, juce::int64> written;
    for (const auto& file : scenesFolder.findChildFiles(juce::File::findFiles, true))
    {
        // Each file is given the same old time, so any later write would change the recorded
        // times.
        ASSERT_TRUE(file.setLastModificationTime(juce::Time(2001, 0, 1, 12, 0)));
        written[file.getFileName()] = file.getLastModificationTime().toMilliseconds();
    }

    SkelvaneAudioProcessor second;
    const auto again = second.getScenes();
    ASSERT_EQ(again.size(), 1);
    // The second processor lists the same migrated id instead of migrating the presets again.
    EXPECT_EQ(again[0].sceneId, scenes[0].sceneId);

    std::map<juce::String, juce::int64> after;
    for (const auto& file : scenesFolder.findChildFiles(juce::File::findFiles, true))
        after[file.getFileName()] = file.getLastModificationTime().toMilliseconds();
    EXPECT_EQ(after, written);
}
