#include "library/SceneStore.h"

namespace tarnwhistle
{

SceneStore::SceneStore(juce::File dataRoot) : root(std::move(dataRoot)) {}

juce::Array<SceneSummary> SceneStore::listScenes()
{
    return {};
}

} // namespace tarnwhistle
