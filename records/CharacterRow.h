#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** One user Character: a variant of a stock family with its sound and history. */
struct CharacterRow
{
    juce::String characterId;
    juce::String name;
    juce::String family;
    juce::String managerRowId;
    juce::String managerSelectedCharacterId;
    juce::int64 createdAt = 0;
    juce::int64 updatedAt = 0;
    juce::String parentCharacterId;
    juce::String sourceDnaId;
    juce::String lastIrName;
    juce::String blendPercent;
    int mergeCount = 0;
    juce::var parameterState;
    juce::var historyNodes;
    /** Set on save and load; never serialised. */
    juce::String file;
};

/** Where a Character stands in its lineage: when it was made. A rename or a
    selection re-saves a Character and moves its update time, which must not
    move it along its row; files without a creation time fall back to it. */
inline juce::int64 characterLineageTime(const CharacterRow& character) noexcept
{
    return character.createdAt > 0 ? character.createdAt : character.updatedAt;
}

} // namespace tarnwhistle
