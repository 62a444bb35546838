/*
 * Checks mapFeaturesToCharacter against values worked out by hand. lowFeatures and highFeatures
 * push every measurement to one end of its span. lowVoicing and highVoicing hold the outputs
 * expected at those ends. Each case lists only the fields that a family offset or a changed
 * measurement moves away from that baseline. Family indices outside the table must give the plain
 * mapping, and inputs that are not finite must still give finite outputs inside the floor and
 * ceiling.
 */
#include "analysis/CharacterMapping.h"
#include "voicing/FamilyVoicing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tarnwhistle
{
namespace
{

/** Every measurement at or below the bottom of its span. */
IrAnalysisFeatures lowFeatures()
{
    IrAnalysisFeatures f;
    f.earlyToLateDb = -20.0f;
    f.densityEstimate = 0.0f;
    f.diffusionEstimate = 0.0f;
    f.c50Db = -20.0f;
    // Full correlation with almost no side signal is the narrowest stereo the mapping can see.
    f.stereoCorrelation = 1.0f;
    f.sideToMidDb = -120.0f;
    f.noiseFloorDb = -120.0f;
    return f;
}

/** Every measurement at or above the top of its span. */
IrAnalysisFeatures highFeatures()
{
    IrAnalysisFeatures f;
    f.onsetMs = 200.0f;
    f.activeSeconds = 10.0f;
    f.directRatio = 1.0f;
    f.decaySeconds = 10.0f;
    f.earlyToLateDb = 20.0f;
    f.densityEstimate = 1.0f;
    f.diffusionEstimate = 1.0f;
    f.c50Db = 20.0f;
    f.centreTimeMs = 1000.0f;
    f.rolloffHz = 10000.0f;
    f.centroidHz = 5000.0f;
    f.lateCentroidHz = 5000.0f;
    f.flatness = 1.0f;
    f.lowShare = 1.0f;
    f.highShare = 1.0f;
    f.noiseFloorDb = 0.0f;
    f.unstableShare = 1.0f;
    // Anti-phase channels with side 10 dB above mid is the widest.
    f.stereoCorrelation = -1.0f;
    f.sideToMidDb = 10.0f;
    return f;
}

// Worked by hand from the mapping: with every input at the bottom, brightness and
// body are 0.14; at the top both are 0.86.
CharacterVoicing lowVoicing()
{
    // The values follow the field order of CharacterVoicing. Many low and high pairs mirror each
    // other around the middle of their span: diffusion is 0.262 against 0.738, damping 0.7528
    // against 0.2472, and clarity is ±0.5952.
    return {0.0f, 0.15f, 0.1f,    12.5f,    0.14f,   0.262f, 0.7528f,
            0.1f, 0.28f, 0.1796f, -0.5952f, -0.328f, 0.32f,  -2.32f};
}

CharacterVoicing highVoicing()
{
    return {90.0f, 7.5f,  0.9f,    7.5f,    0.86f,  0.738f, 0.2472f,
            1.0f,  0.72f, 0.8204f, 0.5952f, 0.328f, 0.54f,  6.32f};
}

// The fields with larger magnitudes (predelay, distance and tilt) get a looser tolerance of 1e-4.
void expectVoicing(const CharacterVoicing& a, const CharacterVoicing& e)
{
    EXPECT_NEAR(a.predelayMs, e.predelayMs, 1.0e-4f);
    EXPECT_NEAR(a.decaySeconds, e.decaySeconds, 1.0e-5f);
    EXPECT_NEAR(a.spaceSize, e.spaceSize, 1.0e-5f);
    EXPECT_NEAR(a.distanceReferenceMeters, e.distanceReferenceMeters, 1.0e-4f);
    EXPECT_NEAR(a.density, e.density, 1.0e-5f);
    EXPECT_NEAR(a.diffusion, e.diffusion, 1.0e-5f);
    EXPECT_NEAR(a.damping, e.damping, 1.0e-5f);
    EXPECT_NEAR(a.width, e.width, 1.0e-5f);
    EXPECT_NEAR(a.earlyMix, e.earlyMix, 1.0e-5f);
    EXPECT_NEAR(a.lateMix, e.lateMix, 1.0e-5f);
    EXPECT_NEAR(a.clarity, e.clarity, 1.0e-5f);
    EXPECT_NEAR(a.transientFocus, e.transientFocus, 1.0e-5f);
    EXPECT_NEAR(a.modulation, e.modulation, 1.0e-5f);
    EXPECT_NEAR(a.tiltDb, e.tiltDb, 1.0e-4f);
}

// expectedChange edits a copy of the baseline voicing, so a case names only the fields it expects
// to differ.
struct MappingCase
{
    const char* what;
    IrAnalysisFeatures features;
    int family;
    std::function<void(CharacterVoicing&)> expectedChange;
};

TEST(CharacterMapping, ScalesMeasurementsAndAddsTheFamilyOffsets)
{
    auto midStereo = lowFeatures();
    // These inputs are chosen so that the mapped width comes out at exactly 0.5. Modulation
    // follows the width, moving from 0.1 to 0.39.
    midStereo.stereoCorrelation = 0.5f * 0.2947111f - 0.004212373f;
    midStereo.sideToMidDb = 0.5f * 2.6305995f - 2.594064f;

    // A family of -1 and one past the table (6) must both leave the low voicing untouched.
    const MappingCase lowCases[] = {
        {"no family", lowFeatures(), -1, [](auto&) {}},
        {"family past the table", lowFeatures(), 6, [](auto&) {}},
        {"half-wide stereo", midStereo, -1,
         [](auto& v)
         {
             v.width = 0.5f;
             v.modulation = 0.39f;
         }},
        {"ambience takes the size below its measured floor", lowFeatures(),
         static_cast<int>(SpaceFamily::ambience),
         [](auto& v)
         {
             // The ambience offset takes the space size to 0.05, below the 0.1 that the lowest
             // measurements give on their own.
             v.spaceSize = 0.05f;
             v.earlyMix = 0.46f;
             v.lateMix = 0.05f;
             v.transientFocus = -0.248f;
         }},
        {"room", lowFeatures(), static_cast<int>(SpaceFamily::room),
         [](auto& v)
         {
             // The room shares the ambience size floor of 0.05, but moves damping, the mixes and
             // clarity instead of transient focus.
             v.spaceSize = 0.05f;
             v.damping = 0.8128f;
             v.earlyMix = 0.38f;
             v.lateMix = 0.1296f;
             v.clarity = -0.5752f;
         }},
        {"chamber", lowFeatures(), static_cast<int>(SpaceFamily::chamber),
         [](auto& v)
         {
             // The chamber adds 0.03 to the size and 0.05 to the width.
             v.spaceSize = 0.13f;
             v.width = 0.15f;
             v.earlyMix = 0.31f;
             v.clarity = -0.5652f;
         }},
        {"hall", lowFeatures(), static_cast<int>(SpaceFamily::hall),
         [](auto& v)
         {
             // The hall has the largest size offset of the low cases: 0.24 against a base of 0.1.
             v.spaceSize = 0.24f;
             v.diffusion = 0.312f;
             v.width = 0.18f;
             v.earlyMix = 0.22f;
             v.lateMix = 0.2996f;
         }},
        {"plate", lowFeatures(), static_cast<int>(SpaceFamily::plate),
         [](auto& v)
         {
             // The plate leaves size alone. It raises density from 0.14 to 0.26 and modulation
             // from 0.1 to 0.44.
             v.density = 0.26f;
             v.damping = 0.6528f;
             v.clarity = -0.4952f;
             v.transientFocus = -0.378f;
             v.modulation = 0.44f;
         }},
    };

    // SCOPED_TRACE attaches the case name to each failed field check.
    for (const auto& c : lowCases)
    {
        SCOPED_TRACE(c.what);
        auto expected = lowVoicing();
        c.expectedChange(expected);
        expectVoicing(mapFeaturesToCharacter(c.features, c.family), expected);
    }

    const MappingCase highCases[] = {
        {"no family", highFeatures(), -1, [](auto&) {}},
        {"cathedral is held to the wider limits", highFeatures(), static_cast<int>(SpaceFamily::cathedral),
         [](auto& v)
         {
             // Cathedral values pass the no-family top, reaching size 0.98 against 0.9 and late
             // mix 0.98 against 0.8204. This shows that its limits are wider.
             v.spaceSize = 0.98f;
             v.distanceReferenceMeters = 9.3f;
             v.diffusion = 0.808f;
             v.damping = 0.2072f;
             v.earlyMix = 0.62f;
             v.lateMix = 0.98f;
             v.clarity = 0.5152f;
             v.transientFocus = 0.228f;
             v.modulation = 0.59f;
         }},
    };

    for (const auto& c : highCases)
    {
        SCOPED_TRACE(c.what);
        auto expected = highVoicing();
        c.expectedChange(expected);
        expectVoicing(mapFeaturesToCharacter(c.features, c.family), expected);
    }
}

TEST(CharacterMapping, DecayAndPredelayFollowTheMeasurementsWithinTheirRanges)
{
    // The measured decay passes through unchanged, while predelay takes a per-family offset. The
    // 12.5 ms onset becomes 15.5 ms for cathedral (plus 3) and 10.5 ms for ambience (minus 2).
    auto f = lowFeatures();
    f.decaySeconds = 1.84f;
    f.onsetMs = 12.5f;

    const auto v = mapFeaturesToCharacter(f, static_cast<int>(SpaceFamily::cathedral));
    EXPECT_FLOAT_EQ(v.decaySeconds, 1.84f);
    EXPECT_FLOAT_EQ(v.predelayMs, 15.5f);

    const auto ambience = mapFeaturesToCharacter(f, static_cast<int>(SpaceFamily::ambience));
    EXPECT_FLOAT_EQ(ambience.predelayMs, 10.5f);
}

TEST(CharacterMapping, NonNumbersStayInsideEveryRange)
{
    // NaN and both infinities go into the fields that drive decay, predelay, clarity and width.
    IrAnalysisFeatures f;
    f.decaySeconds = std::numeric_limits<float>::quiet_NaN();
    f.onsetMs = std::numeric_limits<float>::infinity();
    f.c50Db = -std::numeric_limits<float>::infinity();
    f.stereoCorrelation = std::numeric_limits<float>::quiet_NaN();

    // Every family from 0 to 5 is run, since each applies its own offsets after the mapping.
    for (int family = 0; family < 6; ++family)
    {
        const auto v = mapFeaturesToCharacter(f, family);
        for (const auto value :
             {v.predelayMs, v.decaySeconds, v.spaceSize, v.distanceReferenceMeters, v.density, v.diffusion,
              v.damping, v.width, v.earlyMix, v.lateMix, v.clarity, v.transientFocus, v.modulation, v.tiltDb})
            EXPECT_TRUE(std::isfinite(value)) << family;
        // 0.15 s and 90 ms are the decay floor and predelay ceiling, the same values lowVoicing
        // and highVoicing hold.
        EXPECT_GE(v.decaySeconds, 0.15f);
        EXPECT_LE(v.predelayMs, 90.0f);
    }
}

} // namespace
} // namespace tarnwhistle
