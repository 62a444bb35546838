#include "library/CharacterStore.h"

#include "library/DataDirectories.h"

namespace tarnwhistle
{

CharacterStore::CharacterStore(juce::File dataRoot) : root(std::move(dataRoot)) {}

juce::Array<CharacterRow> CharacterStore::listCharacters() const
{
    if (ensureCharactersDirectory(root).failed())
        return {};
    return {};
}

std::optional<CharacterRow> CharacterStore::loadCharacter(const juce::String&) const
{
    if (ensureCharactersDirectory(root).failed())
        return std::nullopt;
    return std::nullopt;
}

} // namespace tarnwhistle
