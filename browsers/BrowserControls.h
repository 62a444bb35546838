#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwhistle
{

/** The search field of the Library and the IR Library: its text (no change
    message), placeholder and colours. */
void setUpSearchEditor(juce::TextEditor& editor, const juce::String& text);

/** Takes up to `amount` pixels off one side of the area, never more than is left. */
juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int amount);
juce::Rectangle<int> takeRight(juce::Rectangle<int>& area, int amount);

} // namespace tarnwhistle
