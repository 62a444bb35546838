#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwhistle
{

/** The search field of the Library and the IR Library: its text (no change
    message), placeholder and colours. */
void setUpSearchEditor(juce::TextEditor& editor, const juce::String& text);

/** The title, summary and description labels over the Library and the IR
    Library: their fonts, colours and component ids; then the parent shows them. */
void setUpBrowserHeaderLabels(juce::Component& parent, juce::Label& title, juce::Label& summary,
                              juce::Label& description, const juce::String& titleText);

/** Takes up to `amount` pixels off one side of the area, never more than is left. */
juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int amount);
juce::Rectangle<int> takeRight(juce::Rectangle<int>& area, int amount);

} // namespace tarnwhistle
