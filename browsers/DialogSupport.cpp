/*
 * Shared helpers for the browser windows: button and label styling in the palette colours, chip
 * and panel drawing, a short timestamp format, and closing a dialog window. Closing takes two
 * steps. The window is hidden and leaves modal state at once, and its deletion is posted to the
 * message loop behind a SafePointer. A click handler that closes its own window therefore returns
 * before the window is deleted. dismissDialogWindow only finds the enclosing DialogWindow and
 * passes it to dismissDialogWindowItself.
 */
#include "browsers/DialogSupport.h"

#include "look/Palette.h"
#include "look/PanelDrawing.h"

namespace tarnwhistle
{

void setDialogButtonColours(juce::TextButton& button, juce::Colour onColour)
{
    button.setColour(juce::TextButton::buttonColourId, panelColour);
    button.setColour(juce::TextButton::buttonOnColourId, onColour);
    button.setColour(juce::TextButton::textColourOffId, textColour.withAlpha(0.96f));
    button.setColour(juce::TextButton::textColourOnId, textColour.withAlpha(0.96f));
}

void setUpDialogButton(juce::Component& parent, juce::TextButton& button, const juce::String& text)
{
    button.setButtonText(text);
    setDialogButtonColours(button, accentColour);
    button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    parent.addAndMakeVisible(button);
}

void dismissDialogWindowItself(juce::DialogWindow& window)
{
    // Modal state ends with result 0 before the window is hidden. Deletion is left to the posted
    // callback below.
    window.exitModalState(0);
    window.setVisible(false);
    // The SafePointer reads null if something else deletes the window before the callback runs, so
    // the callback then deletes nothing rather than deleting twice.
    juce::Component::SafePointer<juce::DialogWindow> safeWindow(&window);
    juce::MessageManager::callAsync([safeWindow]
                                    {
                                        if (auto* toDelete = safeWindow.getComponent())
                                            delete toDelete;
                                    });
}

void dismissDialogWindow(juce::Component* component)
{
    if (component == nullptr)
        return;

    // The search starts at the parent, not the component itself, and stops at the nearest
    // DialogWindow ancestor. When the chain holds none, nothing happens.
    for (auto* parent = component->getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* window = dynamic_cast<juce::DialogWindow*>(parent))
        {
            dismissDialogWindowItself(*window);
            return;
        }
}

void drawChip(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, juce::Colour colour)
{
    g.setColour(raisedColour.withAlpha(0.98f));
    g.fillRoundedRectangle(area, 6.0f);
    g.setColour(paletteWhite.withAlpha(0.4f));
    g.drawRoundedRectangle(area, 6.0f, 1.6f);

    // The strip is 6 pixels high, or the whole chip when the chip is shorter. A 4-pixel-high chip
    // is all strip and leaves the text no height.
    const auto band = juce::jmin(area.getHeight(), 6.0f);
    g.setColour(colour.withAlpha(0.96f));
    g.fillRect(area.withHeight(band));

    g.setColour(textColour.withAlpha(0.96f));
    g.setFont(juce::Font(12.5f, juce::Font::bold));
    const auto bandPixels = juce::roundToInt(band);
    // The text box starts under the strip and is inset 10 pixels on each side. Width and height
    // are clamped at zero: a 24-pixel-wide chip gives the text 4 pixels, a 16-pixel one gives 0.
    g.drawFittedText(text,
                     {juce::roundToInt(area.getX()) + 10, juce::roundToInt(area.getY()) + bandPixels,
                      juce::jmax(juce::roundToInt(area.getWidth()) - 20, 0),
                      juce::jmax(juce::roundToInt(area.getHeight()) - bandPixels, 0)},
                     juce::Justification::centredLeft, 1);
}

int chipWidthForText(const juce::String& text)
{
    // About 7 pixels per character plus 30 of padding, never under 54. "ARC" gives max(54, 51) =
    // 54; "REVIEW" gives 72.
    return juce::jmax(54, 7 * text.length() + 30);
}

void drawBrowserPanel(juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour accent, float intensity,
                      float fillAlpha, bool highlighted, juce::Colour fillColour)
{
    drawPanel(g, bounds, accent, intensity, fillAlpha, fillColour);
    // The extra outline sits 3 pixels inside the panel edge, at 90% of the given intensity.
    if (highlighted)
    {
        g.setColour(accent.withAlpha(intensity * 0.9f));
        g.drawRoundedRectangle(bounds.reduced(3.0f), 5.0f, 1.6f);
    }
}

juce::String formatHistoryTimestamp(juce::int64 milliseconds)
{
    // Any value under 1, zero and negatives included, counts as unset.
    if (milliseconds < 1)
        return "--";
    // The value is read as milliseconds since the epoch and formatted in local time with
    // strftime-style codes.
    return juce::Time(milliseconds).formatted("%m/%d %H:%M");
}

void setUpBrowserLabel(juce::Label& label, float fontHeight, bool bold, juce::Colour colour)
{
    label.setFont(juce::Font(fontHeight, bold ? juce::Font::bold : juce::Font::plain));
    label.setColour(juce::Label::textColourId, colour);
    label.setJustificationType(juce::Justification::centredLeft);
    // The label lets clicks pass through to whatever lies beneath it.
    label.setInterceptsMouseClicks(false, false);
}

} // namespace tarnwhistle
