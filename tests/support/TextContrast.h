#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwhistle::test
{

/** WCAG's contrast ratio of two opaque colours (1 to 21). */
double contrastRatio(juce::Colour first, juce::Colour second);

/** Paints the component with its children as a window shows it and measures
    every glyph that shows: the colour it is drawn in, laid over what lies
    behind it at that moment, against what lies behind it. Returns one line per
    kind of text below the minimum ratio (where, which component, both colours,
    the ratio); empty when every text reads. Disabled controls and faded
    components (alpha below one) are left out, as WCAG leaves out inactive
    controls, and so is an empty field's placeholder. Whatever shows through a
    transparent corner is taken as `underneath`. */
juce::StringArray textsBelowContrast(juce::Component& component, double minimumRatio,
                                     juce::Colour underneath);

/** textsBelowContrast's lines for the texts of one component alone, named by
    its component ID. */
juce::StringArray textsBelowContrastIn(juce::Component& root, const juce::String& componentId,
                                       double minimumRatio, juce::Colour underneath);

/** True when a pixel of the area is the colour, give or take two levels in
    each channel: the inside of a glyph drawn in it. */
bool showsColourIn(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour);

} // namespace tarnwhistle::test
