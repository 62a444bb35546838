/*
 * Turns parameter values into the texts the shape sliders show, each with its unit, and reads a
 * typed amount back as a fraction from 0 to 1.
 */
#include "look/ValueText.h"

namespace tarnwhistle
{

namespace
{
/** A signed amount shown as a word for each side and a magnitude in percent,
    with its own word for the neighbourhood of zero. */
juce::String formatBipolar(double value, const char* neutral, const char* positive, const char* negative)
{
    const auto magnitude = std::abs(value);
    // Values less than 0.01 from zero show the neutral word. For clarity, 0.004 gives "Neutral"
    // and -0.25 gives "Velvet 25%".
    if (magnitude < 0.01)
        return neutral;

    return juce::String(value > 0.0 ? positive : negative) +
           juce::String(juce::roundToInt(magnitude * 100.0)) + "%";
}
} // namespace

juce::String formatDistanceText(double metres)
{
    return juce::String(metres, 2) + " m";
}

juce::String formatPercentText(double amount)
{
    return juce::String(juce::roundToInt(amount * 100.0)) + "%";
}

juce::String formatClarityText(double clarity)
{
    return formatBipolar(clarity, "Neutral", "Open ", "Velvet ");
}

juce::String formatTransientText(double transient)
{
    return formatBipolar(transient, "Neutral", "Punch ", "Bloom ");
}

juce::String formatMidSideText(double balance)
{
    return formatBipolar(balance, "Centred", "Mid ", "Side ");
}

juce::String formatPredelayText(double milliseconds)
{
    return juce::String(milliseconds, 1) + " ms";
}

juce::String formatOutputText(double decibels)
{
    // Only positive values get an explicit plus sign: 2 gives "+2.0 dB" and -3.5 gives "-3.5 dB".
    return (decibels > 0.0 ? "+" : "") + juce::String(decibels, 1) + " dB";
}

double parsePercentText(const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto hadPercent = trimmed.containsChar('%');
    // Every character but digits, dot and minus is dropped before parsing, so "50 %" reads as 50.
    // Text with none of those characters reads as 0.
    auto value = trimmed.retainCharacters("0123456789.-").getDoubleValue();

    // A % sign, or a bare value beyond ±1, means percent: "50" and "50%" both become 0.5, while
    // "0.5" stays 0.5 and "1" stays 1.
    if (hadPercent || std::abs(value) > 1.0)
        value /= 100.0;

    // The result is clamped to 0..1: "150%" gives 1 and "-20" gives 0.
    return juce::jlimit(0.0, 1.0, value);
}

} // namespace tarnwhistle
