/*
 * Free painting routines for the editor: the window backdrop, one macro pill and the update dot.
 * Each takes a Graphics context and the rectangle to paint, reads only the palette colours and
 * keeps no state of its own, so the editor can call them from any paint pass in any order.
 */
#include "editor/EditorDrawing.h"

#include "look/Palette.h"

namespace tarnwhistle
{

void drawEditorBackground(juce::Graphics& g, juce::Rectangle<float> bounds)
{
    const auto x = bounds.getX();
    const auto y = bounds.getY();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();

    // The gradient runs diagonally, from the shade colour at the top-left corner to the background
    // colour at the bottom-right corner, because the second point is offset in both x and y.
    g.setGradientFill(
        juce::ColourGradient(backgroundShadeColour, x, y, backgroundColour, x + w, y + h, false));
    g.fillRect(bounds);

    g.setColour(titleColour.withAlpha(0.12f));
    // A thin rule 32 pixels in from each side near the top; the second stroke starts at 18% of the
    // width, spans 52% of it and straddles the vertical middle.
    g.fillRect(juce::Rectangle<float>(x + 32.0f, y + 22.0f, w - 64.0f, 1.5f));
    g.fillRect(juce::Rectangle<float>(x + 0.18f * w, y + h / 2.0f - 1.0f, 0.52f * w, 2.0f));

    // Both bars are placed by fixed offsets from the corners, the gold one 98 pixels in from the
    // right edge and the track one 70 pixels up from the bottom; they are filled first and
    // outlined last so the outline sits on top.
    const juce::Rectangle<float> goldBar(x + w - 98.0f, y + 36.0f, 22.0f, 84.0f);
    const juce::Rectangle<float> trackBar(x + 34.0f, y + h - 70.0f, 64.0f, 18.0f);
    g.setColour(accentColour.withAlpha(0.94f));
    g.fillRect(goldBar);
    g.setColour(trackColour.withAlpha(0.92f));
    g.fillRect(trackBar);

    g.setColour(paletteWhite.withAlpha(0.22f));
    g.drawRect(goldBar, 2.0f);
    g.drawRect(trackBar, 2.0f);
}

void drawMacroButton(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, bool hovered,
                     bool down)
{
    // An empty area paints nothing; otherwise the pill is inset 6 pixels at the sides and 3 at top
    // and bottom, clamped at zero so a tiny area gives a zero-sized box rather than a negative
    // one.
    if (area.isEmpty())
        return;

    auto box =
        juce::Rectangle<float>(static_cast<float>(area.getX()) + 6.0f, static_cast<float>(area.getY()) + 3.0f,
                               juce::jmax(0.0f, static_cast<float>(area.getWidth()) - 12.0f),
                               juce::jmax(0.0f, static_cast<float>(area.getHeight()) - 6.0f));
    // Pressing shifts the pill down one pixel; hover and press share the same brighter fill and
    // outline.
    if (down)
        box = box.translated(0.0f, 1.0f);

    const auto lit = hovered || down;
    g.setColour(accentColour.withAlpha(lit ? 0.28f : 0.22f));
    g.fillRoundedRectangle(box, 9.0f);
    g.setColour(accentColour.withAlpha(lit ? 0.96f : 0.84f));
    g.drawRoundedRectangle(box, 9.0f, 1.6f);

    g.setColour(textColour.withAlpha(0.98f));
    g.setFont(juce::Font(10.3f, juce::Font::bold));
    const auto textArea = box.reduced(8.0f, 4.0f);
    g.drawFittedText(label, textArea.toNearestInt(), juce::Justification::centred, 1);
}

void drawUpdateBadge(juce::Graphics& g, juce::Rectangle<int> titleBounds)
{
    // The dot's corner sits 6 pixels left of the title's right edge and 8 above its bottom, so the
    // 11-pixel circle hangs 5 pixels past the right and 3 past the bottom.
    const auto cx = static_cast<float>(titleBounds.getRight()) - 6.0f;
    const auto cy = static_cast<float>(titleBounds.getBottom()) - 8.0f;

    // A dark copy 1.2 pixels lower gives a drop shadow, then the dot itself, then a small pale
    // ellipse near its top as a highlight.
    g.setColour(paletteBlack.withAlpha(0.38f));
    g.fillEllipse(cx, cy + 1.2f, 11.0f, 11.0f);
    g.setColour(trackColour);
    g.fillEllipse(cx, cy, 11.0f, 11.0f);
    g.setColour(panelColour.withAlpha(0.8f));
    g.fillEllipse(cx + 2.2f, cy + 0.2f, 6.6f, 3.6f);
}

} // namespace tarnwhistle
