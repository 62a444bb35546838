/*
 * Makes one card per node of a row and works out which card is selected. Cards are laid out left
 * to right at a 264-pixel pitch, with a connector line drawn between neighbours. chainWidth tells
 * the row how wide this content must be to hold every card.
 */
#include "browsers/CharacterHistoryLaneContentComponent.h"

#include "look/Palette.h"

using namespace tarnwhistle;

CharacterHistoryLaneContentComponent::CharacterHistoryLaneContentComponent(CharacterHistorySlot slot,
                                                                           CharacterHistoryCallbacks chainCallbacks)
    : row(std::move(slot)), callbacks(std::move(chainCallbacks))
{
    for (const auto& node : row.nodes)
    {
        // A built-in card has no Character id: compared with an empty active id
        // it would light up in every row.
        const auto selected = node.isBuiltIn ? row.isCurrentBase
                                             : node.characterId.isNotEmpty() &&
                                                   node.characterId == row.activeCharacterId;
        nodes.add(std::make_unique<CharacterHistoryNodeComponent>(row.rowId, node, selected, callbacks));
    }
    for (auto* node : nodes)
        addAndMakeVisible(node);
}

CharacterHistoryLaneContentComponent::~CharacterHistoryLaneContentComponent() = default;

int CharacterHistoryLaneContentComponent::chainWidth() const
{
    auto width = 10;
    for (int i = 0; i < nodes.size(); ++i)
    {
        // Before the first layout a card's width is 0, so the card class's cardWidth is used in
        // its place.
        const auto cardWidth = nodes[i]->getWidth() > 0 ? nodes[i]->getWidth() : CharacterHistoryNodeComponent::cardWidth;
        // Example: two cards not yet laid out give 10 + cardWidth + 12 + cardWidth + 10.
        width += cardWidth + (i > 0 ? 12 : 0);
    }
    return width + 10;
}

void CharacterHistoryLaneContentComponent::resized()
{
    // Cards keep 1 pixel above and 7 below, and their height never goes negative.
    for (int k = 0; k < nodes.size(); ++k)
        nodes[k]->setBounds(10 + 264 * k, 1, CharacterHistoryNodeComponent::cardWidth, juce::jmax(0, getHeight() - 8));
}

void CharacterHistoryLaneContentComponent::paint(juce::Graphics& g)
{
    // Connectors need at least two cards.
    if (nodes.size() < 2)
        return;
    g.setColour(paletteWhite.withAlpha(0.58f));
    // Lines run 8 pixels above the vertical middle and stop 4 pixels short of each card edge.
    const auto y = static_cast<float>(getHeight() / 2 - 8);
    for (int k = 1; k < nodes.size(); ++k)
        g.drawLine(static_cast<float>(nodes[k - 1]->getRight() + 4), y, static_cast<float>(nodes[k]->getX() - 4), y,
                   2.0f);
}
