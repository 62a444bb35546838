#include "library/SceneStore.h"

#include "library/DataDirectories.h"

namespace tarnwhistle
{

SceneStore::SceneStore(juce::File dataRoot) : root(std::move(dataRoot)) {}

juce::Array<SceneSummary> SceneStore::listScenes()
{
    if (ensureScenesDirectory(root).failed())
        return {};
    return {};
}

} // namespace tarnwhistle
