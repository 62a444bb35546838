#pragma once

#include "records/CharacterRow.h"

#include <optional>

namespace tarnwhistle
{

/** User Characters on disk. Holds only its data root; callers serialise access
    with the processor's store lock. */
class CharacterStore
{
public:
    explicit CharacterStore(juce::File dataRoot);

    juce::Array<CharacterRow> listCharacters() const;
    std::optional<CharacterRow> loadCharacter(const juce::String& characterId) const;

    juce::File root;
};

} // namespace tarnwhistle
