#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The see-through button laid over a whole panel. Over a text of the panel
    that its layout cuts, the tooltip is that label's (its whole text), so the
    text can still be read in full; elsewhere it is the button's own. */
class PanelOverlayButton : public juce::TextButton
{
public:
    /** A label under the button whose tooltip shows through. */
    void revealTooltipOf(juce::Label& label);

    /** The tooltip for a point in the button's own coordinates. */
    juce::String tooltipAt(juce::Point<int> position);

    juce::String getTooltip() override;

private:
    juce::Array<juce::Component::SafePointer<juce::Label>> labels;
};
