/*
 * Feeds one fuzz input to the library's readers. The same bytes are written as an entry manifest,
 * a history log, a scene and a Character under a data root for this process, and then the library,
 * scene and Character stores, the profile parser and the Character export reader all read them.
 * Its own check is a rename round-trip on any entry that loads. The files are removed at the end,
 * and the result tells whether the scene file gave a non-void JSON value.
 */
#include "fuzz/entries/FuzzEntries.h"

#include "library/CharacterStore.h"
#include "library/DataDirectories.h"
#include "library/ExportFiles.h"
#include "library/JsonFile.h"
#include "library/LibraryEntryJson.h"
#include "library/LibraryStore.h"
#include "library/ProfileJson.h"
#include "library/SceneStore.h"
#include "library/StorePaths.h"
#include "records/FolderLister.h"

#include <cstdlib>
#include <unistd.h>

namespace tarnwhistle::fuzz
{

namespace
{
const juce::String entryId{"0f8fad5b-d9cb-469f-a165-70867728950e"};

// A whole data folder of its own, so that the stores read the bytes through the
// same paths as the plug-in does.
juce::File dataRootForThisProcess()
{
    // The process id in the name keeps fuzz processes that run side by side out of each other's
    // folders.
    return juce::File::getSpecialLocation(juce::File::tempDirectory)
        .getChildFile("tarnwhistle-fuzz-store-" + juce::String(static_cast<int>(::getpid())));
}

// After a rename that the store reports done, the entry must load again with as many tags, notes,
// early taps and envelope points as before, or the process aborts so the fuzzer records the input;
// two tags in must come back as two tags.
void rewriteMustReadBackWhole(const LibraryStore& store, const LibraryEntry& before)
{
    if (store.renameEntry(before.dnaId, "Renamed").failed())
        return;

    const auto after = store.loadEntry(before.dnaId);
    if (!after.has_value() || after->tags.size() != before.tags.size() ||
        after->notes.size() != before.notes.size() ||
        after->profile.earlyTaps.size() != before.profile.earlyTaps.size() ||
        after->profile.tailStructure.envelope.size() != before.profile.tailStructure.envelope.size())
        std::abort();
}
} // namespace

bool feedStoreJson(const std::uint8_t* data, std::size_t size)
{
    const auto root = dataRootForThisProcess();
    const LibraryStore store(root);
    // A root whose folders cannot be made tells nothing about the input, so the input counts as
    // not accepted.
    if (ensureLibraryDirectories(root).failed() || ensureScenesDirectory(root).failed() ||
        ensureCharactersDirectory(root).failed())
        return false;

    const auto folder = entryDirectoryFor(root, entryId);
    if (!folder.has_value() || folder->createDirectory().failed())
        return false;

    // The same bytes as every kind of file: a manifest, a history log, a scene,
    // a Character and a profile inside an import.
    const auto manifest = folder->getChildFile("dna.json");
    const auto history = historyFileFor(root, entryId);
    const auto scene = sceneFileFor(root, entryId);
    const auto character = characterFileFor(root, entryId);
    for (const auto& file : {manifest, history, scene, character})
        file.replaceWithData(data, size);

    if (const auto entry = store.loadEntry(entryId))
        rewriteMustReadBackWhole(store, *entry);
    store.readHistory(entryId);
    store.listEntries(true);

    const auto value = readJsonFile(scene);
    const auto readable = !value.isVoid();
    dnaProfileFromJson(value);
    // The value is tried both as a bare profile and through its "profile" member.
    dnaProfileFromJson(value["profile"]);
    SceneStore scenes(root);
    scenes.listScenes();
    scenes.loadScene(entryId);
    CharacterStore(root).listCharacters();
    CharacterStore(root).loadCharacter(entryId);
    CharacterRow imported;
    readCharacterExport(character, imported);

    FolderLister::removeTree(*folder);
    for (const auto& file : {scene, character})
        file.deleteFile();
    return readable;
}

} // namespace tarnwhistle::fuzz
