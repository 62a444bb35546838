#include "library/CharacterStore.h"

#include "library/DataDirectories.h"

namespace tarnwhistle
{

CharacterStore::CharacterStore(juce::File dataRoot) : root(std::move(dataRoot)) {}

juce::Result CharacterStore::saveCharacter(const CharacterRow&) const
{
    return juce::Result::fail("Could not write Character file");
}

std::optional<CharacterRow> CharacterStore::loadCharacter(const juce::String&) const
{
    return std::nullopt;
}

juce::Array<CharacterRow> CharacterStore::listCharacters() const
{
    if (ensureCharactersDirectory(root).failed())
        return {};
    return {};
}

juce::Result CharacterStore::renameCharacter(const juce::String&, const juce::String&) const
{
    return juce::Result::fail("Character was not found");
}

juce::Result CharacterStore::deleteCharacter(const juce::String&) const
{
    return juce::Result::fail("Character was not found");
}

juce::Result CharacterStore::setManagerSelection(const juce::String&, const juce::String&) const
{
    return juce::Result::fail("Character was not found");
}

} // namespace tarnwhistle
