#pragma once

#include "records/CharacterRow.h"

#include <optional>

namespace tarnwhistle
{

/** The Character file's object, shared by stored Characters and exports. */
juce::var characterRowToJson(const CharacterRow& row);

/** A row from a parsed Character object, names normalised; nothing unless it has
    an id. */
std::optional<CharacterRow> characterRowFromJson(const juce::var& value, const juce::File& file);

/** A Character file: a readable regular file holding an object of kind
    "tarnchar" (letter case ignored) with an id; anything else gives nothing. */
std::optional<CharacterRow> readCharacterFile(const juce::File& file);

} // namespace tarnwhistle
