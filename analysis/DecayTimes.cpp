/*
 * Estimates decay times from backward-integrated energy, and computes one-pole smoothing
 * coefficients. Both decay estimators walk the samples once, comparing the energy still to come
 * with linear thresholds. The sample gap between threshold crossings is then extrapolated to a 60
 * dB fall. sumOfSquares supplies the total energy that each threshold scales.
 */
#include "analysis/DecayTimes.h"

#include "analysis/SignalMeasures.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tarnwhistle
{

namespace
{
double energyFraction(double decibelsBelow) noexcept
{
    // Linear energy share of a level this many dB below the total: 5 dB gives about 0.316, 25 dB
    // about 0.00316.
    return std::pow(10.0, -decibelsBelow / 10.0);
}
} // namespace

// The energy left after sample i is the total minus what came before it; walking
// forward with that running difference finds every crossing in one pass without
// storing the curve. Comparing energies with the thresholds' linear values is the
// same test as comparing levels in dB, without a logarithm per sample.
float estimateDecaySeconds(const float* samples, int length, double sampleRate)
{
    // The negated comparison also rejects a NaN sample rate.
    if (length <= 0 || !(sampleRate > 1000.0))
        return 0.0f;

    const auto total = sumOfSquares(samples, 0, length);
    if (total <= 1.0e-12)
        return 0.0f;

    const auto at5 = total * energyFraction(5.0);
    const auto at25 = total * energyFraction(25.0);
    int index5 = -1, index25 = -1;
    double before = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const auto remaining = total - before;
        if (index5 < 0 && remaining <= at5)
            index5 = i;
        // The walk stops at the -25 dB crossing, so later samples are never read.
        if (remaining <= at25)
        {
            index25 = i;
            break;
        }
        const auto x = static_cast<double>(samples[i]);
        before += x * x;
    }

    if (index5 >= 0 && index25 >= 0 && index5 < index25)
        return static_cast<float>(std::clamp(3.0 * (index25 - index5) / sampleRate, 0.0, 18.0));
    return static_cast<float>(length / sampleRate);
}

float estimateReverbTime(const std::vector<float>& band, int start, double sampleRate)
{
    constexpr float fallback = 0.8f;
    const int length = static_cast<int>(band.size());
    start = std::max(start, 0);
    if (start >= length || !(sampleRate > 1000.0))
        return fallback;

    const auto* x = band.data();
    const auto total = sumOfSquares(x, start, length);
    if (total <= 1.0e-12)
        return fallback;

    constexpr std::array<double, 4> levels{5.0, 15.0, 25.0, 35.0};
    std::array<double, 4> thresholds{};
    std::array<int, 4> found{-1, -1, -1, -1};
    for (size_t l = 0; l < levels.size(); ++l)
        thresholds[l] = total * energyFraction(levels[l]);

    double before = 0.0;
    for (int j = 0; j < length - start && found[3] < 0; ++j)
    {
        const auto remaining = total - before;
        for (size_t l = 0; l < levels.size(); ++l)
            if (found[l] < 0 && remaining <= thresholds[l])
                found[l] = j;
        const auto value = static_cast<double>(x[start + j]);
        before += value * value;
    }

    const auto seconds = [sampleRate](int index) { return index / sampleRate; };
    double result = 0.0;
    // Preference order: the -5 to -25 dB span tripled, then the -5 to -15 dB span times six, then
    // the -35 dB crossing time scaled by 60/35, and last the band's whole length from start.
    if (found[0] >= 0 && found[2] >= 0 && found[2] > found[0])
        result = 3.0 * (seconds(found[2]) - seconds(found[0]));
    else if (found[0] >= 0 && found[1] >= 0 && found[1] > found[0])
        result = 6.0 * (seconds(found[1]) - seconds(found[0]));
    else if (found[3] >= 0)
        result = seconds(found[3]) * (60.0 / 35.0);
    else
        result = (length - start) / sampleRate;

    return static_cast<float>(std::clamp(result, 0.2, 9.5));
}

float onePoleCoefficient(float cutoffHz, double sampleRate)
{
    // At 48 kHz a 30 kHz cutoff is held at 21.6 kHz, and any cutoff under 5 Hz is raised to 5 Hz.
    const auto frequency = cutoffHz < 5.0f ? 5.0 : std::min(static_cast<double>(cutoffHz), 0.45 * sampleRate);
    return static_cast<float>(1.0 - std::exp(-juce::MathConstants<double>::twoPi * frequency / sampleRate));
}

} // namespace tarnwhistle
