/*
 * Turns a Character row into the JSON object of a Character file and back, and reads such a file
 * from disk. Writing stamps a version and kind, turns times into text and gives a void history as
 * an empty array. Reading normalises family and name, records the source path and refuses an
 * object without an id. readCharacterFile checks the file's size and kind before it parses the
 * row.
 */
#include "library/CharacterJson.h"

#include "library/JsonFields.h"
#include "library/JsonFile.h"
#include "library/StoreDisplayNames.h"
#include "library/StoreFiles.h"
#include "library/StoreTime.h"
#include "records/DisplayName.h"

namespace tarnwhistle
{

juce::var characterRowToJson(const CharacterRow& row)
{
    auto* object = new juce::DynamicObject();
    // Version 2 is written but not checked by the readers here; kind is what readCharacterFile
    // tests, ignoring letter case.
    object->setProperty("format_version", 2);
    object->setProperty("kind", "tarnchar");
    object->setProperty("character_id", row.characterId);
    object->setProperty("name", row.name);
    object->setProperty("family", row.family);
    object->setProperty("manager_row_id", row.managerRowId);
    object->setProperty("manager_selected_character_id", row.managerSelectedCharacterId);
    object->setProperty("created_at", timeToText(row.createdAt));
    object->setProperty("updated_at", timeToText(row.updatedAt));
    object->setProperty("parent_character_id", row.parentCharacterId);
    object->setProperty("source_dna_id", row.sourceDnaId);
    object->setProperty("last_ir_name", row.lastIrName);
    object->setProperty("blend_percent", row.blendPercent);
    object->setProperty("merge_count", row.mergeCount);
    object->setProperty("parameter_state", row.parameterState);
    object->setProperty("history_nodes",
                        row.historyNodes.isVoid() ? juce::var(juce::Array<juce::var>()) : row.historyNodes);
    return juce::var(object);
}

std::optional<CharacterRow> characterRowFromJson(const juce::var& value, const juce::File& file)
{
    using namespace jsonfields;
    if (!isJsonObject(value))
        return std::nullopt;

    CharacterRow row;
    row.characterId = readString(value, "character_id");
    // Family is normalised first because the name is typed against it.
    row.family = makeDisplayName(readString(value, "family"));
    row.name = typedCharacterName(readString(value, "name"), row.family);
    row.managerRowId = readString(value, "manager_row_id");
    row.managerSelectedCharacterId = readString(value, "manager_selected_character_id");
    row.createdAt = readTime(value, "created_at");
    row.updatedAt = readTime(value, "updated_at");
    row.parentCharacterId = readString(value, "parent_character_id");
    row.sourceDnaId = readString(value, "source_dna_id");
    row.lastIrName = readString(value, "last_ir_name");
    row.blendPercent = readString(value, "blend_percent");
    row.mergeCount = readInt(value, "merge_count");
    // Parameter state and history are taken as they are, with no check of their shape.
    row.parameterState = value["parameter_state"];
    row.historyNodes = value["history_nodes"];
    // The path comes from the file argument, not from the JSON.
    row.file = file.getFullPathName();

    // An empty id gives nothing, whatever else was read.
    if (row.characterId.isEmpty())
        return std::nullopt;
    return row;
}

std::optional<CharacterRow> readCharacterFile(const juce::File& file)
{
    // Unreadable files, or files over the store's size limit, are refused before any parse.
    if (!isReadableStoreFile(file, maximumStoreFileBytes))
        return std::nullopt;

    const auto value = readJsonFile(file);
    if (!jsonfields::isJsonObject(value) || !value["kind"].toString().equalsIgnoreCase("tarnchar"))
        return std::nullopt;
    return characterRowFromJson(value, file);
}

} // namespace tarnwhistle
