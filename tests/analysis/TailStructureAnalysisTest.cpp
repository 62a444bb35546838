#include "analysis/TailStructureAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwhistle;

namespace
{
constexpr double rate = 48000.0;
constexpr int lateStart = 3840; // 80 ms

/** A smooth exponential decay (60 dB per decay time) of the given length. */
std::vector<float> exponential(int length, double decaySeconds)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::exp(-std::log(1000.0) * static_cast<double>(i) / rate / decaySeconds));
    return x;
}

juce::AudioBuffer<float> monoBlock(const std::vector<float>& x)
{
    juce::AudioBuffer<float> block(1, static_cast<int>(x.size()));
    block.copyFrom(0, 0, x.data(), static_cast<int>(x.size()));
    return block;
}

TailStructure analyse(const std::vector<float>& x, int k = lateStart, double sampleRate = rate)
{
    return analyseTailStructure(monoBlock(x), x, 0, static_cast<int>(x.size()), k, sampleRate);
}
} // namespace

TEST(TailStructureAnalysis, theTailStartsAt80MsUnlessFewerThan32SamplesFollow)
{
    struct Case
    {
        int length;
        int k;
        float lastPointMs; // the envelope's last point is the tail's last sample
    };
    const Case cases[]{
        {4800, lateStart, 959.0f / 48.0f},  // 100 ms: 960 samples from 80 ms
        {3888, lateStart, 47.0f / 48.0f},   // 81 ms: 48 samples still count
        {3864, lateStart, 3863.0f / 48.0f}, // 80.5 ms: 24 samples, so from 0
        {4800, -5, 4799.0f / 48.0f},        // a negative start counts as 0
    };
    for (const auto& c : cases)
    {
        const auto tail = analyse(exponential(c.length, 0.05), c.k);
        ASSERT_EQ(tail.envelope.size(), 6u) << c.length;
        EXPECT_FLOAT_EQ(tail.envelope.front().timeMs, 0.0f) << c.length;
        EXPECT_NEAR(tail.envelope.back().timeMs, c.lastPointMs, 1.0e-3f) << c.length;
    }
}

TEST(TailStructureAnalysis, envelopeFallsFromZeroAndStopsAtMinus72Db)
{
    const auto tail = analyse(exponential(48000, 0.5));
    ASSERT_EQ(tail.envelope.size(), 6u);
    EXPECT_FLOAT_EQ(tail.envelope[0].levelDb, 0.0f);
    EXPECT_FLOAT_EQ(tail.envelope[5].levelDb, -72.0f);
    // The remaining energy of an exponential decay falls by 60 dB per decay time.
    const float tailSamples = 48000.0f - lateStart - 1.0f;
    const float expected = -60.0f * std::round(0.34f * tailSamples) / 48000.0f / 0.5f;
    EXPECT_NEAR(tail.envelope[3].levelDb, expected, 0.05f);
    for (size_t i = 1; i < tail.envelope.size(); ++i)
        EXPECT_LT(tail.envelope[i].levelDb, tail.envelope[i - 1].levelDb);
    EXPECT_FLOAT_EQ(tail.stereoWidth, 0.0f) << "a mono block has no width";
}

TEST(TailStructureAnalysis, degenerateInputLeavesEverythingZero)
{
    std::vector<float> impulseOnly(4800, 0.0f);
    impulseOnly[0] = 1.0f; // nothing after the 80 ms point
    for (const auto& tail : {analyse(exponential(15, 0.5)),
                             analyse(exponential(4800, 0.5), lateStart, 1000.0), analyse(impulseOnly)})
    {
        EXPECT_TRUE(tail.envelope.empty());
        EXPECT_FLOAT_EQ(tail.lowRt, 0.0f);
        EXPECT_FLOAT_EQ(tail.midRt, 0.0f);
        EXPECT_FLOAT_EQ(tail.highRt, 0.0f);
        EXPECT_FLOAT_EQ(tail.stereoWidth, 0.0f);
        EXPECT_FLOAT_EQ(tail.modulationHint, 0.0f);
    }
}

TEST(TailStructureAnalysis, modulationHintReadsWobbleInTheDecay)
{
    // A steady decay changes level by the same step every hop: no wobble.
    EXPECT_FLOAT_EQ(analyse(exponential(96000, 1.0)).modulationHint, 0.0f);

    // The same decay gated on and off every 25 ms wobbles far past the scale.
    auto gated = exponential(96000, 1.0);
    for (size_t i = 0; i < gated.size(); ++i)
        if ((i / 1200) % 2 == 1)
            gated[i] *= 0.1f;
    EXPECT_FLOAT_EQ(analyse(gated).modulationHint, 1.0f);
}
