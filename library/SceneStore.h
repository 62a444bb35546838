#pragma once

#include "records/SceneRecord.h"

namespace tarnwhistle
{

/** Saved scenes on disk. Holds only its data root; callers serialise access with
    the processor's store lock. */
class SceneStore
{
public:
    explicit SceneStore(juce::File dataRoot);

    juce::Array<SceneSummary> listScenes();

    juce::File root;
    bool legacyPresetsMigrated = false;
};

} // namespace tarnwhistle
