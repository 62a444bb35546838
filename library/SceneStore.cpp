#include "library/SceneStore.h"

#include "library/DataDirectories.h"

namespace tarnwhistle
{

SceneStore::SceneStore(juce::File dataRoot) : root(std::move(dataRoot)) {}

juce::Result SceneStore::saveScene(const SceneRecord&)
{
    return juce::Result::fail("Could not write Scene file");
}

std::optional<SceneRecord> SceneStore::loadScene(const juce::String&)
{
    return std::nullopt;
}

juce::Array<SceneSummary> SceneStore::listScenes()
{
    if (ensureScenesDirectory(root).failed())
        return {};
    return {};
}

std::optional<SceneSummary> SceneStore::findSceneByName(const juce::String&)
{
    return std::nullopt;
}

juce::Result SceneStore::renameScene(const juce::String&, const juce::String&)
{
    return juce::Result::fail("Scene was not found");
}

juce::Result SceneStore::deleteScene(const juce::String&)
{
    return juce::Result::fail("Scene was not found");
}

void SceneStore::migrateLegacyPresets()
{
    legacyPresetsMigrated = true;
}

juce::Result SceneStore::migrateLegacyPreset(const juce::File&, SceneRecord&)
{
    return juce::Result::fail("Legacy preset file was not found");
}

} // namespace tarnwhistle
