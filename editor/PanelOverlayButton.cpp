/*
 * Lets a see-through button pass on the tooltips of labels beneath it. Registered labels are
 * checked in order against the pointer; the first with a non-empty tooltip whose area holds the
 * point wins, otherwise the button's own tooltip is used.
 */
#include "editor/PanelOverlayButton.h"

void PanelOverlayButton::revealTooltipOf(juce::Label& label)
{
    labels.add(&label);
}

juce::String PanelOverlayButton::tooltipAt(juce::Point<int> position)
{
    for (const auto& label : labels)
    {
        if (label == nullptr || label->getTooltip().isEmpty())
            continue;
        // A label's bounds are in its parent's coordinates, so they are mapped into the button's
        // before the test.
        const auto area = getLocalArea(label->getParentComponent(), label->getBounds());
        if (area.contains(position))
            return label->getTooltip();
    }
    return juce::TextButton::getTooltip();
}

juce::String PanelOverlayButton::getTooltip()
{
    return tooltipAt(getMouseXYRelative());
}
