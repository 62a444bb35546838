#include "library/SceneJson.h"

namespace tarnwhistle
{

juce::String stateBlobToText(const juce::MemoryBlock& blob)
{
    return blob.toBase64Encoding();
}

std::optional<juce::MemoryBlock> stateBlobFromText(const juce::String&)
{
    return std::nullopt;
}

juce::var sceneToJson(const SceneRecord&)
{
    return {};
}

std::optional<SceneRecord> sceneFromJson(const juce::var&, const juce::File&)
{
    return std::nullopt;
}

std::optional<SceneRecord> readSceneFile(const juce::File&)
{
    return std::nullopt;
}

} // namespace tarnwhistle
