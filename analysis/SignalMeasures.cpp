/*
 * Shared low-level signal measures: an energy sum, a moving mean-absolute envelope, hopped RMS
 * levels and sample-count rounding. The envelope and the RMS levels both take the energy or
 * magnitude over windows that are cut at the signal's edges, so short signals still give values.
 */
#include "analysis/SignalMeasures.h"

#include <algorithm>
#include <cmath>

namespace tarnwhistle
{

double sumOfSquares(const float* samples, int first, int last) noexcept
{
    // Four partial sums keep the adds independent, so a long IR is not bound by
    // the latency of one chain of double additions.
    double sums[4]{};
    // A negative first is clamped to 0; last is used as given.
    int i = std::max(first, 0);
    for (; i + 4 <= last; i += 4)
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto x = static_cast<double>(samples[i + lane]);
            sums[lane] += x * x;
        }
    // Leftover samples past the last group of four go into the first lane.
    for (; i < last; ++i)
        sums[0] += static_cast<double>(samples[i]) * samples[i];
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

std::vector<float> movingAverageEnvelope(const float* samples, int length, int window)
{
    std::vector<float> envelope(static_cast<size_t>(std::max(length, 0)));
    if (length <= 0)
        return envelope;

    if (window <= 1)
    {
        for (int i = 0; i < length; ++i)
            envelope[static_cast<size_t>(i)] = std::abs(samples[i]);
        return envelope;
    }

    // Both window edges only move forward, so one running sum serves every output.
    const int half = window / 2;
    double running = 0.0;
    int start = 0, end = 0;
    for (int k = 0; k < length; ++k)
    {
        const int newStart = std::max(0, k - half);
        const int newEnd = std::min(newStart + window, length);
        for (; end < newEnd; ++end)
            running += std::abs(static_cast<double>(samples[end]));
        for (; start < newStart; ++start)
            running -= std::abs(static_cast<double>(samples[start]));

        // The `max(running, 0.0)` stops rounding in the running subtraction from giving a slightly
        // negative mean.
        const auto mean = std::max(running, 0.0) / std::max(1, end - start);
        envelope[static_cast<size_t>(k)] = static_cast<float>(mean);
    }
    return envelope;
}

std::vector<float> windowedRmsLevels(const float* samples, int length, int window, int hop)
{
    if (length <= 0)
        return {0.0f};

    window = std::max(window, 1);
    hop = std::max(hop, 1);
    // Windows start only where a whole window fits. A signal shorter than its window still gives
    // one level over all of it; for example, length 1000 with window 960 and hop 480 gives one
    // level.
    const int limit = std::max(length - window + 1, 1);

    std::vector<float> levels;
    levels.reserve(static_cast<size_t>(limit / hop + 1));
    for (int start = 0; start < limit; start += hop)
    {
        const int end = std::min(start + window, length);
        const auto meanSquare = sumOfSquares(samples, start, end) / std::max(1, end - start);
        levels.push_back(static_cast<float>(std::sqrt(meanSquare + 1.0e-12)));
    }
    return levels;
}

int roundToSamples(double value) noexcept
{
    if (!(value > 0.0))
        return 0;
    // A zero, negative or NaN value gives 0, and large values are capped at 2e9 so the cast stays
    // in int range.
    return static_cast<int>(std::min(std::floor(value + 0.5), 2.0e9));
}

} // namespace tarnwhistle
