/*
 * Tests the log-scale position helper and the normalisation that turns raw family weights into
 * shares summing to one.
 */
#include "voicing/FamilyWeights.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwhistle;

// Position is log(value) between the bounds mapped onto 0..1 and clamped: the geometric mean of
// 0.35 and 8 gives 0.5, and 1 within 0.25..8.5 gives ln 4 / ln 34, about 0.393.
TEST(FamilyWeights, logPositionBetweenBounds)
{
    EXPECT_EQ(logPosition(0.2f, 0.35f, 8.0f), 0.0f);
    EXPECT_EQ(logPosition(0.35f, 0.35f, 8.0f), 0.0f);
    EXPECT_FLOAT_EQ(logPosition(8.0f, 0.35f, 8.0f), 1.0f);
    EXPECT_FLOAT_EQ(logPosition(40.0f, 0.35f, 8.0f), 1.0f);
    EXPECT_NEAR(logPosition(std::sqrt(0.35f * 8.0f), 0.35f, 8.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR(logPosition(1.0f, 0.25f, 8.5f), std::log(4.0f) / std::log(34.0f), 1.0e-6f);
}

// Reversed or equal bounds give 0 whatever the value.
TEST(FamilyWeights, logPositionIsZeroWhenBoundsDoNotIncrease)
{
    EXPECT_EQ(logPosition(2.0f, 8.0f, 0.35f), 0.0f);
    EXPECT_EQ(logPosition(2.0f, 3.0f, 3.0f), 0.0f);
}

// Negative weights count as zero before dividing by the sum: -2, 1, 3 becomes 0, 0.25, 0.75.
TEST(FamilyWeights, normalisesToOne)
{
    FamilyWeights w{1.0f, 0.28f, 0.08f, 0.0f, 0.0f, 0.0f};
    normaliseFamilyWeights(w);
    EXPECT_NEAR(w[0], 1.0f / 1.36f, 1.0e-6f);
    EXPECT_NEAR(w[1], 0.28f / 1.36f, 1.0e-6f);
    EXPECT_NEAR(w[2], 0.08f / 1.36f, 1.0e-6f);

    FamilyWeights withNegative{-2.0f, 1.0f, 0.0f, 3.0f, 0.0f, 0.0f};
    normaliseFamilyWeights(withNegative);
    EXPECT_EQ(withNegative[0], 0.0f);
    EXPECT_NEAR(withNegative[1], 0.25f, 1.0e-6f);
    EXPECT_NEAR(withNegative[3], 0.75f, 1.0e-6f);
}

// When nothing positive remains, or only a tiny total such as 2e-6, all weight goes to slot 1.
TEST(FamilyWeights, nothingLeftMeansAllRoom)
{
    const FamilyWeights allRoom{0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (FamilyWeights w : {FamilyWeights{}, FamilyWeights{-1.0f, -0.5f, 0.0f, -3.0f, 0.0f, 0.0f},
                            FamilyWeights{1.0e-6f, 1.0e-6f, 0.0f, 0.0f, 0.0f, 0.0f}})
    {
        normaliseFamilyWeights(w);
        EXPECT_EQ(w, allRoom);
    }
}
