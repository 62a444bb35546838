#include "library/CharacterJson.h"

namespace tarnwhistle
{

juce::var characterRowToJson(const CharacterRow&)
{
    return {};
}

std::optional<CharacterRow> characterRowFromJson(const juce::var&, const juce::File&)
{
    return std::nullopt;
}

std::optional<CharacterRow> readCharacterFile(const juce::File&)
{
    return std::nullopt;
}

} // namespace tarnwhistle
