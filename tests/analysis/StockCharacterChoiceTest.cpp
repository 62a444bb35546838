/*
 * Tests how the six stock characters are scored from normalised family weights, and which two are
 * chosen with what morph amount. As the expectations show, the morph amount is 0.12 + 0.7 ×
 * secondary score / (primary score + secondary score). The ambience, chamber and cathedral
 * families get a further 0.1. Equal scores keep the stock order, lowest index first.
 */
#include "analysis/StockCharacterChoice.h"
#include "voicing/FamilyVoicing.h"

#include <gtest/gtest.h>

namespace tarnwhistle
{
namespace
{

// Stock indices as the assertions below compare them.
constexpr int room = 0, hall = 1, plate = 2, ambience = 3, cathedral = 5;

// Builds a classification the way the chooser receives it, with its weights already normalised by
// normaliseFamilyWeights.
SpaceFamilyClassification classified(SpaceFamily family, FamilyWeights raw)
{
    SpaceFamilyClassification c;
    c.family = static_cast<int>(family);
    c.weights = raw;
    normaliseFamilyWeights(c.weights);
    return c;
}

TEST(StockCharacterChoice, APureRoomMorphsTowardAmbience)
{
    // A single nonzero weight scores room 1, ambience 0.22 and index 4 0.2. Ambience beats index
    // 4, so it becomes the secondary.
    const auto c = classified(SpaceFamily::room, {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f});

    const auto scores = scoreStockCharacters(c.weights);
    const std::array<float, 6> expected{1.0f, 0.0f, 0.0f, 0.22f, 0.2f, 0.0f};
    for (std::size_t i = 0; i < scores.size(); ++i)
        EXPECT_NEAR(scores[i], expected[i], 1.0e-6f) << "stock " << i;

    const auto choice = chooseStockCharacters(c);
    EXPECT_EQ(choice.primaryCharacterIndex, room);
    EXPECT_EQ(choice.secondaryCharacterIndex, ambience);
    // Worked example: 0.7 × 0.22 / (1 + 0.22) = 0.126, plus 0.12 gives 0.246. The room family gets
    // no bonus.
    EXPECT_NEAR(choice.morphAmount, 0.12f + 0.7f * 0.22f / 1.22f, 1.0e-6f);
    EXPECT_NEAR(choice.morphAmount, 0.246f, 1.0e-3f);
}

TEST(StockCharacterChoice, AnAmbienceResultLeansFurtherTowardRoom)
{
    const auto c = classified(SpaceFamily::ambience, {1.0f, 0.28f, 0.08f, 0.0f, 0.0f, 0.0f});

    const auto scores = scoreStockCharacters(c.weights);
    const std::array<float, 6> expected{0.481f, 0.012f, 0.049f, 0.781f, 0.174f, 0.006f};
    for (std::size_t i = 0; i < scores.size(); ++i)
        EXPECT_NEAR(scores[i], expected[i], 1.0e-3f) << "stock " << i;

    const auto choice = chooseStockCharacters(c);
    EXPECT_EQ(choice.primaryCharacterIndex, ambience);
    EXPECT_EQ(choice.secondaryCharacterIndex, room);
    // Worked example: 0.12 + 0.7 × 0.481 / (0.781 + 0.481) = 0.387, plus the 0.1 ambience bonus
    // gives 0.487.
    EXPECT_NEAR(choice.morphAmount, 0.487f, 1.0e-3f);
}

TEST(StockCharacterChoice, OnlyAmbienceChamberAndCathedralGetTheMorphBonus)
{
    // The same weights under every family: only the bonus differs.
    const FamilyWeights raw{0.0f, 0.08f, 0.18f, 0.52f, 1.0f, 0.0f};
    // The raw weights sum to 1.78, and normalisation divides by that sum; it cancels in the ratio.
    // Then 0.876 / (1.1636 + 0.876) = 0.4295, times 0.7 is 0.3007, and adding 0.12 gives 0.4207.
    const auto base = 0.12f + 0.7f * (0.876f / 1.78f) / ((1.1636f + 0.876f) / 1.78f);

    const std::pair<SpaceFamily, float> cases[] = {
        {SpaceFamily::ambience, 0.1f}, {SpaceFamily::room, 0.0f},      {SpaceFamily::chamber, 0.1f},
        {SpaceFamily::hall, 0.0f},     {SpaceFamily::cathedral, 0.1f}, {SpaceFamily::plate, 0.0f},
    };

    for (const auto& [family, bonus] : cases)
    {
        const auto choice = chooseStockCharacters(classified(family, raw));
        EXPECT_EQ(choice.primaryCharacterIndex, cathedral);
        EXPECT_EQ(choice.secondaryCharacterIndex, hall);
        EXPECT_NEAR(choice.morphAmount, base + bonus, 1.0e-5f) << static_cast<int>(family);
    }
}

TEST(StockCharacterChoice, EqualScoresKeepTheStockOrder)
{
    // All weights are zero, so all six scores tie. Stock order picks room then hall, and with a
    // zero secondary share the morph amount is the bare 0.12; the plate family has no bonus.
    SpaceFamilyClassification c;
    c.family = static_cast<int>(SpaceFamily::plate);
    c.weights = {};

    const auto choice = chooseStockCharacters(c);
    EXPECT_EQ(choice.primaryCharacterIndex, room);
    EXPECT_EQ(choice.secondaryCharacterIndex, hall);
    EXPECT_NEAR(choice.morphAmount, 0.12f, 1.0e-6f);

    // Plate and Hall tie at the top: Hall comes first in stock order.
    c.weights = {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f};
    const auto tied = chooseStockCharacters(c);
    EXPECT_EQ(tied.primaryCharacterIndex, hall);
    EXPECT_EQ(tied.secondaryCharacterIndex, plate);
    // Equal top scores give the secondary half the share: 0.12 + 0.7 × 0.5.
    EXPECT_NEAR(tied.morphAmount, 0.12f + 0.35f, 1.0e-6f);
}

} // namespace
} // namespace tarnwhistle
