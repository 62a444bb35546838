#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwhistle
{

/** True when the label, as its look-and-feel lays it out in its bounds, shows
    its whole text: no line cut to an ellipsis and no words left out. */
bool labelShowsWholeText(const juce::Label& label);

/** A label whose layout cuts its text carries the whole text as its tooltip;
    one that shows it whole carries none. Call after the text or the bounds
    change. */
void updateCutTextTooltip(juce::Label& label);

} // namespace tarnwhistle
