/*
 * One lineage row. It owns the row data and a chain of cards in a sideways-scrolling viewport,
 * paints a summary column on the left, and for non-stock rows offers DELETE ROW, which passes the
 * row to onDeleteRow. resized and paint both use leftColumnWidth, so the button, the divider and
 * the summary text line up.
 */
#include "browsers/CharacterHistoryLaneRowComponent.h"

#include "browsers/DialogSupport.h"
#include "look/Palette.h"

using namespace tarnwhistle;

CharacterHistoryLaneRowComponent::CharacterHistoryLaneRowComponent(CharacterHistorySlot slot,
                                                                   CharacterHistoryCallbacks rowCallbacks)
    : row(std::move(slot)), chain(std::make_unique<CharacterHistoryLaneContentComponent>(row, rowCallbacks)),
      callbacks(std::move(rowCallbacks))
{
    viewport.setScrollBarsShown(false, true);
    viewport.setScrollBarThickness(10);
    // Dragging anywhere on the chain scrolls it sideways.
    viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::all);
    // The row owns chain through its unique_ptr, so the viewport must not delete it.
    viewport.setViewedComponent(chain.get(), false);
    addAndMakeVisible(viewport);

    deleteRowButton.setButtonText("DELETE ROW");
    deleteRowButton.setComponentID("deleteRowButton");
    setDialogButtonColours(deleteRowButton, trackColour);
    deleteRowButton.onClick = [this]
    {
        // With no hook set, the button does nothing.
        if (callbacks.onDeleteRow)
            callbacks.onDeleteRow(row);
    };
    addAndMakeVisible(deleteRowButton);
}

CharacterHistoryLaneRowComponent::~CharacterHistoryLaneRowComponent()
{
    // Detaches chain before the unique_ptr destroys it.
    viewport.setViewedComponent(nullptr, false);
}

int CharacterHistoryLaneRowComponent::leftColumnWidth() const
{
    // The inner width, capped at 132 and never negative; for example, a 100-wide row gives 80.
    return juce::jmin(juce::jmax(getWidth() - 20, 0), 132);
}

void CharacterHistoryLaneRowComponent::resized()
{
    const juce::Rectangle<int> inner(10, 8, juce::jmax(getWidth() - 20, 0), juce::jmax(getHeight() - 16, 0));
    const auto column = leftColumnWidth();
    // Stock rows hide the button by giving it empty bounds.
    if (row.isStock)
        deleteRowButton.setBounds({});
    else
    {
        const auto height = juce::jmin(inner.getHeight(), 30);
        // The button sits at the bottom of the column, at most 30 high and 124 wide.
        deleteRowButton.setBounds(inner.getX(), inner.getBottom() - height, juce::jmin(column, 124), height);
    }

    // Example: width 500 gives an inner width of 480 and a column of 132, so left = 10 + 132 + 8 =
    // 150 and the viewport is 490 - 150 = 340 wide; the 8-pixel gap shrinks when the inner area is
    // narrower.
    const auto left = inner.getX() + column + juce::jmin(inner.getWidth() - column, 8);
    viewport.setBounds(left, inner.getY(), juce::jmax(inner.getRight() - left, 0), inner.getHeight());
    // The chain is at least the viewport less 6 pixels, wider when its cards need more room, and
    // at least 80 high.
    chain->setSize(juce::jmax(viewport.getWidth() - 6, chain->chainWidth()), juce::jmax(viewport.getHeight() - 6, 80));
}

void CharacterHistoryLaneRowComponent::paint(juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    drawBrowserPanel(g, getLocalBounds().toFloat(), paletteWhite, 0.95f, 0.98f, false, panelColour);
    g.setColour(paletteWhite.withAlpha(0.88f));
    // A strip at most 2 pixels high across the top edge.
    g.fillRoundedRectangle(10.0f, 0.0f, static_cast<float>(juce::jmax(w - 20, 0)), static_cast<float>(juce::jmin(h, 2)),
                           1.0f);
    const auto column = leftColumnWidth();
    g.setColour(paletteWhite.withAlpha(0.18f));
    // A one-pixel divider 4 pixels to the right of the column.
    g.fillRect(10 + column + 4, 10, 1, juce::jmax(h - 20, 0));

    juce::Rectangle<int> area(10, 8, column, juce::jmax(h - 16, 0));
    // take never removes more than what is left, so a short row clips its text instead of going
    // negative.
    const auto take = [&area](int height) { return area.removeFromTop(juce::jlimit(0, area.getHeight(), height)); };

    g.setColour(textColour.withAlpha(0.98f));
    g.setFont(juce::Font(15.0f, juce::Font::bold));
    g.drawFittedText(row.displayName.toUpperCase(), take(22), juce::Justification::centredLeft, 2);

    juce::String count;
    // A stock row with a latest DNA id shows its merge count, otherwise "stock only"; a custom row
    // counts its nodes.
    if (row.isStock)
        count = row.latestDnaId.isNotEmpty() ? juce::String(row.mergeNodeCount) + " merges" : juce::String("stock only");
    else
        count = juce::String(row.mergeNodeCount) + " nodes";
    g.setColour(mutedTextColour.withAlpha(0.82f));
    g.setFont(juce::Font(10.8f, juce::Font::plain));
    g.drawFittedText(count, take(18), juce::Justification::centredLeft, 1);

    g.setColour(paletteWhite.withAlpha(0.92f));
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    g.drawFittedText(row.latestCharacterName.isNotEmpty() ? row.latestCharacterName : juce::String("Built-in Character"),
                     take(30), juce::Justification::topLeft, 2);

    // Keeps the text clear of the bottom area where resized puts DELETE ROW.
    if (!row.isStock)
        area.removeFromBottom(juce::jmin(area.getHeight(), 30)); // DELETE ROW sits there
    g.setColour(mutedTextColour.withAlpha(0.74f));
    g.setFont(juce::Font(10.2f, juce::Font::plain));
    // A timestamp below 1 means the row has no merge yet.
    g.drawFittedText(row.latestTimestamp < 1 ? juce::String("No merge yet")
                                             : "Latest " + formatHistoryTimestamp(row.latestTimestamp),
                     area, juce::Justification::bottomLeft, 2);
}
