#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarnwhistle
{

/** The rounded panel of every window: drop shadow, fill, accent band along the
    top, white outline and a thin separator under the band. */
void drawPanel(juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour accentColour, float alpha,
               float fillAlpha, juce::Colour fillColour);

/** A section heading: accent mark, bold title (at most 172 pixels wide) and a
    rule running to the right edge of the area. */
void drawSectionTitle(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                      juce::Colour accentColour);

} // namespace tarnwhistle
