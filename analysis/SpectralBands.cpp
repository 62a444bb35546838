/*
 * Computes spectral shape measures from one Hann-windowed FFT of a signal's first stretch. That
 * stretch is up to 2.5 s, limited to 16384 points. The power in each bin feeds a centroid, shares
 * below 250 Hz, from 250 Hz up to 2 kHz and at 2 kHz and above, a flatness, and an 85% rolloff
 * frequency.
 */
#include "analysis/SpectralBands.h"

#include "analysis/SignalMeasures.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwhistle
{

namespace
{
constexpr int minimumSize = 32;
constexpr int maximumOrder = 14; // 16384 points
} // namespace

SpectralBands analyseSpectralBands(const float* samples, int length, double sampleRate)
{
    // Signals under 32 samples, and rates of 1 kHz or less, give a default-constructed result.
    if (length < minimumSize || !(sampleRate > 1000.0))
        return {};

    // At 48 kHz with 200000 samples, wanted is 120000, so the order caps at 14 and only the first
    // 16384 samples (about 0.34 s) are analysed. A 1000-sample signal gives a 1024-point FFT with
    // 24 zeros of padding.
    const int wanted = std::min(std::max(minimumSize, roundToSamples(sampleRate * 2.5)), length);
    int order = 5;
    while ((1 << order) < wanted && order < maximumOrder)
        ++order;
    const int size = 1 << order;
    const int count = std::min(size, wanted);

    // The buffer is twice the FFT size, as the frequency-only transform needs working space past
    // the input.
    std::vector<float> buffer(static_cast<size_t>(2 * size), 0.0f);
    const auto windowSpan = static_cast<double>(std::max(1, count - 1));
    for (int i = 0; i < count; ++i)
    {
        // The Hann window spans the samples actually copied, not the padded size.
        const auto hann = 0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * i / windowSpan);
        buffer[static_cast<size_t>(i)] = static_cast<float>(samples[i] * hann);
    }

    const juce::dsp::FFT fft(order);
    fft.performFrequencyOnlyForwardTransform(buffer.data(), true);

    const int bins = size / 2 + 1;
    const auto binWidth = sampleRate / size;
    double total = 0.0, centroidSum = 0.0, low = 0.0, mid = 0.0, high = 0.0, logSum = 0.0;
    for (int i = 0; i < bins; ++i)
    {
        // Magnitudes are floored so that log(power) stays finite in empty bins.
        const auto magnitude = std::max(static_cast<double>(buffer[static_cast<size_t>(i)]), 1.0e-12);
        const auto power = magnitude * magnitude;
        const auto frequency = i * binWidth;
        total += power;
        centroidSum += power * frequency;
        if (frequency < 250.0)
            low += power;
        else if (frequency < 2000.0)
            mid += power;
        else
            high += power;
        logSum += std::log(power);
    }

    const auto safeTotal = std::max(total, 1.0e-12);
    SpectralBands bands;
    // Flatness is the geometric mean of the bin powers over their arithmetic mean; it is near 1
    // for a flat spectrum and near 0 for a peaky one.
    bands.flatness = static_cast<float>(std::exp(logSum / bins) / (safeTotal / bins));
    bands.centroidHz = static_cast<float>(centroidSum / safeTotal);
    bands.lowShare = static_cast<float>(low / safeTotal);
    bands.midShare = static_cast<float>(mid / safeTotal);
    bands.highShare = static_cast<float>(high / safeTotal);

    bands.rolloffHz = 0.0f;
    double running = 0.0;
    for (int i = 0; i < bins; ++i)
    {
        const auto magnitude = std::max(static_cast<double>(buffer[static_cast<size_t>(i)]), 1.0e-12);
        running += magnitude * magnitude;
        // Rolloff is the first bin at which the running power reaches 85% of the total; it stays 0
        // if no bin does.
        if (running >= 0.85 * safeTotal)
        {
            bands.rolloffHz = static_cast<float>(i * binWidth);
            break;
        }
    }
    return bands;
}

} // namespace tarnwhistle
