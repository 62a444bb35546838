#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwhistle
{

/** A browser window's button colours: the panel colour, the given colour
    when on, bright text. */
void setDialogButtonColours(juce::TextButton& button, juce::Colour onColour);

/** The common set-up of a browser window's button: its text, the panel and
    accent colours, bright text, the pointing hand; then the parent shows it. */
void setUpDialogButton(juce::Component& parent, juce::TextButton& button, const juce::String& text);

/** Closes the dialog window that holds the component: hidden at once, deleted
    on a later pass of the message loop, so a click handler that closes its own
    window can go on using its members before it returns. */
void dismissDialogWindow(juce::Component* component);

/** Hides a dialog window and posts its deletion (harmless when it is already
    gone by then). */
void dismissDialogWindowItself(juce::DialogWindow& window);

/** One rounded chip: a raised box with a coloured strip along its top and bold
    text under the strip. */
void drawChip(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, juce::Colour colour);

/** The width a badge chip takes for its text. */
int chipWidthForText(const juce::String& text);

/** The rounded panel of every window; a highlighted one carries a second,
    brighter outline in its accent colour. */
void drawBrowserPanel(juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour accent, float intensity,
                      float fillAlpha, bool highlighted, juce::Colour fillColour);

/** "--" for an unset time, else the local time as month/day hours:minutes. */
juce::String formatHistoryTimestamp(juce::int64 milliseconds);

/** A label of a browser window: font, colour, centred-left. */
void setUpBrowserLabel(juce::Label& label, float fontHeight, bool bold, juce::Colour colour);

} // namespace tarnwhistle
