/*
 * Tests the stock character list, the family voicing table and the blending built on them.
 * familyVoicingWeights turns a character index and features into weights over family rows, and
 * characterFromFamilyWeights mixes rows by them. blendCharacters interpolates two such characters
 * by morph and, given a valid profile, moves fields toward its targets by importedBlendWeight.
 * NaN, infinities, huge numbers and out-of-range indices are fed in to pin how they are absorbed.
 */
#include "voicing/CharacterBlending.h"
#include "voicing/FamilyVoicing.h"
#include "voicing/StockCharacters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace tarnwhistle;

namespace
{
constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
constexpr float pinf = std::numeric_limits<float>::infinity();

// The expected numbers below, the Hall weights above all, were worked from these exact values;
// changing one changes them.
const VoicingFeatures defaultFeatures{0.55f, 2.5f, 0.6f, 0.7f, 0.15f};

// Fixed order of the fourteen compared fields; a failure's field index counts in this order, and a
// field left out here is never compared.
std::array<float, 14> asArray(const CharacterVoicing& v)
{
    return {v.predelayMs, v.decaySeconds, v.spaceSize, v.distanceReferenceMeters,
            v.density,    v.diffusion,    v.damping,   v.width,
            v.earlyMix,   v.lateMix,      v.clarity,   v.transientFocus,
            v.modulation, v.tiltDb};
}

void expectVoicingNear(const CharacterVoicing& actual, const CharacterVoicing& expected,
                       float tolerance = 1.0e-5f)
{
    const auto a = asArray(actual);
    const auto e = asArray(expected);
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], e[i], tolerance) << "field " << i;
}

// Only valid and the family name are set; every other field keeps DnaProfile's default, which the
// importedBlendWeight test takes as zero.
DnaProfile profileOfFamily(const juce::String& family)
{
    DnaProfile p;
    p.valid = true;
    p.familyName = family;
    return p;
}
} // namespace

TEST(StockCharacters, namesInChoiceOrder)
{
    // Choice order is stockCharacter's index order; -4 and 9 are expected to give the first and
    // last entries.
    EXPECT_EQ(stockCharacterNames(),
              juce::StringArray({"Room", "Hall", "Plate", "Ambience", "Chamber", "Cathedral"}));
    EXPECT_STREQ(stockCharacter(-4).name, "Room");
    EXPECT_STREQ(stockCharacter(9).name, "Cathedral");
    EXPECT_FLOAT_EQ(stockCharacter(5).decayBaseSeconds, 8.8f);
    EXPECT_FLOAT_EQ(stockCharacter(3).patternWidthOffset, -0.1f);
}

TEST(StockCharacters, resolvesFreeTextToAStockName)
{
    // Expected to ignore case and outer spaces and to find a name inside other words; of two names
    // the earlier in choice order wins, though a parenthesised Room does not displace Plate, and
    // no name or blank text gives an empty string.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"hall + plate (copy)", "Hall"},
        {"Bathroom", "Room"},
        {"Chamber Hall", "Hall"},
        {"Ambience Room", "Room"},
        {" cathedral (2) ", "Cathedral"},
        {"PLATE", "Plate"},
        {"Plate (Room Mic)", "Plate"},
        {"ambient wash", "Ambience"},
        {"Studio", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveStockCharacterName(c.text), juce::String(c.expected)) << c.text;
}

// Rows are found by key or display name regardless of case or outer spaces; any unknown or empty
// name falls back to the room row.
TEST(FamilyVoicing, findsRowsByKeyOrDisplayNameAndFallsBackToRoom)
{
    EXPECT_STREQ(findFamilyVoicing(" HALL ").key, "hall");
    EXPECT_STREQ(findFamilyVoicing("Hall").key, "hall");
    EXPECT_STREQ(findFamilyVoicing("cathedral").key, "cathedral");
    EXPECT_STREQ(findFamilyVoicing("garage").key, "room");
    EXPECT_STREQ(findFamilyVoicing("").key, "room");
    EXPECT_FLOAT_EQ(findFamilyVoicing("hall").voicing.decaySeconds, 3.00044f);
}

TEST(FamilyVoicing, familyIndexReachesTheRowItsKeyNames)
{
    for (int family = 0; family < spaceFamilyCount; ++family)
    {
        const auto* key = familyKeyTable[static_cast<std::size_t>(family)];
        EXPECT_EQ(&familyVoicingForFamily(family), &findFamilyVoicing(key)) << key;
    }
    // Out-of-range indices are expected to land on these rows, -1 on ambience and 17 on plate.
    EXPECT_STREQ(familyVoicingForFamily(-1).key, "ambience");
    EXPECT_STREQ(familyVoicingForFamily(17).key, "plate");
}

// Index 1 is Hall in stock order; its largest weight is at slot 3, the slot that alone reproduces
// the hall row in the test below.
TEST(CharacterBlending, familyWeightsOfHallAtDefaults)
{
    // Worked by hand from the Hall row of the weight table.
    const auto w = familyVoicingWeights(1, defaultFeatures);
    const float expected[] = {0.0f, 0.0381379f, 0.2484974f, 0.4460715f, 0.1997596f, 0.0675336f};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(w[i], expected[i], 1.0e-5f) << i;
}

TEST(CharacterBlending, familyWeightsAreNonNegativeAndSumToOne)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> wild(-3.0f, 3.0f);
    const float odd[] = {qnan, pinf, -pinf, 0.0f, 1.0f, 1.0e30f, -1.0e30f};

    for (int trial = 0; trial < 3000; ++trial)
    {
        VoicingFeatures f{wild(random), wild(random) * 10.0f, wild(random), wild(random), wild(random)};
        // Every fifth trial forces an odd value into spaceSize, every seventh into width: trial 35
        // gets NaN (odd[0]) and 1e30 (odd[5]), with index 3.
        if (trial % 5 == 0)
            f.spaceSize = odd[static_cast<std::size_t>(trial / 5) % std::size(odd)];
        if (trial % 7 == 0)
            f.width = odd[static_cast<std::size_t>(trial / 7) % std::size(odd)];

        // Runs from -2 to 7, so indices below and above the six stock characters are covered too.
        const auto index = trial % 10 - 2;
        const auto w = familyVoicingWeights(index, f);
        float sum = 0.0f;
        for (auto x : w)
        {
            EXPECT_GE(x, 0.0f);
            sum += x;
        }
        EXPECT_NEAR(sum, 1.0f, 1.0e-5f) << "index " << index;
    }
}

TEST(CharacterBlending, characterFromWeightsSumsPositiveRows)
{
    const auto& room = findFamilyVoicing("room").voicing;
    const auto& plate = findFamilyVoicing("plate").voicing;

    // Weight 1 at slot 3 gives the hall row exactly; negative and NaN weights are expected to add
    // nothing, leaving an even mix of slots 1 and 5, room and plate.
    expectVoicingNear(characterFromFamilyWeights(FamilyWeights{0, 0, 0, 1, 0, 0}),
                      findFamilyVoicing("hall").voicing);
    expectVoicingNear(characterFromFamilyWeights(FamilyWeights{-5.0f, 0.5f, 0, 0, qnan, 0.5f}),
                      interpolateCharacter(room, plate, 0.5f));
}

TEST(CharacterBlending, interpolationMovesEveryField)
{
    const auto& a = findFamilyVoicing("ambience").voicing;
    const auto& b = findFamilyVoicing("cathedral").voicing;
    expectVoicingNear(interpolateCharacter(a, b, 0.0f), a);
    expectVoicingNear(interpolateCharacter(a, b, 1.0f), b);
    const auto quarter = interpolateCharacter(a, b, 0.25f);
    EXPECT_NEAR(quarter.decaySeconds, a.decaySeconds + (b.decaySeconds - a.decaySeconds) * 0.25f, 1.0e-6f);
    EXPECT_NEAR(quarter.tiltDb, a.tiltDb + (b.tiltDb - a.tiltDb) * 0.25f, 1.0e-6f);
}

TEST(CharacterBlending, importedBlendWeight)
{
    auto p = profileOfFamily("Hall");

    // Amounts of -0.5, 1e-4 and NaN are all expected to give exactly zero.
    EXPECT_EQ(importedBlendWeight(p, false, -0.5f), 0.0f);
    EXPECT_EQ(importedBlendWeight(p, false, 1.0e-4f), 0.0f);
    EXPECT_EQ(importedBlendWeight(p, false, qnan), 0.0f);

    // With confidence, late mix, size and density all 0 the weight is 0.3 x^0.82:
    // the floor of 0.28 is never reached by non-negative fields.
    EXPECT_NEAR(importedBlendWeight(p, false, 0.5f), 0.3f * std::pow(0.5f, 0.82f), 1.0e-6f);
    // An amount of 7 gives 0.3, the value at amount 1, so the amount is expected to be held to 1.
    EXPECT_NEAR(importedBlendWeight(p, false, 7.0f), 0.3f, 1.0e-6f);

    p.analysisConfidence = 0.5f;
    p.lateMix = 0.4f;
    p.spaceSize = 0.3f;
    p.density = 0.2f;
    // With these fields r = 0.3 + 0.11 + 0.072 + 0.036 + 0.02 = 0.538.
    const auto r = 0.3f + 0.22f * 0.5f + 0.18f * 0.4f + 0.12f * 0.3f + 0.1f * 0.2f;
    const auto x = std::pow(0.6f, 0.82f);
    EXPECT_NEAR(importedBlendWeight(p, false, 0.6f), x * r, 1.0e-6f);
    EXPECT_NEAR(importedBlendWeight(p, true, 0.6f), (0.96f + 0.28f * x) * x * r, 1.0e-6f);

    p.analysisConfidence = p.lateMix = p.spaceSize = p.density = 1.0f;
    // With every field at 1, r reaches 0.92; for the same character 1.24 × 0.92 = 1.1408 is
    // expected to come out as exactly 1.
    EXPECT_NEAR(importedBlendWeight(p, false, 1.0f), 0.92f, 1.0e-6f);
    EXPECT_EQ(importedBlendWeight(p, true, 1.0f), 1.0f);
}

TEST(CharacterBlending, sameCharacterWithoutProfileIgnoresMorph)
{
    // With no profile the morph amount changes nothing, and the result equals the character built
    // from its own family weights.
    const auto base = blendCharacters(4, 4, 0.0f, defaultFeatures, nullptr);
    expectVoicingNear(blendCharacters(4, 4, 0.9f, defaultFeatures, nullptr), base);
    expectVoicingNear(base, characterFromFamilyWeights(familyVoicingWeights(4, defaultFeatures)));
}

TEST(CharacterBlending, differentCharactersInterpolateByMorph)
{
    const auto hall = characterFromFamilyWeights(familyVoicingWeights(1, defaultFeatures));
    const auto plate = characterFromFamilyWeights(familyVoicingWeights(2, defaultFeatures));
    const DnaProfile* none = nullptr;

    expectVoicingNear(blendCharacters(1, 2, 0.3f, defaultFeatures, none),
                      interpolateCharacter(hall, plate, 0.3f));
    // A morph of 4 is expected to give plate exactly, so morph is held to 1; an invalid profile is
    // ignored even with a decay target set.
    expectVoicingNear(blendCharacters(1, 2, 4.0f, defaultFeatures, none), plate);

    auto invalid = profileOfFamily("Cathedral");
    invalid.valid = false;
    invalid.decaySeconds = 7.0f;
    expectVoicingNear(blendCharacters(1, 2, 0.3f, defaultFeatures, &invalid),
                      interpolateCharacter(hall, plate, 0.3f));
}

TEST(CharacterBlending, aFullWeightProfileReplacesTheVoicingWithItsTargets)
{
    // Same Character, amount 1 and r at its ceiling: the weight is 1, so the
    // result is exactly the target of every field.
    auto p = profileOfFamily("hall");
    p.analysisConfidence = p.lateMix = p.spaceSize = p.density = 1.0f;
    p.decaySeconds = 4.5f;
    p.clarity = -0.3f;
    p.transientFocus = -0.4f; // counts as absent: the Hall row's -0.257 clamped to 0
    p.spectralTilt = 0.25f;
    p.tailStructure.modulationHint = 0.6f;
    p.width = 1.7f; // held to 1

    // Character 2 is Plate in stock order, yet predelay, distance, diffusion and early mix are
    // expected to equal the hall row, the profile's family.
    const auto& row = findFamilyVoicing("hall").voicing;
    const auto v = blendCharacters(2, 2, 1.0f, defaultFeatures, &p);
    EXPECT_FLOAT_EQ(v.predelayMs, row.predelayMs);
    EXPECT_FLOAT_EQ(v.decaySeconds, 4.5f);
    EXPECT_FLOAT_EQ(v.spaceSize, 1.0f);
    EXPECT_FLOAT_EQ(v.distanceReferenceMeters, row.distanceReferenceMeters);
    EXPECT_FLOAT_EQ(v.diffusion, row.diffusion);
    EXPECT_FLOAT_EQ(v.width, 1.0f);
    EXPECT_FLOAT_EQ(v.earlyMix, row.earlyMix);
    EXPECT_FLOAT_EQ(v.lateMix, 1.0f);
    EXPECT_FLOAT_EQ(v.clarity, -0.3f);
    EXPECT_FLOAT_EQ(v.transientFocus, 0.0f);
    EXPECT_FLOAT_EQ(v.modulation, 0.6f);
    // A spectral tilt of 0.25 is expected as 2.5 dB.
    EXPECT_FLOAT_EQ(v.tiltDb, 2.5f);
}

TEST(CharacterBlending, partialWeightMovesTowardTheTarget)
{
    auto p = profileOfFamily("Plate");
    p.decaySeconds = 5.0f;
    const DnaProfile* none = nullptr;
    const auto before = blendCharacters(0, 3, 0.5f, defaultFeatures, none);
    const auto e = importedBlendWeight(p, false, 0.5f);
    const auto after = blendCharacters(0, 3, 0.5f, defaultFeatures, &p);
    EXPECT_NEAR(after.decaySeconds, before.decaySeconds + (5.0f - before.decaySeconds) * e, 1.0e-5f);
    // The profile's density stays at its default, so the expected target is the plate row's
    // density.
    const auto plateDensity = findFamilyVoicing("plate").voicing.density;
    EXPECT_NEAR(after.density, before.density + (plateDensity - before.density) * e, 1.0e-5f);
}

TEST(CharacterBlending, hostileProfileNumbersStayFinite)
{
    // Every profile field takes the value at once, tried against a different character (5 and 0)
    // and the same one (5 and 5).
    const float hostile[] = {qnan, pinf, -pinf, 1.0e30f, -1.0e30f};
    for (auto bad : hostile)
    {
        auto p = profileOfFamily("Cathedral");
        p.analysisConfidence = p.predelayMs = p.decaySeconds = p.spaceSize = p.distanceReferenceMeters = bad;
        p.density = p.diffusion = p.damping = p.width = p.earlyMix = p.lateMix = p.clarity = bad;
        p.transientFocus = p.spectralTilt = p.tailStructure.modulationHint = bad;

        for (const auto same : {false, true})
        {
            const auto v = blendCharacters(5, same ? 5 : 0, 1.0f, defaultFeatures, &p);
            for (auto x : asArray(v))
                EXPECT_TRUE(std::isfinite(x)) << bad;
            const auto w = importedBlendWeight(p, same, 1.0f);
            EXPECT_GE(w, 0.0f);
            EXPECT_LE(w, 1.0f);
        }
    }
}
