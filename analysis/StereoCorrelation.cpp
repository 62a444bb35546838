/*
 * Measures how alike the left and right channels of a sample range are, in one pass that sums
 * left, right, cross, mid and side energies, then turns that measure into a 0..1 width.
 * estimateStereoWidth reads only the struct that measureStereoCorrelation returns.
 */
#include "analysis/StereoCorrelation.h"

#include <algorithm>
#include <cmath>

namespace tarnwhistle
{

StereoCorrelation measureStereoCorrelation(const juce::AudioBuffer<float>& block, int first, int last)
{
    // The range is clipped to the buffer, so an out-of-range or empty request returns the mono
    // defaults instead of reading past the data.
    first = std::max(first, 0);
    last = std::min(last, block.getNumSamples());
    if (block.getNumChannels() < 2 || first >= last)
        return {};

    const auto* left = block.getReadPointer(0);
    const auto* right = block.getReadPointer(1);
    double leftSquares = 0.0, rightSquares = 0.0, cross = 0.0, midSquares = 0.0, sideSquares = 0.0;
    for (int i = first; i < last; ++i)
    {
        const auto l = static_cast<double>(left[i]);
        const auto r = static_cast<double>(right[i]);
        const auto mid = (l + r) * 0.5;
        const auto side = (l - r) * 0.5;
        leftSquares += l * l;
        rightSquares += r * r;
        cross += l * r;
        midSquares += mid * mid;
        sideSquares += side * side;
    }

    StereoCorrelation result;
    // The 1e-12 floor keeps a silent channel from dividing by zero; identical channels give cross
    // equal to each sum, so correlation 1.
    result.correlation = static_cast<float>(cross / std::sqrt(std::max(leftSquares * rightSquares, 1.0e-12)));
    // Identical channels leave side at zero, so the ratio hits its floor and reads -120 dB, the
    // same as the default.
    const auto ratio = sideSquares / std::max(midSquares + 1.0e-12, 1.0e-12);
    result.sideToMidDb = static_cast<float>(10.0 * std::log10(std::max(ratio, 1.0e-12)));
    return result;
}

float estimateStereoWidth(const StereoCorrelation& stereo) noexcept
{
    // Width is weighted 45% by how unlike the channels are and 55% by side level, each clamped to
    // 0..1 first.
    const auto likeness = std::clamp((stereo.correlation + 0.004212373f) / 0.2947111f, 0.0f, 1.0f);
    const auto sideLevel = std::clamp((stereo.sideToMidDb + 2.594064f) / 2.6305995f, 0.0f, 1.0f);
    return std::clamp((1.0f - likeness) * 0.45f + sideLevel * 0.55f, 0.0f, 1.0f);
}

} // namespace tarnwhistle
