/*
 * Turns scene records to and from the JSON object of a scene file, and turns the saved state bytes
 * to and from the framework's count-prefixed base-64 text. readSceneFile checks the file against
 * the store cap, parses it and hands the object to sceneFromJson. That function reads each field
 * and then decodes the state text through stateBlobFromText. The count and the text are validated
 * before the framework decoder runs, so a scene comes back whole with its bytes or not at all.
 */
#include "library/SceneJson.h"

#include "library/JsonFields.h"
#include "library/JsonFile.h"
#include "library/StoreFiles.h"
#include "library/StoreTime.h"

namespace tarnwhistle
{

namespace
{
bool isBase64Character(juce::juce_wchar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+';
}

// False for empty text as well, so a missing count never passes.
bool allDigits(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < '0' || *p > '9')
            return false;
    return text.isNotEmpty();
}
} // namespace

juce::String stateBlobToText(const juce::MemoryBlock& blob)
{
    return blob.toBase64Encoding();
}

std::optional<juce::MemoryBlock> stateBlobFromText(const juce::String& text)
{
    // The framework's decoder allocates whatever count the text claims, so the
    // count is checked against the cap and against the text that really follows.
    const auto stop = text.indexOfChar('.');
    // -1 means there is no full stop, and 0 means a full stop with no count in front of it.
    if (stop <= 0)
        return std::nullopt;

    const auto countText = text.substring(0, stop);
    // At most twelve digits keeps getLargeIntValue from overflowing before the cap is compared.
    if (!allDigits(countText) || countText.length() > 12)
        return std::nullopt;

    const auto count = countText.getLargeIntValue();
    if (count < 1 || count > juce::int64(maximumSceneStateBytes))
        return std::nullopt;

    const auto encoded = text.substring(stop + 1);
    // Each byte is 8 bits and each character carries 6, rounded up: 3 bytes give (24 + 5) / 6 = 4
    // characters, and 1 byte gives 13 / 6 = 2.
    if (juce::int64(encoded.length()) != (8 * count + 5) / 6)
        return std::nullopt;

    for (auto p = encoded.getCharPointer(); !p.isEmpty(); ++p)
        if (!isBase64Character(*p))
            return std::nullopt;

    try
    {
        juce::MemoryBlock blob;
        // The decoder is given the whole text, count included, and a decoded size that still
        // differs from the count is refused. The catch turns a failed allocation into nothing.
        if (!blob.fromBase64Encoding(text) || juce::int64(blob.getSize()) != count)
            return std::nullopt;
        return blob;
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}

juce::var sceneToJson(const SceneRecord& scene)
{
    auto* object = new juce::DynamicObject();
    // format_version and kind are written here, but sceneFromJson does not read them back.
    object->setProperty("format_version", 1);
    object->setProperty("kind", "tarnscene");
    object->setProperty("scene_id", scene.sceneId);
    object->setProperty("name", scene.name);
    object->setProperty("created_at", timeToText(scene.createdAt));
    object->setProperty("updated_at", timeToText(scene.updatedAt));
    object->setProperty("linked_dna_id", scene.linkedDnaId);
    object->setProperty("linked_dna_name", scene.linkedDnaName);
    object->setProperty("state_blob_base64", stateBlobToText(scene.stateBlob));
    return juce::var(object);
}

std::optional<SceneRecord> sceneFromJson(const juce::var& value, const juce::File& file)
{
    using namespace jsonfields;
    if (!isJsonObject(value))
        return std::nullopt;

    SceneRecord scene;
    scene.sceneId = readString(value, "scene_id");
    scene.name = readString(value, "name");
    scene.createdAt = readTime(value, "created_at");
    scene.updatedAt = readTime(value, "updated_at");
    scene.linkedDnaId = readString(value, "linked_dna_id");
    scene.linkedDnaName = readString(value, "linked_dna_name");
    scene.file = file.getFullPathName();

    // A missing name only gets the default, while a missing id or state text failing any check in
    // stateBlobFromText gives nothing.
    if (scene.name.isEmpty())
        scene.name = "Untitled Scene";
    if (scene.sceneId.isEmpty())
        return std::nullopt;

    auto blob = stateBlobFromText(readString(value, "state_blob_base64"));
    if (!blob.has_value())
        return std::nullopt;
    scene.stateBlob = std::move(*blob);
    return scene;
}

std::optional<SceneRecord> readSceneFile(const juce::File& file)
{
    if (!isReadableStoreFile(file, maximumStoreFileBytes))
        return std::nullopt;
    return sceneFromJson(readJsonFile(file), file);
}

} // namespace tarnwhistle
