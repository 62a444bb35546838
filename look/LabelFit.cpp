/*
 * Decides whether a label shows its whole text. It repeats the label's look-and-feel layout in a
 * GlyphArrangement, then compares the glyphs placed there with the text, ignoring whitespace.
 * updateCutTextTooltip sets or clears the tooltip from that answer.
 */
#include "look/LabelFit.h"

namespace tarnwhistle
{
namespace
{
juce::String withoutWhitespace(const juce::String& text)
{
    return text.removeCharacters(" \t\r\n");
}
} // namespace

bool labelShowsWholeText(const juce::Label& label)
{
    const auto text = label.getText();
    // Blank or whitespace-only text cannot be cut, so it counts as shown whole, even in a label
    // with no room.
    if (withoutWhitespace(text).isEmpty())
        return true;

    // The same layout the look-and-feel's label drawing makes.
    auto& look = label.getLookAndFeel();
    const auto font = look.getLabelFont(const_cast<juce::Label&>(label));
    const auto area =
        look.getLabelBorderSize(const_cast<juce::Label&>(label)).subtractedFrom(label.getLocalBounds());
    // A border larger than the bounds leaves no room, so any visible text counts as cut.
    if (area.isEmpty())
        return false;
    // As many lines as whole font heights fit, and at least one: a 40-pixel area with a 15-pixel
    // font gives 2.
    const auto maxLines =
        juce::jmax(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight()));

    juce::GlyphArrangement arrangement;
    arrangement.addFittedText(font, text, static_cast<float>(area.getX()), static_cast<float>(area.getY()),
                              static_cast<float>(area.getWidth()), static_cast<float>(area.getHeight()),
                              label.getJustificationType(), maxLines, label.getMinimumHorizontalScale());

    // A cut shows as characters missing or dots put in their place.
    juce::String shown;
    for (int i = 0; i < arrangement.getNumGlyphs(); ++i)
        shown += arrangement.getGlyph(i).getCharacter();
    // Whitespace is removed on both sides, so text that only wraps onto a new line does not count
    // as cut.
    return withoutWhitespace(shown) == withoutWhitespace(text);
}

void updateCutTextTooltip(juce::Label& label)
{
    const auto tooltip = labelShowsWholeText(label) ? juce::String() : label.getText();
    if (label.getTooltip() != tooltip)
        label.setTooltip(tooltip);
}

} // namespace tarnwhistle
