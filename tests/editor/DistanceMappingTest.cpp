/*
 * Checks the conversion between metres and slider travel: the two directions invert each other,
 * out-of-range inputs are held to the ends, a range lying wholly on one side of the knee maps
 * linearly, and a range starting above zero keeps its knee.
 */
#include "editor/DistanceMapping.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnwhistle
{
namespace
{
using namespace DistanceMapping;

TEST(DistanceMapping, travelAndMetresAreInverse)
{
    // Steps of 0.25 m over 0 to 20 m cover both the near field and the far field.
    for (double metres = 0.0; metres <= 20.0; metres += 0.25)
        EXPECT_NEAR(proportionToValue(valueToProportion(metres, 0.0, 20.0), 0.0, 20.0), metres, 1.0e-9)
            << metres;
}

TEST(DistanceMapping, outOfRangeInputsAreHeldToTheEnds)
{
    EXPECT_DOUBLE_EQ(valueToProportion(-4.0, 0.0, 20.0), 0.0);
    EXPECT_DOUBLE_EQ(valueToProportion(40.0, 0.0, 20.0), 1.0);
    EXPECT_DOUBLE_EQ(proportionToValue(-0.5, 0.0, 20.0), 0.0);
    EXPECT_DOUBLE_EQ(proportionToValue(1.5, 0.0, 20.0), 20.0);
}

TEST(DistanceMapping, rangeStartingAboveTheKneeIsLinear)
{
    // The knee is held to the range's start, where the mapping has no near field.
    EXPECT_DOUBLE_EQ(valueToProportion(7.5, 5.0, 10.0), 0.5);
    EXPECT_DOUBLE_EQ(proportionToValue(0.5, 5.0, 10.0), 7.5);
    // Likewise a range ending below it.
    EXPECT_DOUBLE_EQ(valueToProportion(1.0, 0.0, 2.0), 0.5);
}

TEST(DistanceMapping, rangeNotStartingAtZeroKeepsItsKnee)
{
    EXPECT_NEAR(valueToProportion(3.5, 1.0, 20.0), kneeProportion, 1.0e-12);
    // 0.21 lies below the knee, where the value climbs by expm1 from the range's start at 1.0
    // toward the knee at 3.5, a span of 2.5 m.
    EXPECT_NEAR(proportionToValue(0.21, 1.0, 20.0), 1.0 + 2.5 * std::expm1(1.5) / std::expm1(3.0), 1.0e-12);
}
} // namespace
} // namespace tarnwhistle
