#pragma once

#include "records/SceneRecord.h"
#include "records/StateChunkLimit.h"

#include <optional>

namespace tarnwhistle
{

/** Largest saved state a scene or legacy preset may hold: the most the processor
    takes back, so that save, list, load and rename agree on what a scene is. Its
    base-64 form stays well inside the store's file cap. */
constexpr size_t maximumSceneStateBytes = static_cast<size_t>(maxStateChunkBytes);

/** The framework's base-64 form of the state bytes: the byte count, a full stop,
    then the encoded bytes. */
juce::String stateBlobToText(const juce::MemoryBlock& blob);

/** The reverse, checked first: the count must be plain digits, at least 1, at
    most maximumSceneStateBytes, and agree with the length and alphabet of the
    text after the full stop. Anything else gives nothing. */
std::optional<juce::MemoryBlock> stateBlobFromText(const juce::String& text);

/** The scene file's object. */
juce::var sceneToJson(const SceneRecord& scene);

/** A scene from a parsed scene file; nothing unless it has an id and state bytes. */
std::optional<SceneRecord> sceneFromJson(const juce::var& value, const juce::File& file);

/** sceneFromJson of a file; nothing when it is not a readable regular file. */
std::optional<SceneRecord> readSceneFile(const juce::File& file);

} // namespace tarnwhistle
