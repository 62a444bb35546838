/*
 * Keeps scenes as one JSON file each in the Scenes folder under the data root, named by scene id,
 * and converts legacy preset files from the Presets folder into such scenes. Load, list and rename
 * first run migrateLegacyPresets, which the legacyPresetsMigrated flag limits to one pass per
 * store object unless a folder listing stops early. A scene file counts only when it has the scene
 * extension, its stem is a record or legacy id, and the id inside matches the stem. Converted
 * preset ids are kept in a marker file, so deleted conversions stay deleted.
 */
#include "library/SceneStore.h"

#include "library/DataDirectories.h"
#include "library/JsonFile.h"
#include "library/NewestFirst.h"
#include "library/RecordIds.h"
#include "library/SceneJson.h"
#include "library/StoreDisplayNames.h"
#include "library/StoreFiles.h"
#include "library/StorePaths.h"
#include "records/DisplayName.h"
#include "records/FolderLister.h"

#include <juce_cryptography/juce_cryptography.h>

namespace tarnwhistle
{

namespace
{
juce::File scenesFolder(const juce::File& root)
{
    return root.getChildFile("Scenes");
}

/** Remembers which legacy presets became scenes, so that a converted scene the
    user deleted is not made again on the next scan. Its name does not end in
    the scene extension, so the lists never see it. */
juce::File convertedPresetsFile(const juce::File& root)
{
    return scenesFolder(root).getChildFile("legacy-presets.json");
}

// Only entries shaped like legacy scene ids are kept, and each only once; a missing or unreadable
// marker gives an empty list.
juce::StringArray readConvertedPresets(const juce::File& root)
{
    juce::StringArray ids;
    const auto marker = convertedPresetsFile(root);
    if (!isReadableStoreFile(marker, maximumStoreFileBytes))
        return ids;

    const auto value = readJsonFile(marker);
    if (const auto* list = value["converted"].getArray())
        for (const auto& id : *list)
            if (isLegacySceneId(id.toString()))
                ids.addIfNotAlreadyThere(id.toString());
    return ids;
}

// Rewrites the whole marker with the known ids plus this one; an id already listed leaves the file
// untouched.
void rememberConvertedPreset(const juce::File& root, const juce::String& sceneId)
{
    auto ids = readConvertedPresets(root);
    if (ids.contains(sceneId))
        return;
    ids.add(sceneId);

    juce::Array<juce::var> list;
    for (const auto& id : ids)
        list.add(id);

    auto* object = new juce::DynamicObject();
    object->setProperty("format_version", 1);
    object->setProperty("converted", list);
    writeReadableJsonFile(convertedPresetsFile(root), juce::var(object));
}

/** The extension exactly as sceneFileFor writes it: the actions find a scene by
    that name alone, so "<id>.TARNSCENE" could be listed but never loaded,
    renamed or deleted. */
bool isSceneFileName(const juce::File& file)
{
    return file.getFileName().endsWith(".tarnscene");
}

/** A stored scene counts only when the id inside names the file it is in, so a
    copied file cannot list twice under one id, and a delete by the listed id
    removes the file that was listed. */
std::optional<SceneRecord> readStoredScene(const juce::File& file)
{
    const auto stem = file.getFileNameWithoutExtension();
    if (!(isRecordId(stem) || isLegacySceneId(stem)))
        return std::nullopt;

    auto scene = readSceneFile(file);
    if (!scene.has_value() || scene->sceneId != stem)
        return std::nullopt;
    return scene;
}
} // namespace

SceneStore::SceneStore(juce::File dataRoot) : root(std::move(dataRoot)) {}

juce::Result SceneStore::saveScene(const SceneRecord& scene)
{
    const auto ensured = ensureScenesDirectory(root);
    if (ensured.failed())
        return ensured;

    const juce::Result writeFailed = juce::Result::fail("Could not write Scene file");

    // State that could never be read back must not pass for a saved scene.
    if (scene.stateBlob.isEmpty() || scene.stateBlob.getSize() > maximumSceneStateBytes)
        return writeFailed;

    // Only the copy gets a new id, the stored name form and the time stamps.
    SceneRecord copy = scene;
    if (copy.sceneId.isEmpty())
        copy.sceneId = createRecordId();

    // A default File means the id gives no path inside the Scenes folder, so nothing is written.
    const auto file = sceneFileFor(root, copy.sceneId);
    if (file == juce::File())
        return writeFailed;

    const auto now = juce::Time::currentTimeMillis();
    copy.name = sceneDisplayName(copy.name);
    // A creation time below 1 counts as unset: a preset whose creation time was clamped to 0 gets
    // the save time here.
    if (copy.createdAt < 1)
        copy.createdAt = now;
    copy.updatedAt = now;
    copy.file = file.getFullPathName();

    return writeReadableJsonFile(file, sceneToJson(copy)) ? juce::Result::ok() : writeFailed;
}

std::optional<SceneRecord> SceneStore::loadScene(const juce::String& sceneId)
{
    // Migration runs first, so the id of a preset converted in this pass can already be loaded.
    migrateLegacyPresets();

    if (sceneId.isEmpty() || ensureScenesDirectory(root).failed())
        return std::nullopt;

    const auto file = sceneFileFor(root, sceneId);
    if (file == juce::File())
        return std::nullopt;
    return readStoredScene(file);
}

juce::Array<SceneSummary> SceneStore::listScenes(juce::Result* outcome)
{
    migrateLegacyPresets();

    auto result = ensureScenesDirectory(root);
    juce::Array<SceneSummary> scenes;
    if (result.wasOk())
    {
        // An incomplete listing yields no scenes at all rather than a partial list, and the
        // failure goes to outcome.
        const auto listing = FolderLister::list(scenesFolder(root));
        if (!listing.complete)
            result = unreadFolderFailure("Scenes", listing);
        else
            for (const auto& entry : listing.entries)
                if (!entry.isFolder && isSceneFileName(entry.file))
                    if (const auto scene = readStoredScene(entry.file))
                        scenes.add(static_cast<const SceneSummary&>(*scene));
    }

    if (outcome != nullptr)
        *outcome = result;
    sortNewestFirst(scenes);
    return scenes;
}

std::optional<SceneSummary> SceneStore::findSceneByName(const juce::String& name)
{
    // Normalising the query the way saveScene stores names lets " Hall " find "Hall". Because the
    // list is newest first, the newest of several same-named scenes wins.
    const auto stored = sceneDisplayName(name);
    for (const auto& scene : listScenes())
        if (scene.name.equalsIgnoreCase(stored))
            return scene;
    return std::nullopt;
}

juce::Result SceneStore::renameScene(const juce::String& sceneId, const juce::String& newName)
{
    // Loading first means a rename also runs migration and reports not found for a damaged scene;
    // saveScene keeps the id and creation time.
    auto scene = loadScene(sceneId);
    if (!scene.has_value())
        return juce::Result::fail("Scene was not found");

    scene->name = sceneDisplayName(newName);
    scene->updatedAt = juce::Time::currentTimeMillis();
    return saveScene(*scene);
}

juce::Result SceneStore::deleteScene(const juce::String& sceneId)
{
    const juce::Result notFound = juce::Result::fail("Scene was not found");
    if (sceneId.isEmpty())
        return notFound;

    // Unlike loadScene, this neither migrates nor reads the file, so a damaged scene can still be
    // deleted by its id.
    const auto file = sceneFileFor(root, sceneId);
    if (file == juce::File() || !file.existsAsFile())
        return notFound;

    return file.deleteFile() ? juce::Result::ok() : juce::Result::fail("Could not delete Scene file");
}

void SceneStore::migrateLegacyPresets()
{
    if (legacyPresetsMigrated)
        return;
    // The flag is set before any work, so a failed ensure or a missing Presets folder is not
    // retried by this object.
    legacyPresetsMigrated = true;

    if (ensureScenesDirectory(root).failed())
        return;

    const auto presets = root.getChildFile("Presets");
    if (!presets.isDirectory())
        return;

    const auto listing = FolderLister::list(presets);
    for (const auto& entry : listing.entries)
    {
        // The preset extension matches in any letter case; the record filled in for each preset is
        // not used here.
        if (entry.isFolder || !entry.name.endsWithIgnoreCase(".tarnpreset"))
            continue;
        SceneRecord scene;
        migrateLegacyPreset(entry.file, scene);
    }

    // Converting a preset again finds its scene and writes nothing, so the
    // presets a listing stopped before are looked for at the next scan.
    if (!listing.complete)
        legacyPresetsMigrated = false;
}

juce::Result SceneStore::migrateLegacyPreset(const juce::File& preset, SceneRecord& scene)
{
    if (!preset.existsAsFile())
        return juce::Result::fail("Legacy preset file was not found");

    const juce::Result unreadable = juce::Result::fail("Legacy preset file could not be read");
    if (!isReadableStoreFile(preset, juce::int64(maximumSceneStateBytes)))
        return unreadable;

    juce::MemoryBlock bytes;
    if (!preset.loadFileAsData(bytes) || bytes.isEmpty())
        return unreadable;

    // The id hashes the preset's full path, so the same file always maps to the same scene, while
    // a moved or renamed preset counts as new; "legacy-" plus 12 digest characters gives the
    // legacy id form.
    const auto digest = juce::MD5(preset.getFullPathName().toUTF8()).toHexString();
    scene.sceneId = "legacy-" + digest.substring(0, 12);
    scene.name = makeDisplayName(preset.getFileNameWithoutExtension());
    if (scene.name.isEmpty())
        scene.name = "Migrated Scene";
    // Negative creation times become 0, which saveScene then replaces with the save time.
    scene.createdAt = juce::jmax(juce::int64(0), preset.getCreationTime().toMilliseconds());
    scene.stateBlob = std::move(bytes);

    // scene is filled in before this check, so the caller receives the converted record even when
    // nothing is written.
    if (readConvertedPresets(root).contains(scene.sceneId))
        return juce::Result::ok();

    // A valid scene already stored under this id means the conversion happened without being
    // recorded, so it is recorded now instead of being saved again.
    if (readStoredScene(sceneFileFor(root, scene.sceneId)).has_value())
    {
        rememberConvertedPreset(root, scene.sceneId);
        return juce::Result::ok();
    }

    const auto saved = saveScene(scene);
    // The preset is recorded only after a successful save, so a failed conversion is tried again
    // by a later store object.
    if (saved.wasOk())
        rememberConvertedPreset(root, scene.sceneId);
    return saved;
}

} // namespace tarnwhistle
