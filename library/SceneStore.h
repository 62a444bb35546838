#pragma once

#include "records/SceneRecord.h"

#include <optional>

namespace tarnwhistle
{

/** Saved scenes on disk. Holds only its data root; callers serialise access with
    the processor's store lock. Legacy presets are converted into scenes on the
    first list, load or rename of each store object. */
class SceneStore
{
public:
    explicit SceneStore(juce::File dataRoot);

    /** Writes the scene under its id (a new id when it has none), keeping its
        creation time and stamping its update time. The caller's record is not
        changed. A scene that could not be read back (no state, state over
        maximumSceneStateBytes, a file over the store cap) is refused with the
        failure of a write, and the file of that id stays as it was. */
    juce::Result saveScene(const SceneRecord& scene);

    /** The scene of that id; nothing for an unknown or damaged scene. */
    std::optional<SceneRecord> loadScene(const juce::String& sceneId);

    /** Every valid scene, newest first. A list that could not be made (the
        ensure step failed, or the Scenes folder could not be read whole) is
        empty; outcome, when given, then receives why, and success otherwise. */
    juce::Array<SceneSummary> listScenes(juce::Result* outcome = nullptr);

    /** The listed scene whose name equals the given one (letter case ignored), or
        nothing. The name is compared in its stored form. */
    std::optional<SceneSummary> findSceneByName(const juce::String& name);

    juce::Result renameScene(const juce::String& sceneId, const juce::String& newName);
    juce::Result deleteScene(const juce::String& sceneId);

    /** Converts every legacy preset of the Presets folder into a scene, once per
        store object; presets converted before (even if their scene was deleted
        since) are left alone. */
    void migrateLegacyPresets();

    /** Converts one legacy preset; scene receives what was made of it. */
    juce::Result migrateLegacyPreset(const juce::File& preset, SceneRecord& scene);

    juce::File root;
    bool legacyPresetsMigrated = false;
};

} // namespace tarnwhistle
