/*
 * Feeds detectEarlyTaps hand-built 48 kHz impulse responses: a direct impulse at sample 0 plus
 * single-sample reflections or smooth bursts. Each is passed both as an audio block and as the
 * trimmed mono signal, along with the offset where the trimmed signal starts inside the block and
 * the end sample. The tests check that the direct sound alone gives no tap and degenerate or quiet
 * input gives none. They check that the strongest twelve taps are kept in delay order with the
 * loudest at gain 1, how pan, width and diffusion follow a tap's stereo content and spread, and
 * the exact sample limits of the search and clustering.
 */
#include "analysis/EarlyTapDetection.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwhistle;

namespace
{
constexpr double rate = 48000.0;

// Rounds milliseconds to the nearest sample: 20 ms is sample 960.
int at(double ms)
{
    return static_cast<int>(std::lround(ms * rate / 1000.0));
}

/** A 200 ms trimmed IR: a direct impulse at 0 and single-sample reflections. */
std::vector<float> reflections(const std::vector<std::pair<double, float>>& delayMsAndAmplitude)
{
    // 200 ms at 48 kHz is 9600 samples.
    std::vector<float> x(static_cast<size_t>(at(200.0)), 0.0f);
    x[0] = 1.0f;
    for (const auto& [ms, amplitude] : delayMsAndAmplitude)
        x[static_cast<size_t>(at(ms))] = amplitude;
    return x;
}

/** A smooth 200-sample burst centred on a sample, so its envelope has one peak. */
void addBurst(std::vector<float>& x, int centre, float amplitude)
{
    // The sin² shape rises from 0 to 1 at the centre and back down, covering centre-100 to
    // centre+99, so the centre must sit at least 100 samples inside x.
    for (int i = -100; i < 100; ++i)
    {
        const auto shape = std::sin(3.14159265358979 * (i + 100) / 200.0);
        x[static_cast<size_t>(centre + i)] += amplitude * static_cast<float>(shape * shape);
    }
}

juce::AudioBuffer<float> blockOf(const std::vector<float>& left, const std::vector<float>& right = {})
{
    // A single channel is used when no right signal is given, which makes the tap mono.
    juce::AudioBuffer<float> block(right.empty() ? 1 : 2, static_cast<int>(left.size()));
    block.copyFrom(0, 0, left.data(), static_cast<int>(left.size()));
    if (!right.empty())
        block.copyFrom(1, 0, right.data(), static_cast<int>(right.size()));
    return block;
}
} // namespace

TEST(EarlyTapDetection, theDirectSoundAloneIsNoTap)
{
    const auto trimmed = reflections({});
    EXPECT_TRUE(
        detectEarlyTaps(blockOf(trimmed), trimmed, 0, static_cast<int>(trimmed.size()), rate).empty());
}

TEST(EarlyTapDetection, degenerateInputGivesNoTaps)
{
    const auto trimmed = reflections({{10.0, 0.8f}});
    const auto block = blockOf(trimmed);
    const int end = static_cast<int>(trimmed.size());
    // A 1000 Hz rate yields nothing, and so does a 7-sample signal.
    EXPECT_TRUE(detectEarlyTaps(block, trimmed, 0, end, 1000.0).empty());
    const std::vector<float> tooShort(7, 1.0f);
    EXPECT_TRUE(detectEarlyTaps(blockOf(tooShort), tooShort, 0, 7, rate).empty());
    // Reflections below the absolute threshold (0.012 of the envelope, about 0.35
    // in amplitude for one sample) are not taps.
    const auto quiet = reflections({{10.0, 0.3f}});
    EXPECT_TRUE(detectEarlyTaps(blockOf(quiet), quiet, 0, end, rate).empty());
}

TEST(EarlyTapDetection, twentyReflectionsKeepTheTwelveStrongestInDelayOrder)
{
    // Delays 5, 10, ... 100 ms; amplitudes scrambled so that the strongest are not
    // simply the first or the last.
    std::vector<std::pair<double, float>> list;
    for (int i = 0; i < 20; ++i)
        list.push_back({5.0 * (i + 1), 0.4f + 0.025f * static_cast<float>((i * 7) % 20)});
    const auto trimmed = reflections(list);
    const auto taps = detectEarlyTaps(blockOf(trimmed), trimmed, 0, static_cast<int>(trimmed.size()), rate);

    // The expected taps are the twelve loudest, sorted back by delay: pairs compare their first
    // member first.
    auto strongest = list;
    std::sort(strongest.begin(), strongest.end(), [](auto& a, auto& b) { return a.second > b.second; });
    strongest.resize(12);
    std::sort(strongest.begin(), strongest.end());

    ASSERT_EQ(taps.size(), 12u);
    for (size_t i = 0; i < taps.size(); ++i)
    {
        EXPECT_NEAR(taps[i].delayMs, strongest[i].first, 0.03) << i;
        // Gains are divided by the loudest tap, so 0.875 maps to 1 and 0.4 to about 0.457.
        EXPECT_NEAR(taps[i].gain, strongest[i].second / 0.875f, 1.0e-5f) << i; // 0.875: the strongest
    }
    EXPECT_FLOAT_EQ(
        std::max_element(taps.begin(), taps.end(), [](auto& a, auto& b) { return a.gain < b.gain; })->gain,
        1.0f);
}

TEST(EarlyTapDetection, aMonoTapHasNoPanOrWidthAndItsSpanSetsTheDiffusion)
{
    std::vector<float> trimmed(static_cast<size_t>(at(200.0)), 0.0f);
    trimmed[0] = 1.0f;
    addBurst(trimmed, at(20.0), 0.9f);

    const auto taps = detectEarlyTaps(blockOf(trimmed), trimmed, 0, static_cast<int>(trimmed.size()), rate);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_NEAR(taps[0].delayMs, 20.0f, 0.02f);
    EXPECT_FLOAT_EQ(taps[0].gain, 1.0f);
    // With one channel there is no side signal, so pan and width both stay at 0.
    EXPECT_FLOAT_EQ(taps[0].pan, 0.0f);
    EXPECT_FLOAT_EQ(taps[0].width, 0.0f);
    // One peak; the cluster reaches 38 samples either side: 77 samples.
    EXPECT_NEAR(taps[0].diffusion, 0.1f * 77.0f / 48.0f + 0.12f, 1.0e-5f);
}

TEST(EarlyTapDetection, aReflectionFromTheRightPansRightAndReadsWide)
{
    // 480 samples is 10 ms at 48 kHz. Tap delays are measured from the trimmed start, not from the
    // block start.
    const int onset = 480; // the block holds 10 ms before the trimmed IR starts
    std::vector<float> left(static_cast<size_t>(onset + at(200.0)), 0.0f), right(left.size(), 0.0f);
    left[onset] = right[onset] = 1.0f;
    // Only the right channel carries the burst, so the tap should be fully right and wide.
    addBurst(right, onset + at(30.0), 0.9f);

    // The trimmed signal is the mid of both channels from the onset on, as the detector expects to
    // receive it.
    std::vector<float> trimmed(left.size() - onset);
    for (size_t i = 0; i < trimmed.size(); ++i)
        trimmed[i] = (left[i + onset] + right[i + onset]) * 0.5f;

    const auto taps =
        detectEarlyTaps(blockOf(left, right), trimmed, onset, static_cast<int>(left.size()), rate);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_NEAR(taps[0].delayMs, 30.0f, 0.02f);
    EXPECT_FLOAT_EQ(taps[0].pan, 1.0f);
    // Left silent: correlation 0 and side equal to mid (0 dB).
    const float width = (1.0f - 0.2f / 1.18f) * 0.45f + (18.0f / 22.0f) * 0.55f;
    EXPECT_NEAR(taps[0].width, width, 1.0e-5f);
    // Compared with the mono burst, the stereo width adds 0.32 times the width to the diffusion.
    EXPECT_NEAR(taps[0].diffusion, 0.1f * 77.0f / 48.0f + 0.12f + 0.32f * width, 1.0e-5f);
}

TEST(EarlyTapDetection, searchLimitsAt48kHz)
{
    // A single-sample reflection gives a flat envelope top 29 samples wide (the
    // window), every sample of which counts as a peak.
    struct Case
    {
        const char* what;
        std::vector<int> positions;
        size_t taps;
    };
    // A single-sample reflection gives a top 29 samples wide, 14 either side. 57 spans 43..71 and
    // misses the search start at 72, while 86 spans 72..100. Tops at 1000 and 1162 leave a
    // 134-sample gap (1014 to 1148) and merge, while 1163 leaves 135 and splits. The 5520-sample
    // head is 115 ms: 5500 reaches only 5514, but 5560 starts at 5546.
    const Case cases[]{
        {"top ends before sample 72, where the search starts", {57}, 0},
        {"top reaches past sample 72", {86}, 1},
        {"tops 134 samples apart share a cluster", {1000, 1162}, 1},
        {"tops 135 samples apart split", {1000, 1163}, 2},
        {"inside the 5520-sample head", {5500}, 1},
        {"past the head", {5560}, 0},
    };
    for (const auto& c : cases)
    {
        // Each case is 6000 samples with the direct impulse at 0 and reflections of 0.8, above the
        // quiet threshold.
        std::vector<float> trimmed(6000, 0.0f);
        trimmed[0] = 1.0f;
        for (const auto position : c.positions)
            trimmed[static_cast<size_t>(position)] = 0.8f;
        const auto taps = detectEarlyTaps(blockOf(trimmed), trimmed, 0, 6000, rate);
        EXPECT_EQ(taps.size(), c.taps) << c.what;
    }
}
