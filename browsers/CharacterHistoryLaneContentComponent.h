#pragma once

#include "browsers/CharacterHistoryNodeComponent.h"

/** The chain of cards of one lineage row, joined by connectors. */
class CharacterHistoryLaneContentComponent : public juce::Component
{
public:
    CharacterHistoryLaneContentComponent(tarnwhistle::CharacterHistorySlot row, CharacterHistoryCallbacks callbacks);
    ~CharacterHistoryLaneContentComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    int getNumNodes() const { return nodes.size(); }
    CharacterHistoryNodeComponent* getNode(int index) const { return nodes[index]; }
    /** The width that holds every card. */
    int chainWidth() const;

private:
    tarnwhistle::CharacterHistorySlot row;
    CharacterHistoryCallbacks callbacks;
    juce::OwnedArray<CharacterHistoryNodeComponent> nodes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CharacterHistoryLaneContentComponent)
};
