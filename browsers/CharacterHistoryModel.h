#pragma once

#include "records/CharacterRow.h"

#include <juce_core/juce_core.h>

#include <vector>

class SkelvaneAudioProcessor;

namespace tarnwhistle
{

/** One node of a Character lineage: a stored Character, or the stock voicing
    that stands first in a stock row. */
struct CharacterHistoryNode
{
    juce::String characterId;
    juce::String displayName;
    juce::String loadedIrName;
    juce::String blendPercent;
    juce::String dnaId;
    juce::int64 timestampMs = 0;
    juce::var payload;
    bool isBuiltIn = false;
};

/** One lineage row: a stock family or an imported Character's row. */
struct CharacterHistorySlot
{
    juce::String rowId;
    juce::String displayName;
    juce::String latestDnaId;
    juce::String latestCharacterName;
    juce::String selectedCharacterId;
    bool builtInSelected = false;
    juce::String activeCharacterId;
    bool isCurrentBase = false;
    juce::int64 latestTimestamp = 0;
    std::vector<CharacterHistoryNode> nodes;
    int mergeNodeCount = 0;
    bool isStock = false;
    bool hasSelection = false;
    bool stockHasCustom = false;
};

/** The rows of the stored Characters, read once from the processor: the six
    stock families first, then the other rows, oldest newest-Character first. */
std::vector<CharacterHistorySlot> buildCharacterHistorySlots(const SkelvaneAudioProcessor& processor,
                                                             const juce::String& baseFamily,
                                                             const juce::String& activeLibraryEntryId,
                                                             const juce::String& activeCharacterId);

/** The same from a list of Characters in the store's order (newest first). */
std::vector<CharacterHistorySlot> buildCharacterHistorySlots(const juce::Array<CharacterRow>& characters,
                                                             const juce::String& baseFamily,
                                                             const juce::String& activeLibraryEntryId,
                                                             const juce::String& activeCharacterId);

/** The row with that id (exact match), appended when there is none. */
CharacterHistorySlot& findOrAddCharacterSlot(std::vector<CharacterHistorySlot>& rows,
                                             const juce::String& rowId, const juce::String& displayName,
                                             const juce::String& family);

/** The object a Character file keeps for a node in its "history_nodes" list. */
juce::var characterHistoryEventToJson(const CharacterHistoryNode& node);

} // namespace tarnwhistle
