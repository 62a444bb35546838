/*
 * Builds the readable text of an analysis: a list of short notes from the measured features, the
 * early taps and the confidence, a one-line join of those notes, a label for the channel layout,
 * and the load message. Percentages all go through wholePercent and other values print with two
 * decimals, so notes and message round alike. The notes and the message are built separately; the
 * caller joins the notes itself.
 */
#include "analysis/AnalysisReport.h"

#include "records/WholePercent.h"

#include <algorithm>
#include <cmath>

namespace tarnwhistle
{

namespace
{
juce::String percent(float fraction)
{
    return juce::String(wholePercent(fraction));
}

juce::String twoDecimals(float value)
{
    return juce::String(value, 2);
}

// Placed between the fields of the load message, with a space on each side.
const juce::String separator = juce::String(" ") + juce::String(juce::CharPointer_UTF8("\xc2\xb7")) + " ";
} // namespace

juce::StringArray makeAnalysisNotes(const IrAnalysisFeatures& features, const std::vector<EarlyTap>& taps,
                                    float confidence)
{
    // With no taps the peak stays 0, and the mean is set to 0 below instead of dividing by zero.
    float tapPeak = 0.0f, tapSum = 0.0f;
    for (const auto& tap : taps)
    {
        tapPeak = std::max(tapPeak, tap.gain);
        tapSum += tap.gain;
    }
    const auto tapMean = taps.empty() ? 0.0f : tapSum / static_cast<float>(taps.size());

    juce::StringArray notes;
    notes.add("conf " + percent(confidence) + "%");
    notes.add("active " + twoDecimals(features.activeSeconds) + " s");
    notes.add("direct " + percent(features.directRatio) + "%");
    notes.add("early taps " + juce::String(static_cast<int>(taps.size())));
    notes.add("tap peak " + twoDecimals(tapPeak));
    notes.add("tap mean " + twoDecimals(tapMean));
    // Warnings follow the six fixed notes and appear only past their thresholds: peak at least
    // 0.995, onset under 1 ms, noise floor above -30 dB, unstable share above 0.22.
    if (features.peak >= 0.995f)
        notes.add("hot input");
    if (features.onsetMs < 1.0f)
        notes.add("zero-predelay");
    if (features.noiseFloorDb > -30.0f)
        notes.add("noisy-tail");
    if (features.unstableShare > 0.22f)
        notes.add("unstable-decay");
    return notes;
}

juce::String joinAnalysisNotes(const juce::StringArray& notes)
{
    return notes.joinIntoString("  |  ");
}

juce::String describeSourceLayout(bool isSplitSet, int channelCount)
{
    if (isSplitSet)
        return juce::String(channelCount) + "ch split";
    if (channelCount <= 1)
        return "mono";
    if (channelCount == 2)
        return "stereo";
    return juce::String(channelCount) + "ch interleaved";
}

juce::String makeAnalysisMessage(const juce::String& sourceName, const juce::String& familyName,
                                 const juce::String& layout, float confidence, float decaySeconds)
{
    return "Loaded " + sourceName + " as " + familyName + separator + layout + separator +
           percent(confidence) + "%" + separator + twoDecimals(decaySeconds) + " s";
}

} // namespace tarnwhistle
