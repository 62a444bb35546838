#include "browsers/BrowserControls.h"

#include "look/Palette.h"

namespace tarnwhistle
{

void setUpSearchEditor(juce::TextEditor& editor, const juce::String& text)
{
    editor.setText(text, juce::dontSendNotification);
    editor.setTextToShowWhenEmpty("Search name, family, source...", mutedTextColour.withAlpha(0.48f));
    editor.setColour(juce::TextEditor::backgroundColourId, panelColour);
    editor.setColour(juce::TextEditor::textColourId, textColour.withAlpha(0.96f));
    editor.setColour(juce::TextEditor::highlightColourId, accentColour.withAlpha(0.36f));
    editor.setColour(juce::TextEditor::outlineColourId, accentColour.withAlpha(0.78f));
    editor.setColour(juce::TextEditor::focusedOutlineColourId, accentColour.withAlpha(0.78f));
    editor.setColour(juce::CaretComponent::caretColourId, textColour.withAlpha(0.96f));
    editor.setComponentID("searchEditor");
}

juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int amount)
{
    return area.removeFromTop(juce::jlimit(0, area.getHeight(), amount));
}

juce::Rectangle<int> takeRight(juce::Rectangle<int>& area, int amount)
{
    return area.removeFromRight(juce::jlimit(0, area.getWidth(), amount));
}

} // namespace tarnwhistle
