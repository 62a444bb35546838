/*
 * Stacks one card per entry down a single column, or draws a panel with a title and message when
 * there are no entries. The constructor creates and owns every card, numbering them from
 * firstIndex in IR mode. heightForCards gives the height the owner must size the grid to so that
 * resized can fit every card.
 */
#include "browsers/DexGridComponent.h"

#include "browsers/DialogSupport.h"
#include "look/Palette.h"

using namespace tarnwhistle;

DexGridComponent::DexGridComponent(const juce::Array<LibraryEntry>& entries,
                                   const juce::String& activeEntryId,
                                   const DexCardComponent::Callbacks& callbacks, bool irLibrary,
                                   int firstIndex, juce::String title, juce::String message,
                                   bool titleIsFailure)
    : irLibraryMode(irLibrary), emptyTitle(std::move(title)), emptyMessage(std::move(message)),
      emptyTitleIsFailure(titleIsFailure)
{
    for (int i = 0; i < entries.size(); ++i)
    {
        // Only IR cards get a running number; regular cards get 0, which shows no number badge.
        auto* card = cards.add(std::make_unique<DexCardComponent>(entries.getReference(i), activeEntryId, callbacks,
                                                                  irLibraryMode, irLibraryMode ? firstIndex + i : 0));
        addAndMakeVisible(card);
    }
}

DexGridComponent::~DexGridComponent() = default;

int DexGridComponent::heightForCards(bool irLibrary, int cardCount)
{
    // Three regular cards need 220 × 3 + 12 × 2 + 8 = 692 px. With zero cards it still returns one
    // card's height plus 8, which leaves room for the empty-state panel.
    return DexCardComponent::cardHeight(irLibrary) * juce::jmax(1, cardCount) + 12 * juce::jmax(0, cardCount - 1) +
           8;
}

void DexGridComponent::resized()
{
    if (cards.isEmpty())
        return;

    const auto cardHeight = DexCardComponent::cardHeight(irLibraryMode);
    // There is a 4 px margin at top and bottom. If the grid is too short, later cards shrink down
    // to zero height.
    auto remaining = juce::jmax(0, getHeight() - 8);
    auto y = 4;
    for (auto* card : cards)
    {
        const auto height = juce::jmin(remaining, cardHeight);
        card->setBounds(4, y, juce::jmax(0, getWidth() - 8), height);
        remaining -= height;
        const auto gap = juce::jmin(remaining, 12);
        remaining -= gap;
        y += height + gap;
    }
}

void DexGridComponent::paint(juce::Graphics& g)
{
    // Painting happens only for the empty state; the cards paint themselves.
    if (!cards.isEmpty())
        return;

    auto panel = getLocalBounds().reduced(20, 24);
    drawBrowserPanel(g, panel.toFloat(), chamberColour, 0.94f, 0.96f, false, panelColour);

    // Below the panel's band and separator, which the title would otherwise cross.
    panel.removeFromTop(juce::jmin(panel.getHeight(), 20));
    const auto titleArea = panel.removeFromTop(juce::jmin(panel.getHeight(), 40));
    g.setColour(emptyTitleIsFailure ? warningColour : textColour.withAlpha(0.96f));
    g.setFont(juce::Font(20.0f, juce::Font::bold));
    // Inset as the message is: a long title, such as a failure, stops short of the panel's edges.
    g.drawFittedText(emptyTitle, titleArea.reduced(18, 0), juce::Justification::centred, 1);

    g.setColour(mutedTextColour.withAlpha(0.88f));
    g.setFont(juce::Font(13.0f, juce::Font::plain));
    g.drawFittedText(emptyMessage, panel.reduced(18, 0), juce::Justification::centred, 3);
}
