#pragma once

#include "browsers/CharacterHistoryCallbacks.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One card of a Character lineage: its name, family, IR and blend, and
    SELECT, RENAME (inline) and DELETE. The built-in card can only be selected. */
class CharacterHistoryNodeComponent : public juce::Component
{
public:
    CharacterHistoryNodeComponent(juce::String rowId, tarnwhistle::CharacterHistoryNode node, bool selected,
                                  CharacterHistoryCallbacks callbacks);
    ~CharacterHistoryNodeComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    bool isSelected() const { return selected; }
    bool isRenaming() const { return renaming; }
    const tarnwhistle::CharacterHistoryNode& getNode() const { return node; }

    static constexpr int cardWidth = 252;

private:
    void commitNodeRename();
    void cancelRename();

    juce::String rowId;
    tarnwhistle::CharacterHistoryNode node;
    bool selected;
    bool renaming = false;
    CharacterHistoryCallbacks callbacks;
    juce::TextButton selectButton, renameButton, deleteButton;
    juce::TextEditor nameEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CharacterHistoryNodeComponent)
};
