#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

// Texts the shape sliders show for a value in the parameter's own units. Each
// carries its unit, so no slider adds a suffix of its own.
juce::String formatDistanceText(double metres);
juce::String formatPercentText(double amount);
juce::String formatClarityText(double clarity);
juce::String formatTransientText(double transient);
juce::String formatMidSideText(double balance);
juce::String formatPredelayText(double milliseconds);
juce::String formatOutputText(double decibels);

/** Reads a typed amount as 0..1: "50", "50%" and "0.5" all mean one half; a
    bare number above 1 counts as percent. Anything unreadable is 0. */
double parsePercentText(const juce::String& text);

} // namespace tarnwhistle
