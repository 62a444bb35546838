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

    /** Writes the row under its id (a new id when it has none) with its names
        normalised, its creation time kept and its update time stamped. The
        caller's row is not changed. */
    juce::Result saveCharacter(const CharacterRow& row) const;

    /** The Character of that id; nothing for an unknown or damaged one. */
    std::optional<CharacterRow> loadCharacter(const juce::String& characterId) const;

    /** Every valid Character, newest first. A list that could not be made (the
        ensure step failed, or the Characters folder could not be read whole) is
        empty; outcome, when given, then receives why, and success otherwise. */
    juce::Array<CharacterRow> listCharacters(juce::Result* outcome = nullptr) const;

    juce::Result renameCharacter(const juce::String& characterId, const juce::String& newName) const;
    juce::Result deleteCharacter(const juce::String& characterId) const;

    /** Sets which Character a row's lineage has selected on one stored Character.
        Writes only when the selection really changes, and keeps the update time,
        so that choosing a node never reorders the lineage. */
    juce::Result setManagerSelection(const juce::String& characterId,
                                     const juce::String& selectedCharacterId) const;

    juce::File root;
};

} // namespace tarnwhistle
