/*
 * Finds early reflections in the first 115 ms after an IR's onset. detectEarlyTaps smooths the
 * trimmed head into an envelope and takes local maxima above a threshold. Maxima no further than
 * 2.8 ms apart are grouped into clusters. extractEarlyTap turns each cluster into one tap: an
 * envelope-weighted delay, a peak gain and, for blocks of two or more channels, pan and width from
 * the matching span of the block. The detector then keeps at most 12 taps by gain and, when any
 * gain clears the floor, rescales them so the strongest is 1.
 */
#include "analysis/EarlyTapDetection.h"

#include "analysis/SignalMeasures.h"
#include "analysis/StereoCorrelation.h"

#include <algorithm>
#include <cmath>

namespace tarnwhistle
{

namespace
{
constexpr size_t maximumTaps = 12;
constexpr float peakFloor = 1.0e-5f;
} // namespace

std::vector<EarlyTap> detectEarlyTaps(const juce::AudioBuffer<float>& block,
                                      const std::vector<float>& trimmed, int onset, int end,
                                      double sampleRate)
{
    std::vector<EarlyTap> taps;
    const int trimmedLength = static_cast<int>(trimmed.size());
    if (!(sampleRate > 1000.0) || trimmedLength < 8)
        return taps;

    // At least 12 samples and never more than the trimmed signal; at 48 kHz that is 5520 samples.
    const int headLength = std::min(std::max(12, roundToSamples(sampleRate * 0.115)), trimmedLength);
    if (headLength < 8)
        return taps;

    const auto* head = trimmed.data();
    // A smoothing window of about 0.6 ms, never under 4 samples.
    const auto envelope =
        movingAverageEnvelope(head, headLength, std::max(4, roundToSamples(sampleRate * 0.0006)));

    float envelopeMax = 0.0f, headPeak = 0.0f;
    for (int i = 0; i < headLength; ++i)
    {
        envelopeMax = std::max(envelopeMax, envelope[static_cast<size_t>(i)]);
        headPeak = std::max(headPeak, std::abs(head[i]));
    }
    if (envelopeMax <= peakFloor || headPeak <= peakFloor)
        return taps;

    // The direct sound peaks within the first 1.5 ms; the search starts after it.
    const int searchStart = std::max(1, roundToSamples(sampleRate * 0.0015));
    // A peak must reach a tenth of the envelope's maximum, and never less than 0.012 in absolute
    // level.
    const float threshold = std::max(0.1f * envelopeMax, 0.012f);
    const int gap = std::max(1, roundToSamples(sampleRate * 0.0028));
    const EarlyTapSearch search{block, head, envelope, searchStart, headLength,
                                onset, end,  headPeak, sampleRate};

    const auto env = [&envelope](int i) { return envelope[static_cast<size_t>(i)]; };
    int clusterFirst = -1, clusterLast = -1, clusterPeaks = 0;
    // Starting at index 1 or later keeps env(i - 1) in range, and stopping two before the end
    // keeps env(i + 1) in range. On a plateau of equal values, every sample counts as a peak.
    for (int i = searchStart; i <= headLength - 2; ++i)
    {
        if (env(i) < threshold || env(i) < env(i - 1) || env(i) < env(i + 1))
            continue;

        // A peak more than the gap past the cluster's last peak closes that cluster into a tap and
        // starts a new one.
        if (clusterFirst >= 0 && i - clusterLast > gap)
        {
            extractEarlyTap(search, clusterFirst, clusterLast, clusterPeaks, taps);
            clusterFirst = -1;
        }
        if (clusterFirst < 0)
        {
            clusterFirst = i;
            clusterPeaks = 0;
        }
        clusterLast = i;
        ++clusterPeaks;
    }
    // The last open cluster has no later peak to close it.
    if (clusterFirst >= 0)
        extractEarlyTap(search, clusterFirst, clusterLast, clusterPeaks, taps);

    const auto byDelay = [](const EarlyTap& a, const EarlyTap& b) { return a.delayMs < b.delayMs; };
    std::stable_sort(taps.begin(), taps.end(), byDelay);
    // Past 12 taps the weakest are dropped by gain and the rest are put back in delay order; the
    // stable sorts keep ties in detection order.
    if (taps.size() > maximumTaps)
    {
        std::stable_sort(taps.begin(), taps.end(),
                         [](const EarlyTap& a, const EarlyTap& b) { return a.gain > b.gain; });
        taps.resize(maximumTaps);
        std::stable_sort(taps.begin(), taps.end(), byDelay);
    }

    float maxGain = 0.0f;
    for (const auto& tap : taps)
        maxGain = std::max(maxGain, tap.gain);
    // When every gain is at or below the floor, gains stay as measured.
    if (maxGain > peakFloor)
        for (auto& tap : taps)
            tap.gain = std::clamp(tap.gain / maxGain, 0.0f, 1.0f);

    return taps;
}

void extractEarlyTap(const EarlyTapSearch& search, int firstPeak, int lastPeak, int peakCount,
                     std::vector<EarlyTap>& taps)
{
    const auto rate = search.sampleRate;
    // The span reaches about 0.8 ms past the cluster's outer peaks, clipped to the search region.
    const int reach = std::max(1, roundToSamples(rate * 0.0008));
    const int lo = std::max(search.searchStart, firstPeak - reach);
    const int hi = std::min(lastPeak + reach + 1, search.headLength);
    if (lo >= hi)
        return;

    double total = 0.0, weightedIndex = 0.0;
    float framePeak = 0.0f;
    for (int i = lo; i < hi; ++i)
    {
        const auto weight = static_cast<double>(std::max(search.envelope[static_cast<size_t>(i)], 0.0f));
        total += weight;
        weightedIndex += i * weight;
        framePeak = std::max(framePeak, std::abs(search.head[i]));
    }
    if (total <= 1.0e-8 || framePeak <= peakFloor)
        return;

    EarlyTap tap;
    // The delay is the envelope-weighted mean index in milliseconds; at 48 kHz, index 480 gives 10
    // ms.
    tap.delayMs = static_cast<float>(weightedIndex / total * 1000.0 / rate);
    tap.gain = std::clamp(framePeak / search.headPeak, 0.0f, 1.0f);

    // Head indices are shifted by the onset to address the block, and the span is cut at the IR's
    // end and at the block's length.
    const int spanStart = search.onset + lo;
    const int spanEnd = std::min({search.onset + hi, search.end, search.block.getNumSamples()});
    if (search.block.getNumChannels() >= 2 && spanStart < spanEnd)
    {
        const auto* left = search.block.getReadPointer(0);
        const auto* right = search.block.getReadPointer(1);
        double leftSquares = 0.0, rightSquares = 0.0;
        for (int i = spanStart; i < spanEnd; ++i)
        {
            leftSquares += static_cast<double>(left[i]) * left[i];
            rightSquares += static_cast<double>(right[i]) * right[i];
        }
        // Pan runs from -1 when all the energy is left to +1 when all of it is right.
        tap.pan = static_cast<float>(std::clamp(
            (rightSquares - leftSquares) / std::max(rightSquares + leftSquares, 1.0e-12), -1.0, 1.0));

        const auto stereo = measureStereoCorrelation(search.block, spanStart, spanEnd);
        const auto likeness = std::clamp((stereo.correlation + 0.2f) / 1.18f, 0.0f, 1.0f);
        const auto sideLevel = std::clamp((stereo.sideToMidDb + 18.0f) / 22.0f, 0.0f, 1.0f);
        tap.width = std::clamp((1.0f - likeness) * 0.45f + sideLevel * 0.55f, 0.0f, 1.0f);
    }

    // Longer spans, more peaks and wider taps read as more diffuse.
    const auto spanMs = (hi - lo) * 1000.0 / rate;
    // For example, a 2 ms span with two peaks and width 0 gives 0.2 + 0.16 + 0.12 = 0.48.
    tap.diffusion = static_cast<float>(
        std::clamp(0.1 * spanMs + (peakCount - 1) * 0.16 + 0.12 + 0.32 * tap.width, 0.0, 1.0));
    taps.push_back(tap);
}

} // namespace tarnwhistle
