#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** A scene as listed: everything but the saved state bytes. */
struct SceneSummary
{
    juce::String sceneId;
    juce::String name;
    juce::int64 createdAt = 0;
    juce::int64 updatedAt = 0;
    juce::String linkedDnaId;
    juce::String linkedDnaName;
    /** Full path of the scene's file; never serialised. */
    juce::String file;
};

/** One saved scene: its summary and a named copy of the processor's state chunk. */
struct SceneRecord : SceneSummary
{
    juce::MemoryBlock stateBlob;
};

} // namespace tarnwhistle
