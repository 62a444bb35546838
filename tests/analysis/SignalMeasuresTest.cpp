/*
 * Checks the signal measures on small hand-made arrays whose results can be worked out by hand: a
 * sum of squares over a half-open range, a centred moving average of absolute values, RMS levels
 * over hopping windows, and stereo correlation with its side-to-mid ratio in decibels. Each
 * measure is also given empty or degenerate input.
 */
#include "analysis/SignalMeasures.h"
#include "analysis/StereoCorrelation.h"

#include <gtest/gtest.h>

using namespace tarnwhistle;

TEST(SignalMeasures, sumOfSquaresCoversHalfOpenRangeAndIsZeroWhenEmpty)
{
    const std::vector<float> x{1.0f, -2.0f, 3.0f, 0.5f};
    // Only indices 1 and 2 are summed: 4 + 9 = 13. An equal or reversed range gives 0.
    EXPECT_DOUBLE_EQ(sumOfSquares(x.data(), 1, 3), 13.0);
    EXPECT_DOUBLE_EQ(sumOfSquares(x.data(), 2, 2), 0.0);
    EXPECT_DOUBLE_EQ(sumOfSquares(x.data(), 3, 1), 0.0);
}

TEST(SignalMeasures, movingAverageEnvelopeCentresTheWindowAndCutsItAtTheEdges)
{
    const std::vector<float> x{4.0f, -4.0f, 0.0f, 0.0f, 8.0f, 0.0f};

    // window 4: start = max(0, k - 2), end = min(start + 4, 6)
    const auto env = movingAverageEnvelope(x.data(), 6, 4);
    // These are averages of absolute values. k=0 averages indices 0..3: (4+4+0+0)/4 = 2. k=5 is
    // cut to indices 3..5: (0+8+0)/3.
    const std::vector<float> expected{2.0f, 2.0f, 2.0f, 3.0f, 2.0f, 8.0f / 3.0f};
    ASSERT_EQ(env.size(), expected.size());
    for (size_t i = 0; i < env.size(); ++i)
        EXPECT_NEAR(env[i], expected[i], 1.0e-6f) << "index " << i;

    const auto raw = movingAverageEnvelope(x.data(), 6, 1);
    EXPECT_EQ(raw, (std::vector<float>{4.0f, 4.0f, 0.0f, 0.0f, 8.0f, 0.0f}));
    EXPECT_TRUE(movingAverageEnvelope(x.data(), 0, 4).empty());
}

TEST(SignalMeasures, windowedRmsLevelsHopAlongTheSignal)
{
    const std::vector<float> x{1.0f, 1.0f, 3.0f, 3.0f, 0.0f};

    // starts 0 and 2 (start < 5 - 2 + 1 = 4)
    const auto levels = windowedRmsLevels(x.data(), 5, 2, 2);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_NEAR(levels[0], 1.0f, 1.0e-6f);
    EXPECT_NEAR(levels[1], 3.0f, 1.0e-6f);

    // A window longer than the signal still gives one level over what there is.
    const auto single = windowedRmsLevels(x.data(), 2, 10, 5);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_NEAR(single[0], 1.0f, 1.0e-6f);

    // Zero samples still give one level of 0, and a window of 0 with a hop of 0 gives one level
    // per sample.
    EXPECT_EQ(windowedRmsLevels(x.data(), 0, 2, 2), std::vector<float>{0.0f});
    EXPECT_EQ(windowedRmsLevels(x.data(), 3, 0, 0).size(), 3u);
}

TEST(StereoCorrelation, monoOrEmptyRangeReadsAsMonoAndStereoCasesAreMeasured)
{
    juce::AudioBuffer<float> mono(1, 8);
    mono.clear();
    mono.setSample(0, 2, 1.0f);
    const auto fromMono = measureStereoCorrelation(mono, 0, 8);
    EXPECT_FLOAT_EQ(fromMono.correlation, 1.0f);
    EXPECT_FLOAT_EQ(fromMono.sideToMidDb, -120.0f);

    juce::AudioBuffer<float> stereo(2, 8);
    for (int i = 0; i < 8; ++i)
    {
        stereo.setSample(0, i, i % 2 == 0 ? 0.5f : -0.25f);
        stereo.setSample(1, i, -stereo.getSample(0, i));
    }
    const auto empty = measureStereoCorrelation(stereo, 4, 4);
    EXPECT_FLOAT_EQ(empty.correlation, 1.0f);

    const auto antiPhase = measureStereoCorrelation(stereo, 0, 8);
    EXPECT_NEAR(antiPhase.correlation, -1.0f, 1.0e-6f);
    EXPECT_GT(antiPhase.sideToMidDb, 100.0f); // mid is empty: the ratio is side over the floor

    // Copying left over right makes side zero, so correlation is 1, the ratio sits at its -120 dB
    // floor and the width is 0.
    stereo.copyFrom(1, 0, stereo, 0, 0, 8);
    const auto identical = measureStereoCorrelation(stereo, 0, 8);
    EXPECT_NEAR(identical.correlation, 1.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ(identical.sideToMidDb, -120.0f);
    EXPECT_FLOAT_EQ(estimateStereoWidth(identical), 0.0f);
}
