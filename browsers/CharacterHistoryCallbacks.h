/*
 * Each hook that acts on one card also gets its row id, so the editor knows which lineage the card
 * sits in. Deleting a row passes the whole row instead.
 */
#pragma once

#include "browsers/CharacterHistoryModel.h"

#include <functional>

/** What the Character Manager's cards and rows ask the editor for. */
struct CharacterHistoryCallbacks
{
    std::function<void(const juce::String& rowId, const tarnwhistle::CharacterHistoryNode& node)> onSelectNode;
    std::function<void(const juce::String& rowId, const tarnwhistle::CharacterHistoryNode& node,
                       const juce::String& newName)>
        onRenameNode;
    std::function<void(const juce::String& rowId, const tarnwhistle::CharacterHistoryNode& node)> onDeleteNode;
    std::function<void(const tarnwhistle::CharacterHistorySlot& row)> onDeleteRow;
};
