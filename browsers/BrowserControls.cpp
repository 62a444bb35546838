/*
 * Styles the header controls shared by the browser panels and cuts layout strips off a rectangle.
 * The two set-up functions set text without a change message, colours and component ids, and the
 * label one also adds the labels to the parent and shows them. takeTop and takeRight change the
 * rectangle passed by reference, so a run of calls lays out a panel from one side inward.
 */
#include "browsers/BrowserControls.h"

#include "browsers/DialogSupport.h"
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

void setUpBrowserHeaderLabels(juce::Component& parent, juce::Label& title, juce::Label& summary,
                              juce::Label& description, const juce::String& titleText)
{
    title.setText(titleText, juce::dontSendNotification);
    setUpBrowserLabel(title, 26.0f, true, textColour.withAlpha(0.98f));
    setUpBrowserLabel(summary, 14.0f, true, mutedTextColour.withAlpha(0.92f));
    setUpBrowserLabel(description, 12.5f, false, mutedTextColour.withAlpha(0.86f));
    title.setComponentID("titleLabel");
    summary.setComponentID("summaryLabel");
    description.setComponentID("descriptionLabel");
    parent.addAndMakeVisible(title);
    parent.addAndMakeVisible(summary);
    parent.addAndMakeVisible(description);
}

juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int amount)
{
    // The clamp keeps any request within 0 to the area's height: asking 50 of a 30-pixel area
    // returns all 30 and leaves the area empty, and a negative amount takes nothing.
    return area.removeFromTop(juce::jlimit(0, area.getHeight(), amount));
}

juce::Rectangle<int> takeRight(juce::Rectangle<int>& area, int amount)
{
    // Same clamp on the width, so a strip from the right never overruns a narrow area.
    return area.removeFromRight(juce::jlimit(0, area.getWidth(), amount));
}

} // namespace tarnwhistle
