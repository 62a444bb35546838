// Names with characters beyond the first Unicode plane (emoji) pass through the
// JSON stores, whose writer escapes them as surrogate pairs, into the host chunk.

#include "plugin/StateChunkReader.h"
#include "tests/plugin/ActionsFixture.h"

using tarnwhistle::test::ActionsFixture;

namespace
{
// The bytes are read explicitly as UTF-8, so each multi-byte sequence becomes one character in the
// juce::String.
juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

class NamesBeyondTheFirstPlane : public ActionsFixture
{
protected:
    // Converts a real-world value to the normalised form and sets it through the host-notifying
    // path, as an automation move would.
    void set(const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
};
} // namespace

TEST_F(NamesBeyondTheFirstPlane, aSceneACharacterAndACapturedIrKeepTheWholeSessionInAFreshInstance)
{
    const auto irName = utf8("Room \xf0\x9f\x8e\xba.wav");
    const auto characterName = utf8("Hall \xf0\x9f\x8e\xbb");
    const auto sceneName = utf8("Verse \xf0\x9f\x8e\xb9");

    // The IR name with the multi-byte character goes in as the stored profile's source name, and
    // the fresh instance must report it back unchanged.
    const auto entry = storeEntry(hallEntry(irName));
    ASSERT_TRUE(processor.activateLibraryEntry(entry.dnaId, true).wasOk());

    const auto exported = root.getSiblingFile("violin.tarnchar");
    // The character is exported to a file beside the library root and then imported back, so its
    // name makes a round trip through a file. Afterwards the entry is activated again.
    ASSERT_TRUE(
        processor.exportCurrentCharacter(exported, characterName, "Hall", juce::var(juce::Array<juce::var>{}))
            .wasOk());
    tarnwhistle::CharacterRow imported;
    ASSERT_TRUE(processor.importCharacterFile(exported, &imported).wasOk());
    EXPECT_EQ(imported.name, characterName);
    ASSERT_TRUE(processor.activateLibraryEntry(entry.dnaId, true).wasOk());

    set("mix", 0.123f);
    set("width", 0.77f);
    // Saving the scene and then loading it by its new id makes it the active scene, whose name
    // must read back whole.
    ASSERT_TRUE(processor.saveScene(sceneName).wasOk());
    ASSERT_TRUE(processor.loadScene(processor.getActiveSceneId()).wasOk());
    EXPECT_EQ(processor.getActiveSceneName(), sceneName);

    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    // The chunk must pass checkStateChunk before a fresh instance reads it.
    const auto verdict = tarnwhistle::checkStateChunk(chunk.getData(), static_cast<int>(chunk.getSize()));
    ASSERT_TRUE(verdict.wasOk()) << verdict.getErrorMessage();

    SkelvaneAudioProcessor fresh;
    // The fresh instance must restore every parameter, the scene name, the imported character's id
    // and the library entry's source name.
    fresh.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    for (const auto* id : tarnwhistle::ParameterIds::inLayoutOrder)
        EXPECT_FLOAT_EQ(fresh.parameters.getRawParameterValue(id)->load(), raw(id)) << id;
    EXPECT_NEAR(fresh.parameters.getRawParameterValue("mix")->load(), 0.123f, 1e-6f);
    EXPECT_EQ(fresh.getActiveSceneName(), sceneName);
    EXPECT_EQ(fresh.getActiveCharacterId(), imported.characterId);
    ASSERT_TRUE(fresh.getActiveLibraryEntry().has_value());
    EXPECT_EQ(fresh.getActiveLibraryEntry()->profile.sourceName, irName);

    // The names the fresh instance saves again are whole, not replacement marks.
    juce::MemoryBlock again;
    fresh.getStateInformation(again);
    // The chunk the fresh instance writes again is parsed as XML. Its name attributes must equal
    // the originals exactly.
    const auto xml = tarnwhistle::readStateChunkXml(again.getData(), static_cast<int>(again.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("activeCharacterName"), characterName);
    EXPECT_EQ(xml->getStringAttribute("activeSceneName"), sceneName);
}
