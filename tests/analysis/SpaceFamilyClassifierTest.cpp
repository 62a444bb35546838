/*
 * Tests classifySpaceFamily, which maps measured IR features to a family index, a weight for each
 * family and a confidence. Each case starts from plainRoom, changes a few fields and checks one
 * output. The tests cover which rule decides, how that rule spreads weight over neighbouring
 * families, and the base confidence per rule with its noise and instability penalties. Boundary
 * cases put a feature on a threshold and just past it, which pins whether each bound is inclusive.
 * A random sweep then requires confidence within 0.42 to 0.96, non-negative weights summing to
 * one, and the chosen family carrying the largest weight.
 */
#include "analysis/SpaceFamilyClassifier.h"
#include "voicing/FamilyVoicing.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <numeric>

namespace tarnwhistle
{
namespace
{

// Enum values as ints, so they compare with the int family field and index the weights arrays
// below, ambience at 0 through plate at 5.
constexpr int ambience = static_cast<int>(SpaceFamily::ambience);
constexpr int room = static_cast<int>(SpaceFamily::room);
constexpr int chamber = static_cast<int>(SpaceFamily::chamber);
constexpr int hall = static_cast<int>(SpaceFamily::hall);
constexpr int cathedral = static_cast<int>(SpaceFamily::cathedral);
constexpr int plate = static_cast<int>(SpaceFamily::plate);

/** A small, bright-enough, correlated room that no rule but the last one takes. */
IrAnalysisFeatures plainRoom()
{
    // Fields not set here, such as widthEstimate, noiseFloorDb and unstableShare, keep the
    // struct's defaults.
    IrAnalysisFeatures f;
    f.decaySeconds = 0.8f;
    f.activeSeconds = 1.0f;
    f.onsetMs = 5.0f;
    f.directRatio = 0.4f;
    f.stereoCorrelation = 0.96f;
    f.lowShare = 0.2f;
    f.midShare = 0.5f;
    f.highShare = 0.3f;
    return f;
}

/** Just long enough and diffuse enough for a cathedral: every bound at its limit. */
void makeCathedral(IrAnalysisFeatures& f)
{
    // Moving correlation, direct ratio or high share up by 0.01, or low share down by 0.01, turns
    // this into a hall below. Those four cathedral bounds are therefore inclusive.
    f.decaySeconds = 3.1f;
    f.directRatio = 0.16f;
    f.stereoCorrelation = 0.7f;
    f.lowShare = 0.12f;
    f.highShare = 0.34f;
}

// change edits a copy of plainRoom; family is the expected index.
struct RuleCase
{
    const char* what;
    std::function<void(IrAnalysisFeatures&)> change;
    int family;
};

TEST(SpaceFamilyClassifier, TheFirstRuleThatHoldsDecides)
{
    const RuleCase cases[] = {
        {"plain room", [](auto&) {}, room},
        {"cathedral at every bound", makeCathedral, cathedral},
        {"cathedral by active length",
         [](auto& f)
         {
             makeCathedral(f);
             f.decaySeconds = 1.0f;
             // Dropping decay to 1.0 removes the decay route, so active length 3.6 s alone must
             // qualify.
             f.activeSeconds = 3.6f;
         },
         cathedral},
        {"cathedral by predelay alone",
         [](auto& f)
         {
             makeCathedral(f);
             f.decaySeconds = 1.0f;
             // Onset 35 ms alone qualifies, while 34.9 ms falls back to room, so the predelay
             // bound is inclusive at 35.
             f.onsetMs = 35.0f;
         },
         cathedral},
        {"late but short is no cathedral",
         [](auto& f)
         {
             makeCathedral(f);
             f.decaySeconds = 1.0f;
             f.onsetMs = 34.9f;
         },
         room},
        {"correlated long decay is a hall",
         [](auto& f)
         {
             makeCathedral(f);
             f.stereoCorrelation = 0.71f;
         },
         hall},
        {"strong direct sound is a hall",
         [](auto& f)
         {
             makeCathedral(f);
             f.directRatio = 0.17f;
         },
         hall},
        {"thin lows are a hall",
         [](auto& f)
         {
             makeCathedral(f);
             f.lowShare = 0.11f;
         },
         hall},
        {"bright highs are a hall",
         [](auto& f)
         {
             makeCathedral(f);
             f.highShare = 0.35f;
         },
         hall},
        {"2.2 s decay and 2.0 s long is a hall, not a chamber",
         [](auto& f)
         {
             // A decay of 2.2 s gives a hall, while the same features at 2.19 s give a chamber.
             // The hall rule therefore runs before the chamber rule.
             f.decaySeconds = 2.2f;
             f.activeSeconds = 2.0f;
             f.midShare = 0.6f;
             f.stereoCorrelation = 0.9f;
         },
         hall},
        {"2.8 s long is a hall", [](auto& f) { f.activeSeconds = 2.8f; }, hall},
        {"just under a hall is a chamber",
         [](auto& f)
         {
             f.decaySeconds = 2.19f;
             f.activeSeconds = 2.0f;
             f.midShare = 0.6f;
             f.stereoCorrelation = 0.9f;
         },
         chamber},
        {"plate at its bounds",
         [](auto& f)
         {
             // These are the plate's inclusive bounds; a high share of 0.379 or a low share of
             // 0.141 falls back to room.
             f.highShare = 0.38f;
             f.lowShare = 0.14f;
         },
         plate},
        {"plate before ambience",
         [](auto& f)
         {
             f.highShare = 0.4f;
             f.lowShare = 0.1f;
             // These values also meet the ambience test, so the plate rule runs first.
             f.activeSeconds = 0.5f;
             f.directRatio = 0.1f;
         },
         plate},
        {"not quite bright enough for a plate",
         [](auto& f)
         {
             f.highShare = 0.379f;
             f.lowShare = 0.14f;
         },
         room},
        {"too much low end for a plate",
         [](auto& f)
         {
             f.highShare = 0.4f;
             f.lowShare = 0.141f;
         },
         room},
        {"short and indirect is ambience",
         [](auto& f)
         {
             // Ambience needs active length under 0.7 s and direct ratio under 0.3; both bounds
             // are exclusive.
             f.activeSeconds = 0.69f;
             f.directRatio = 0.29f;
         },
         ambience},
        {"0.7 s long is no ambience",
         [](auto& f)
         {
             f.activeSeconds = 0.7f;
             f.directRatio = 0.29f;
         },
         room},
        {"direct ambience is a room",
         [](auto& f)
         {
             f.activeSeconds = 0.5f;
             f.directRatio = 0.3f;
         },
         room},
        {"chamber at its short bound",
         [](auto& f)
         {
             // The chamber span is 0.75 to 2.2 s inclusive, with mid share at least 0.55 and
             // correlation under 0.95.
             f.activeSeconds = 0.75f;
             f.midShare = 0.55f;
             f.stereoCorrelation = 0.94f;
         },
         chamber},
        {"chamber at its long bound",
         [](auto& f)
         {
             f.activeSeconds = 2.2f;
             f.midShare = 0.55f;
             f.stereoCorrelation = 0.94f;
         },
         chamber},
        {"too short for a chamber",
         [](auto& f)
         {
             f.activeSeconds = 0.74f;
             f.midShare = 0.55f;
             f.stereoCorrelation = 0.94f;
         },
         room},
        {"mids not dominant enough for a chamber",
         [](auto& f)
         {
             f.activeSeconds = 1.5f;
             f.midShare = 0.54f;
             f.stereoCorrelation = 0.94f;
         },
         room},
        {"too correlated for a chamber",
         [](auto& f)
         {
             f.activeSeconds = 1.5f;
             f.midShare = 0.55f;
             f.stereoCorrelation = 0.95f;
         },
         room},
    };

    for (const auto& c : cases)
    {
        auto features = plainRoom();
        c.change(features);
        EXPECT_EQ(classifySpaceFamily(features).family, c.family) << c.what;
    }
}

// raw holds unnormalised weights, with the leading family at 1.0; each is divided by raw's sum to
// give the expected output. raw must not sum to zero.
void expectWeights(const FamilyWeights& actual, FamilyWeights raw)
{
    const auto sum = std::accumulate(raw.begin(), raw.end(), 0.0f);
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_NEAR(actual[i], raw[i] / sum, 1.0e-5f) << "family " << i;
}

TEST(SpaceFamilyClassifier, EachRuleSpreadsItsWeightsOverNeighbouringFamilies)
{
    auto cathedralFeatures = plainRoom();
    makeCathedral(cathedralFeatures);
    expectWeights(classifySpaceFamily(cathedralFeatures).weights, {0.0f, 0.08f, 0.18f, 0.52f, 1.0f, 0.0f});

    // Decay, length and predelay at the top of their spans make the size score 1.
    auto bigHall = plainRoom();
    bigHall.decaySeconds = 8.0f;
    bigHall.activeSeconds = 4.5f;
    bigHall.onsetMs = 60.0f;
    bigHall.directRatio = 0.5f;
    bigHall.widthEstimate = 1.0f;
    expectWeights(classifySpaceFamily(bigHall).weights, {0.0f, 0.06f, 0.22f, 1.0f, 0.58f, 0.0f});

    auto plateFeatures = plainRoom();
    plateFeatures.highShare = 0.5f;
    plateFeatures.lowShare = 0.05f;
    plateFeatures.widthEstimate = 0.5f;
    expectWeights(classifySpaceFamily(plateFeatures).weights, {0.0f, 0.0f, 0.1f, 0.04f, 0.0f, 1.0f});

    auto ambienceFeatures = plainRoom();
    ambienceFeatures.activeSeconds = 0.3f;
    ambienceFeatures.directRatio = 0.1f;
    expectWeights(classifySpaceFamily(ambienceFeatures).weights, {1.0f, 0.28f, 0.08f, 0.0f, 0.0f, 0.0f});

    // A size score of 0: decay, length and predelay at the bottom of their spans.
    auto smallRoom = plainRoom();
    smallRoom.decaySeconds = 0.3f;
    smallRoom.activeSeconds = 0.4f;
    smallRoom.onsetMs = 0.0f;
    smallRoom.directRatio = 0.5f;
    smallRoom.widthEstimate = 0.5f;
    expectWeights(classifySpaceFamily(smallRoom).weights, {0.08f, 1.0f, 0.09f, 0.0f, 0.0f, 0.0f});

    // A direct ratio of 1 and a width of 0 remove the ambience and chamber spill, leaving room
    // with all the weight.
    smallRoom.directRatio = 1.0f;
    smallRoom.widthEstimate = 0.0f;
    expectWeights(classifySpaceFamily(smallRoom).weights, {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f});

    auto chamberFeatures = plainRoom();
    chamberFeatures.decaySeconds = 0.35f;
    chamberFeatures.activeSeconds = 1.22f;
    chamberFeatures.onsetMs = 0.0f;
    chamberFeatures.midShare = 0.6f;
    // Active 1.22 s, mid 0.6 and correlation 0.5 meet the chamber rule. The cathedral weight below
    // is 0.04 times the size score, so it nearly vanishes.
    chamberFeatures.stereoCorrelation = 0.5f;
    // The size score is 0.22 x (1.22 - 0.4) / 4.1 = 0.044.
    expectWeights(classifySpaceFamily(chamberFeatures).weights,
                  {0.0f, 0.34f, 1.0f, 0.18f, 0.04f * 0.044f, 0.0f});
}

struct ConfidenceCase
{
    const char* what;
    std::function<void(IrAnalysisFeatures&)> change;
    float confidence;
};

TEST(SpaceFamilyClassifier, ConfidenceStartsPerRuleAndDropsForNoiseAndInstability)
{
    const auto chamberRoom = [](IrAnalysisFeatures& f)
    {
        // Active 1.5 s, mid 0.6 and correlation 0.9 meet the chamber rule from plainRoom's other
        // values.
        f.activeSeconds = 1.5f;
        f.midShare = 0.6f;
        f.stereoCorrelation = 0.9f;
    };

    // Base confidence per rule: cathedral 0.84, hall 0.80, plate 0.72, ambience 0.68, room 0.66,
    // chamber 0.62. A noise floor of -15 dB costs half of a 0.14 penalty.
    const ConfidenceCase cases[] = {
        {"room", [](auto&) {}, 0.66f},
        {"cathedral without penalty", makeCathedral, 0.84f},
        {"hall", [](auto& f) { f.decaySeconds = 2.5f; }, 0.80f},
        {"plate",
         [](auto& f)
         {
             f.highShare = 0.4f;
             f.lowShare = 0.1f;
         },
         0.72f},
        {"ambience",
         [](auto& f)
         {
             f.activeSeconds = 0.5f;
             f.directRatio = 0.1f;
         },
         0.68f},
        {"chamber", chamberRoom, 0.62f},
        {"noise floor at -24 dB costs nothing", [](auto& f) { f.noiseFloorDb = -24.0f; }, 0.66f},
        {"noise floor at -15 dB costs half", [](auto& f) { f.noiseFloorDb = -15.0f; }, 0.66f - 0.07f},
        {"unstable share 0.3 costs 0.064", [](auto& f) { f.unstableShare = 0.3f; }, 0.66f - 0.064f},
        {"a chamber with both full penalties is lifted to the floor",
         [chamberRoom](auto& f)
         {
             // The chamber's 0.62, less both full penalties, falls below 0.42 and is held at that
             // floor.
             chamberRoom(f);
             f.noiseFloorDb = -6.0f;
             f.unstableShare = 0.45f;
         },
         0.42f},
    };

    for (const auto& c : cases)
    {
        auto features = plainRoom();
        c.change(features);
        EXPECT_NEAR(classifySpaceFamily(features).confidence, c.confidence, 1.0e-5f) << c.what;
    }
}

TEST(SpaceFamilyClassifier, AnyMeasurementsGiveABoundedConfidenceAndWeightsSummingToOne)
{
    // The fixed seed makes all 2000 trials the same on every run, so a failing trial number can be
    // replayed.
    juce::Random random(42);
    const auto anyOf = [&random](float lo, float hi) { return lo + (hi - lo) * random.nextFloat(); };

    for (int trial = 0; trial < 2000; ++trial)
    {
        IrAnalysisFeatures f;
        f.decaySeconds = anyOf(0.0f, 20.0f);
        f.activeSeconds = anyOf(0.0f, 18.0f);
        f.onsetMs = anyOf(0.0f, 200.0f);
        f.directRatio = anyOf(0.0f, 1.0f);
        f.stereoCorrelation = anyOf(-1.0f, 1.0f);
        f.lowShare = anyOf(0.0f, 1.0f);
        f.midShare = anyOf(0.0f, 1.0f);
        f.highShare = anyOf(0.0f, 1.0f);
        f.widthEstimate = anyOf(0.0f, 1.0f);
        f.noiseFloorDb = anyOf(-240.0f, 0.0f);
        f.unstableShare = anyOf(0.0f, 1.0f);
        // Every hundredth trial sets a NaN noise floor, and the bounds below must still hold.
        if (trial % 100 == 0)
            f.noiseFloorDb = std::numeric_limits<float>::quiet_NaN();

        const auto c = classifySpaceFamily(f);
        ASSERT_GE(c.confidence, 0.42f) << trial;
        ASSERT_LE(c.confidence, 0.96f) << trial;
        ASSERT_GE(c.family, 0);
        ASSERT_LE(c.family, 5);
        ASSERT_NEAR(std::accumulate(c.weights.begin(), c.weights.end(), 0.0f), 1.0f, 1.0e-5f) << trial;
        for (const auto w : c.weights)
            ASSERT_GE(w, 0.0f) << trial;
        // Only equality with the maximum is required, so another family may tie with the chosen
        // one.
        ASSERT_EQ(c.weights[static_cast<std::size_t>(c.family)],
                  *std::max_element(c.weights.begin(), c.weights.end()))
            << trial;
    }
}

} // namespace
} // namespace tarnwhistle
