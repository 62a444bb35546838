/*
 * Draws one entry's history as a vertical stack of rounded cards, the last event in the array at
 * the top. Each card has a coloured tag chip, a summary line, a tag-and-time line and an optional
 * one-line payload. The static helpers map an event's type string to a tag and a colour, and turn
 * its payload var into text. preferredHeight is the height a parent must give for every card to
 * fit the layout paint uses.
 */
#include "browsers/HistoryTimelineComponent.h"

#include "browsers/DialogSupport.h"
#include "look/Palette.h"

using namespace tarnwhistle;

namespace
{
/** The text, cut with an ellipsis where it would run past the width. */
juce::String shortenToFit(const juce::String& text, const juce::Font& font, float width)
{
    // Text that already fits comes back unchanged, with no ellipsis.
    if (font.getStringWidthFloat(text) <= width)
        return text;
    const juce::String ellipsis = juce::String::charToString(0x2026);
    auto length = text.length();
    // One character is dropped from the end at a time until the cut text plus the ellipsis fits.
    // In a very narrow width this can reach length 0 and leave only the ellipsis.
    while (length > 0 && font.getStringWidthFloat(text.substring(0, length) + ellipsis) > width)
        --length;
    // Trailing spaces are trimmed so the ellipsis does not follow a gap.
    return text.substring(0, length).trimEnd() + ellipsis;
}
} // namespace

HistoryTimelineComponent::HistoryTimelineComponent(juce::Array<LibraryHistoryEvent> eventsToShow)
    : events(std::move(eventsToShow))
{
}

HistoryTimelineComponent::~HistoryTimelineComponent() = default;

int HistoryTimelineComponent::preferredHeight() const
{
    // This matches paint's layout: a 14-pixel margin at top and bottom, 68-pixel rows and 10-pixel
    // gaps only between rows. For 3 events that is 28 + 3·68 + 2·10 = 252 = 78·3 + 18.
    return events.isEmpty() ? 120 : 78 * events.size() + 18;
}

juce::String HistoryTimelineComponent::historyEventTag(const LibraryHistoryEvent& event)
{
    // Matching is exact and case-sensitive. Any other type, empty included, gets "LOG".
    if (event.type == "captured")
        return "CAP";
    if (event.type == "duplicate_merged")
        return "MRG";
    if (event.type == "character_merged")
        return "FUSE";
    if (event.type == "renamed")
        return "REN";
    if (event.type == "archived")
        return "ARC";
    if (event.type == "restored")
        return "RST";
    return "LOG";
}

juce::Colour HistoryTimelineComponent::historyEventColour(const LibraryHistoryEvent& event)
{
    if (event.type == "captured")
        return accentColour;
    if (event.type == "duplicate_merged" || event.type == "restored")
        return titleColour;
    if (event.type == "character_merged")
        return chamberColour;
    if (event.type == "renamed")
        return plateColour;
    // Unknown types, and archived events, are drawn in the muted text colour.
    return mutedTextColour;
}

juce::String HistoryTimelineComponent::payloadText(const juce::var& payload)
{
    // No payload gives empty text, and paint then draws no payload line.
    if (payload.isVoid() || payload.isUndefined())
        return {};
    // The plain conversion of an object gives only its address.
    if (payload.isObject() || payload.isArray())
        return juce::JSON::toString(payload, true);
    // Strings, numbers and booleans use their plain text form.
    return payload.toString();
}

void HistoryTimelineComponent::paint(juce::Graphics& g)
{
    // The 14-pixel inset is the margin preferredHeight allows for.
    const auto area = getLocalBounds().reduced(14);
    if (events.isEmpty())
    {
        g.setColour(mutedTextColour.withAlpha(0.84f));
        g.setFont(juce::Font(14.0f, juce::Font::plain));
        g.drawFittedText("No history yet", area, juce::Justification::centred, 1);
        return;
    }

    const auto x = area.getX();
    const auto w = area.getWidth();
    auto y = area.getY();
    // left is the height still free. Rows and gaps are clamped to it, so a component shorter than
    // preferredHeight squeezes the last rows instead of drawing past the bottom.
    auto left = area.getHeight();
    // The walk runs from the end of the array, so the last event is painted first, at the top.
    for (int i = events.size() - 1; i >= 0; --i)
    {
        const auto& event = events.getReference(i);
        const auto colour = historyEventColour(event);
        const auto tag = historyEventTag(event);
        const auto rowHeight = juce::jmin(68, left);
        const juce::Rectangle<int> row(x, y, w, rowHeight);
        const auto rowF = row.toFloat();

        g.setGradientFill(juce::ColourGradient(panelColour.withAlpha(0.98f), rowF.getTopLeft(),
                                               fieldColour.withAlpha(0.96f), rowF.getBottomRight(), false));
        g.fillRoundedRectangle(rowF, 12.0f);
        g.setColour(colour.withAlpha(0.22f));
        g.drawRoundedRectangle(rowF, 12.0f, 1.0f);

        // The 12-pixel top and bottom padding leaves 44 pixels inside a full 68-pixel row.
        const auto inner = juce::jmax(0, rowHeight - 24);
        // The chip is 54 pixels wide at most, and narrower only when the row is under 78 pixels
        // wide.
        const juce::Rectangle<float> chip(static_cast<float>(x + 12), static_cast<float>(y + 12),
                                          static_cast<float>(juce::jmin(juce::jmax(0, w - 24), 54)),
                                          static_cast<float>(inner));
        g.setColour(colour.withAlpha(0.18f));
        g.fillRoundedRectangle(chip, 8.0f);
        g.setColour(colour.withAlpha(0.92f));
        g.drawRoundedRectangle(chip, 8.0f, 1.0f);
        g.setColour(textColour.withAlpha(0.96f));
        g.setFont(juce::Font(12.5f, juce::Font::bold));
        g.drawFittedText(tag, chip.toNearestInt(), juce::Justification::centred, 1);

        // The text column starts past the 54-pixel chip and its spacing, at x + 80 in a wide row.
        // For w = 552 it is 552 − 28 − 66 = 458 pixels wide. Both values are clamped so a narrow
        // row gives width 0, not a negative one.
        const auto textX = x + 14 + juce::jmin(juce::jmax(0, w - 28), 66);
        const auto textWidth = juce::jmax(0, juce::jmax(0, w - 28) - juce::jmin(juce::jmax(0, w - 28), 66));
        juce::Rectangle<int> column(textX, y + 12, textWidth, inner);

        // Each line takes its own height or what is left of the column, whichever is smaller.
        const auto first = column.removeFromTop(juce::jmin(24, column.getHeight()));
        g.setColour(textColour.withAlpha(0.98f));
        g.setFont(juce::Font(14.5f, juce::Font::bold));
        // An event with no summary shows its raw type string.
        g.drawFittedText(event.summary.isNotEmpty() ? event.summary : event.type, first,
                         juce::Justification::centredLeft, 1);

        const auto second = column.removeFromTop(juce::jmin(18, column.getHeight()));
        g.setColour(readableTextColourOn(colour, panelColour).withAlpha(0.9f));
        g.setFont(juce::Font(11.5f, juce::Font::bold));
        g.drawFittedText(tag + "  |  " + formatHistoryTimestamp(event.timestamp), second,
                         juce::Justification::centredLeft, 1);

        const auto payload = payloadText(event.payload);
        if (payload.isNotEmpty())
        {
            const auto third = column.removeFromTop(juce::jmin(16, column.getHeight()));
            const juce::Font font(11.0f, juce::Font::plain);
            g.setColour(mutedTextColour.withAlpha(0.8f));
            g.setFont(font);
            // drawText is told not to add its own ellipsis; shortenToFit has already cut the text
            // to the line's width.
            g.drawText(shortenToFit(payload, font, static_cast<float>(third.getWidth())), third,
                       juce::Justification::centredLeft, false);
        }

        // The 10-pixel gap goes only between rows, never after the last one, as preferredHeight
        // counts it.
        left -= rowHeight;
        y += rowHeight;
        if (i > 0)
        {
            const auto gap = juce::jmin(10, left);
            left -= gap;
            y += gap;
        }
    }
}
