#include "library/CharacterStore.h"

namespace tarnwhistle
{

CharacterStore::CharacterStore(juce::File dataRoot) : root(std::move(dataRoot)) {}

juce::Array<CharacterRow> CharacterStore::listCharacters() const
{
    return {};
}

std::optional<CharacterRow> CharacterStore::loadCharacter(const juce::String&) const
{
    return std::nullopt;
}

} // namespace tarnwhistle
