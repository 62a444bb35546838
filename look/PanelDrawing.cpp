/*
 * Paints the shared panel frame and section headings at fixed pixel sizes. A panel is drawn in
 * layers, each over the last: shadow, fill, accent band, outline and separator. Every layer is
 * scaled by the caller's alpha. A heading clips its title to a fixed area, so the rule beside it
 * always starts in the same place.
 */
#include "look/PanelDrawing.h"

#include "look/Palette.h"

namespace tarnwhistle
{

namespace
{
juce::Rectangle<float> shrinkFromTopLeft(juce::Rectangle<float> r, float offset, float shrink)
{
    // Width and height are clamped at 0, so a rectangle smaller than the shrink becomes empty
    // rather than negative.
    return {r.getX() + offset, r.getY() + offset, juce::jmax(0.0f, r.getWidth() - shrink),
            juce::jmax(0.0f, r.getHeight() - shrink)};
}
} // namespace

void drawPanel(juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour accent, float alpha,
               float fillAlpha, juce::Colour fillColour)
{
    constexpr float corner = 6.0f;
    // The body is inset half a pixel further than box, so the fill sits inside the 2-pixel outline
    // stroked on box.
    const auto box = shrinkFromTopLeft(bounds, 0.5f, 1.0f);

    juce::Path body;
    body.addRoundedRectangle(shrinkFromTopLeft(box, 0.5f, 1.0f), corner);

    // Each layer multiplies its own alpha by alpha, so alpha fades the whole panel at once. The
    // shadow is box moved 4 pixels down.
    g.setColour(paletteBlack.withAlpha(alpha * 0.34f));
    g.fillRoundedRectangle(box.translated(0.0f, 4.0f), corner);

    g.setColour(fillColour.withAlpha(alpha * fillAlpha));
    g.fillPath(body);

    // The accent band is at most 10 pixels tall, or as tall as the whole box when the box is
    // shorter.
    const auto bandHeight = juce::jmin(box.getHeight(), 10.0f);
    g.setColour(accent.withAlpha(alpha * 0.96f));
    g.fillRect(box.withHeight(bandHeight));

    g.setColour(paletteWhite.withAlpha(alpha * 0.84f));
    g.drawRoundedRectangle(box, corner, 2.0f);

    g.setColour(accent.withAlpha(alpha * 0.34f));
    // The separator sits 8 pixels under the band and is inset 12 pixels on each side: a 200-pixel
    // box gives a 176-pixel line.
    g.fillRect(juce::Rectangle<float>(box.getX() + 12.0f, box.getY() + bandHeight + 8.0f,
                                      juce::jmax(0.0f, box.getWidth() - 24.0f), 1.0f));
}

void drawSectionTitle(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                      juce::Colour accent)
{
    const auto middle = area.getCentreY();

    g.setColour(accent);
    g.fillRect(juce::Rectangle<float>(area.getX(), middle - 4.0f, 6.0f, 8.0f));

    // The title width is the area width less 40, kept between 0 and 172: a 150-pixel area gives
    // 110.
    const auto textWidth = juce::jmax(0.0f, juce::jmin(area.getWidth() - 40.0f, 172.0f));
    g.setColour(textColour.withAlpha(0.98f));
    g.setFont(juce::Font(12.6f, juce::Font::bold));
    // Fitted text may squash but never spill, so the rule keeps its room.
    const auto textArea = juce::Rectangle<float>(area.getX() + 14.0f, area.getY(),
                                                 juce::jmax(0.0f, textWidth - 14.0f), area.getHeight())
                              .getSmallestIntegerContainer();
    {
        // The saved state restores the clip after the title, so the rule is drawn unclipped.
        const juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(textArea);
        g.drawFittedText(text, textArea, juce::Justification::centredLeft, 1);
    }

    // The rule starts 10 pixels past the end of the title area, which spans x+14 to x+textWidth,
    // and is clamped to the area. With a 110-pixel title width it starts at x+120.
    const auto ruleStart = area.getX() + juce::jmin(area.getWidth(), textWidth + 10.0f);
    g.setColour(titleColour.withAlpha(0.28f));
    g.fillRect(
        juce::Rectangle<float>(ruleStart, middle, juce::jmax(0.0f, area.getRight() - ruleStart), 1.0f));
}

} // namespace tarnwhistle
