/*
 * Writes damaged files beside one good record in the Scenes and Characters folders, then checks
 * that only the good record is listed and that load and rename report each damaged id as not
 * found. For Characters it also checks that importing a damaged file fails and leaves the output
 * row as it was. The fixture holds a set of damages common to both kinds of file and adds the ones
 * only one store would catch; each damage writes its file under a fresh id and reports whether the
 * write worked. Deep nesting, a sparse 100 MB file and a pipe come from the HostileFiles helpers.
 */
#include "library/CharacterStore.h"
#include "library/ExportFiles.h"
#include "library/RecordIds.h"
#include "library/SceneStore.h"
#include "tests/library/HostileFiles.h"
#include "tests/library/LibraryFixture.h"

#include <functional>

namespace tarnwhistle::test
{
namespace
{

/** Scene and Character files come from disk, where anything can be put. Each
    damaged file must be skipped on its own: no crash, no huge allocation, no
    hang, and the good files beside it still listed. */
class DamagedStoreFiles : public LibraryFixture
{
protected:
    // One kind of damage: a label for failure messages and a writer that returns false when the
    // file could not be made, which fails the test rather than leaving nothing to check.
    struct Damage
    {
        const char* what;
        std::function<bool(const juce::File&, const juce::String& id)> write;
    };

    static bool text(const juce::File& file, const juce::String& content)
    {
        // Creates the parent folder first, so a write does not depend on the store having made the
        // folder already.
        file.getParentDirectory().createDirectory();
        return file.replaceWithText(content);
    }

    /** Damage of any JSON store file. */
    static std::vector<Damage> fileDamages()
    {
        // The damages shared by both stores; the second one puts valid keys first, so a reader
        // reaches the deep nesting only after what looks like a proper record.
        return {
            {"nested brackets",
             [](const juce::File& file, const juce::String&) { return text(file, nestedBrackets(100000)); }},
            {"nested inside the object",
             [](const juce::File& file, const juce::String& id)
             {
                 return text(file, R"({"kind": "tarnchar", "scene_id": ")" + id + R"(", "character_id": ")" +
                                       id + R"(", "state_blob_base64": "3.gI1X", "x": )" +
                                       nestedBrackets(100000) + "}");
             }},
            {"100 MB",
             [](const juce::File& file, const juce::String&) { return writeSparseFile(file, 100 << 20); }},
            {"a pipe", [](const juce::File& file, const juce::String&) { return makePipe(file); }},
            {"not JSON",
             [](const juce::File& file, const juce::String&) { return text(file, "scene_id=1"); }},
            {"a folder",
             [](const juce::File& file, const juce::String&) { return file.createDirectory().wasOk(); }},
            {"an array", [](const juce::File& file, const juce::String&)
             { return text(file, R"([{"kind": "tarnchar", "state_blob_base64": "3.gI1X"}])"); }},
        };
    }

    static std::vector<Damage> sceneDamages()
    {
        // Builds a scene file whose only fault lies in its state blob text.
        const auto withBlob = [](const char* blob)
        {
            return [blob](const juce::File& file, const juce::String& id)
            { return text(file, R"({"scene_id": ")" + id + R"(", "state_blob_base64": ")" + blob + "\"}"); };
        };
        auto damages = fileDamages();
        // The scene-only cases alter the blob as their labels say, by its leading count or by
        // characters outside base 64, and one is a well-formed Character file placed in the Scenes
        // folder.
        damages.insert(damages.end(),
                       {
                           {"count -1", withBlob("-1.gI1X")},
                           {"count 2000000000", withBlob("2000000000.gI1X")},
                           {"count above the text", withBlob("4.gI1X")},
                           {"count below the text", withBlob("2.gI1X")},
                           {"not base 64", withBlob("3.g\\\"1X")},
                           {"no bytes", withBlob("0.")},
                           {"a Character",
                            [](const juce::File& file, const juce::String& id) {
                                return text(file, R"({"kind": "tarnchar", "character_id": ")" + id +
                                                      R"(", "name": "X"})");
                            }},
                       });
        return damages;
    }

    static std::vector<Damage> characterDamages()
    {
        auto damages = fileDamages();
        damages.insert(damages.end(),
                       {
                           {"a scene",
                            [](const juce::File& file, const juce::String& id)
                            {
                                // The mirror case: a scene file inside the Characters folder,
                                // carrying a character_id.
                                return text(file, R"({"kind": "tarnscene", "character_id": ")" + id +
                                                      R"(", "scene_id": ")" + id +
                                                      R"(", "state_blob_base64": "3.gI1X"})");
                            }},
                           {"no kind", [](const juce::File& file, const juce::String& id)
                            { return text(file, R"({"character_id": ")" + id + "\"}"); }},
                           {"no id", [](const juce::File& file, const juce::String&)
                            { return text(file, R"({"kind": "tarnchar", "name": "X"})"); }},
                       });
        return damages;
    }
};

TEST_F(DamagedStoreFiles, scenesAreSkippedAndTheOthersStillList)
{
    SceneStore scenes(root);
    SceneRecord good;
    good.name = "Good";
    good.stateBlob = juce::MemoryBlock("abc", 3);
    ASSERT_TRUE(scenes.saveScene(good).wasOk());

    const auto folder = root.getChildFile("Scenes");
    juce::StringArray damagedIds;
    for (const auto& damage : sceneDamages())
    {
        const auto id = createRecordId();
        // Each damaged file is named by its own id, which is also the id written inside it where
        // the damage uses one.
        ASSERT_TRUE(damage.write(folder.getChildFile(id + ".tarnscene"), id)) << damage.what;
        damagedIds.add(id);
    }

    const auto list = scenes.listScenes();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name, "Good");

    // Built again only for the labels; each call returns the same list in the same order, so index
    // i matches the ids above.
    const auto damages = sceneDamages();
    for (int i = 0; i < damagedIds.size(); ++i)
    {
        SCOPED_TRACE(damages[size_t(i)].what);
        EXPECT_FALSE(scenes.loadScene(damagedIds[i]).has_value());
        EXPECT_EQ(scenes.renameScene(damagedIds[i], "X").getErrorMessage(), "Scene was not found");
    }
}

TEST_F(DamagedStoreFiles, charactersAreSkippedRefusedOnImportAndTheOthersStillList)
{
    CharacterStore characters(root);
    CharacterRow good;
    good.name = "Good";
    ASSERT_TRUE(characters.saveCharacter(good).wasOk());

    const auto folder = root.getChildFile("Characters");
    const auto damages = characterDamages();
    juce::StringArray damagedIds;
    for (const auto& damage : damages)
    {
        const auto id = createRecordId();
        ASSERT_TRUE(damage.write(folder.getChildFile(id + ".tarnchar"), id)) << damage.what;
        damagedIds.add(id);
    }

    const auto list = characters.listCharacters();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name, "Good");

    for (int i = 0; i < damagedIds.size(); ++i)
    {
        SCOPED_TRACE(damages[size_t(i)].what);
        EXPECT_FALSE(characters.loadCharacter(damagedIds[i]).has_value());
        EXPECT_EQ(characters.renameCharacter(damagedIds[i], "X").getErrorMessage(),
                  "Character was not found");

        // A filled output row shows whether a failed import leaves the caller's row untouched.
        CharacterRow out;
        out.name = "untouched";
        const auto file = folder.getChildFile(damagedIds[i] + ".tarnchar");
        EXPECT_EQ(readCharacterExport(file, out).getErrorMessage(),
                  "File is not a Tarnwhistle Character export");
        EXPECT_EQ(out.name, "untouched");
    }

    // Delete removes a file of the given id whatever it holds.
    const auto scene = damagedIds[int(damages.size()) - 3];
    EXPECT_TRUE(characters.deleteCharacter(scene).wasOk());
    EXPECT_FALSE(folder.getChildFile(scene + ".tarnchar").exists());
}

} // namespace
} // namespace tarnwhistle::test
