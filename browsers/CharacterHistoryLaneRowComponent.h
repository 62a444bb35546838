#pragma once

#include "browsers/CharacterHistoryLaneContentComponent.h"

/** One lineage row: its summary column, its chain of cards scrolling sideways,
    and DELETE ROW for a row that is not a stock family. */
class CharacterHistoryLaneRowComponent : public juce::Component
{
public:
    CharacterHistoryLaneRowComponent(tarnwhistle::CharacterHistorySlot row, CharacterHistoryCallbacks callbacks);
    ~CharacterHistoryLaneRowComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    CharacterHistoryLaneContentComponent& getChain() { return *chain; }
    const CharacterHistoryLaneContentComponent& getChain() const { return *chain; }
    const tarnwhistle::CharacterHistorySlot& getRow() const { return row; }

private:
    int leftColumnWidth() const;

    tarnwhistle::CharacterHistorySlot row;
    juce::Viewport viewport;
    std::unique_ptr<CharacterHistoryLaneContentComponent> chain;
    CharacterHistoryCallbacks callbacks;
    juce::TextButton deleteRowButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CharacterHistoryLaneRowComponent)
};
