#include "fuzz/entries/FuzzEntries.h"
#include "fuzz/entries/ProcessorFuzzHost.h"

#include "library/DataRoot.h"
#include "library/StorePaths.h"
#include "records/FolderLister.h"
#include "voicing/CharacterRowId.h"

namespace tarnwhistle::fuzz
{

namespace
{
const juce::String recordId{"0f8fad5b-d9cb-469f-a165-70867728950e"};
} // namespace

bool feedSceneActions(const std::uint8_t* data, std::size_t size)
{
    startFrameworkOnce();
    // One processor for every input, as the windows act on one instance.
    static auto& processor = *new SkelvaneAudioProcessor();

    const auto root = getDataDirectory();
    const auto scenes = sceneFileFor(root, recordId).getParentDirectory();
    const auto characters = characterFileFor(root, recordId).getParentDirectory();
    const auto import = root.getParentDirectory().getChildFile("fuzz-import.tarncharacter");
    scenes.createDirectory();
    characters.createDirectory();

    // The same bytes as a scene, a Character in the store and a Character to import.
    for (const auto& file : {sceneFileFor(root, recordId), characterFileFor(root, recordId), import})
        file.replaceWithData(data, size);

    bool accepted = false;
    for (const auto& scene : processor.getScenes())
    {
        accepted = processor.loadScene(scene.sceneId).wasOk() || accepted;
        processor.renameScene(scene.sceneId, juce::String(juce::CharPointer_UTF8("Chorus \xf0\x9f\x8e\xb9")));
    }
    processor.loadScene(recordId);

    for (const auto& row : processor.getCharacters())
    {
        accepted = processor.activateCharacterRow(characterRowId(row), row.characterId).wasOk() || accepted;
        processor.renameCharacter(row.characterId,
                                  juce::String(juce::CharPointer_UTF8("Hall \xf0\x9f\x8e\xbb")));
    }
    accepted = processor.importCharacterFile(import).wasOk() || accepted;

    stateMustRestore(processor);
    sceneMustRestore(processor);

    // Renames and imports write new files; the next input starts from empty folders.
    FolderLister::removeTree(scenes);
    FolderLister::removeTree(characters);
    import.deleteFile();
    return accepted;
}

} // namespace tarnwhistle::fuzz
