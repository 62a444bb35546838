#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarnwhistle
{

/** The window's backdrop: a dark gradient with a few accent strokes that show
    in the gaps between the panels. */
void drawEditorBackground(juce::Graphics& g, juce::Rectangle<float> bounds);

/** One macro pill painted under its transparent button. */
void drawMacroButton(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, bool hovered,
                     bool down);

/** The dot on the lower right corner of the product name that tells of a newer
    version. */
void drawUpdateBadge(juce::Graphics& g, juce::Rectangle<int> titleBounds);

} // namespace tarnwhistle
