/*
 * Unit tests for turning raw parameter values and two profile views, imported and embedded, into
 * EngineTargets. They also cover the helpers behind it: stock index rounding, early tap
 * generation, resampling, interpolation and blending, and tail envelope building, blending and
 * lookup. Further tests cover the clamping done when a profile becomes a view. Most tests rebuild
 * an expected value by hand or from the same helpers and compare. The last test runs ten thousand
 * random and hostile inputs through computeEngineTargets and checks that every target is finite
 * and within its range.
 */
#include "plugin/engine/ComputeEngineTargets.h"
#include "plugin/engine/EarlyPattern.h"
#include "plugin/engine/TailEnvelope.h"
#include "voicing/FamilyVoicing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace tarnwhistle;

namespace
{
// NaN and infinity serve as hostile input in the case tables, profiles and sweep below.
constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
constexpr float pinf = std::numeric_limits<float>::infinity();

// A default view, passed wherever a test wants no imported or embedded profile.
const EngineProfileView noProfile;

// A valid Cathedral profile with three taps, a six-point envelope falling from 0 to -70 dB over 5
// s, and band decays of 6, 4.5 and 2 s; the blend checks below rely on the 6 s low and 4.5 s mid
// values.
DnaProfile makeProfile()
{
    DnaProfile p;
    p.valid = true;
    p.familyName = "Cathedral";
    p.analysisConfidence = 0.8f;
    p.decaySeconds = 5.5f;
    p.spaceSize = 0.9f;
    p.density = 0.5f;
    p.lateMix = 0.7f;
    p.earlyTaps = {
        {8.0f, 1.0f, -0.3f, 0.4f, 0.3f}, {19.0f, 0.6f, 0.5f, 0.6f, 0.5f}, {42.0f, 0.3f, 0.1f, 0.8f, 0.7f}};
    p.tailStructure.envelope = {{0.0f, 0.0f},      {300.0f, -8.0f},   {800.0f, -20.0f},
                                {1700.0f, -35.0f}, {3100.0f, -50.0f}, {5000.0f, -70.0f}};
    p.tailStructure.lowRt = 6.0f;
    p.tailStructure.midRt = 4.5f;
    p.tailStructure.highRt = 2.0f;
    p.tailStructure.stereoWidth = 0.9f;
    p.tailStructure.modulationHint = 0.4f;
    return p;
}

// Only these fields are compared, so agreement says nothing about the other targets; both loops
// index b by a's sizes.
void expectSameTargets(const EngineTargets& a, const EngineTargets& b)
{
    EXPECT_FLOAT_EQ(a.decaySeconds, b.decaySeconds);
    EXPECT_FLOAT_EQ(a.lowRt, b.lowRt);
    EXPECT_FLOAT_EQ(a.midRt, b.midRt);
    EXPECT_FLOAT_EQ(a.earlyGain, b.earlyGain);
    EXPECT_FLOAT_EQ(a.networkSizeScale, b.networkSizeScale);
    for (std::size_t k = 0; k < a.earlyTaps.size(); ++k)
        EXPECT_FLOAT_EQ(a.earlyTaps[k].delayMs, b.earlyTaps[k].delayMs) << k;
    for (std::size_t k = 0; k < a.tailEnvelope.size(); ++k)
        EXPECT_FLOAT_EQ(a.tailEnvelope[k].levelDb, b.tailEnvelope[k].levelDb) << k;
}

// Each level must be at least 1 dB below the one before, with 1e-4 dB slack: -20 then -21 passes,
// -20 then -20.5 fails.
void expectLevelsFall(const TailEnvelopePoints& envelope)
{
    for (std::size_t k = 1; k < envelope.size(); ++k)
        EXPECT_LE(envelope[k].levelDb, envelope[k - 1].levelDb - 1.0f + 1.0e-4f) << k;
}
} // namespace

TEST(EngineTargets, choiceValuesRoundHalvesToEven)
{
    // The cases show halves going to the even neighbour (0.5 to 0, 1.5 to 2, 2.5 to 2), results
    // clamped to 0..5 (-3 to 0, 9 and infinity to 5), and NaN mapping to 0.
    const struct
    {
        float value;
        int expected;
    } cases[] = {{0.0f, 0},  {0.49f, 0}, {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4},
                 {4.51f, 5}, {-3.0f, 0}, {9.0f, 5}, {qnan, 0}, {pinf, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(stockIndexFromChoice(c.value), c.expected) << c.value;
}

// With no profile the morph target is replaced by the space character and characterMorph is 0,
// while morph still passes through as 0.8; a second target then changes none of the compared
// targets.
TEST(EngineTargets, withoutProfileTheMorphTargetHasNoEffect)
{
    EngineParameterValues raw;
    raw.spaceCharacter = 4.0f;
    raw.morphTargetCharacter = 0.0f;
    raw.morph = 0.8f;
    const auto t = computeEngineTargets(raw, noProfile, noProfile, 48000.0);
    EXPECT_EQ(t.characterIndex, 4);
    EXPECT_EQ(t.morphTargetIndex, 4);
    EXPECT_EQ(t.characterMorph, 0.0f);
    EXPECT_FLOAT_EQ(t.morph, 0.8f);

    raw.morphTargetCharacter = 2.0f;
    expectSameTargets(computeEngineTargets(raw, noProfile, noProfile, 48000.0), t);

    // The taps are the generated pattern of the Character's own voicing.
    const VoicingFeatures f{raw.spaceSize, raw.distance, raw.density, raw.width, raw.clarity};
    const auto V = blendCharacters(4, 4, 0.0f, f, static_cast<const ProfileBlendSource*>(nullptr));
    const auto pattern = generateEarlyPattern(4, V.spaceSize, V.width, V.diffusion);
    for (std::size_t k = 0; k < pattern.size(); ++k)
    {
        EXPECT_FLOAT_EQ(t.earlyTaps[k].delayMs, pattern[k].delayMs);
        EXPECT_FLOAT_EQ(t.earlyTaps[k].gain, pattern[k].gain);
    }
}

TEST(EngineTargets, embeddedProfileDrivesWhenTheImportedOneIsMuted)
{
    EngineParameterValues raw;
    raw.spaceCharacter = 1.0f;
    raw.morphTargetCharacter = 1.0f;
    raw.morph = 0.0f;

    // The imported profile differs (Room, 1 s low band), so any leak of it into the morph-0 result
    // would change the compared targets.
    auto other = makeProfile();
    other.familyName = "Room";
    other.tailStructure.lowRt = 1.0f;
    const auto imported = makeEngineProfileView(other);
    const auto embedded = makeEngineProfileView(makeProfile(), 0.6f);

    // At morph 0 the imported view is ignored: the result matches the one with no imported view at
    // all.
    const auto t = computeEngineTargets(raw, imported, embedded, 48000.0);
    expectSameTargets(t, computeEngineTargets(raw, noProfile, embedded, 48000.0));

    // The pull of the embedded profile is that of amount 0.6.
    const auto g = importedBlendWeight(embedded.blendSource, true, 0.6f);
    const VoicingFeatures f{raw.spaceSize, raw.distance, raw.density, raw.width, raw.clarity};
    const auto V = blendCharacters(1, 1, 0.6f, f, &embedded.blendSource);
    const auto dm = std::clamp(V.damping, 0.0f, 1.0f);
    // Expected low decay: the voicing's decay times a damping factor 1.08 + 0.34 x damping held to
    // 0.72..1.55, clamped to 0.15..12.5 s, then moved toward the profile's 6 s by weight g; with
    // damping 0.5 and decay 2.8 s that is 3.5 s, and g = 0.5 gives 4.75 s.
    const auto genLow =
        std::clamp(V.decaySeconds * std::clamp(1.08f + 0.34f * dm, 0.72f, 1.55f), 0.15f, 12.5f);
    EXPECT_GT(g, 0.3f);
    EXPECT_NEAR(t.lowRt, genLow + (6.0f - genLow) * g, 1.0e-4f);
    // midRt moves the same way from the voicing's own decay toward the profile's 4.5 s.
    EXPECT_NEAR(t.midRt, V.decaySeconds + (4.5f - V.decaySeconds) * g, 1.0e-4f);

    // Once morph moves, the imported profile takes over.
    raw.morph = 0.3f;
    // The expected value now uses the imported view's blend source and weight at morph 0.3.
    const auto withImported = computeEngineTargets(raw, imported, embedded, 48000.0);
    const auto gi = importedBlendWeight(imported.blendSource, true, 0.3f);
    const auto Vi = blendCharacters(1, 1, 0.3f, f, &imported.blendSource);
    EXPECT_NEAR(withImported.midRt, Vi.decaySeconds + (4.5f - Vi.decaySeconds) * gi, 1.0e-4f);

    // A blend at (nearly) nothing does not drive.
    const auto faint = makeEngineProfileView(makeProfile(), 1.0e-5f);
    raw.morph = 0.0f;
    expectSameTargets(computeEngineTargets(raw, noProfile, faint, 48000.0),
                      computeEngineTargets(raw, noProfile, noProfile, 48000.0));
}

// With a profile driving, a distinct target (5) is kept and characterMorph follows morph at 0.4; a
// target equal to the space character (0) drops characterMorph to 0.
TEST(EngineTargets, drivingProfileKeepsTheMorphTargetUnlessItIsTheSameCharacter)
{
    EngineParameterValues raw;
    raw.spaceCharacter = 0.0f;
    raw.morphTargetCharacter = 5.0f;
    raw.morph = 0.4f;
    const auto imported = makeEngineProfileView(makeProfile());

    auto t = computeEngineTargets(raw, imported, noProfile, 48000.0);
    EXPECT_EQ(t.morphTargetIndex, 5);
    EXPECT_FLOAT_EQ(t.characterMorph, 0.4f);

    raw.morphTargetCharacter = 0.0f;
    t = computeEngineTargets(raw, imported, noProfile, 48000.0);
    EXPECT_EQ(t.characterMorph, 0.0f);
}

TEST(EngineTargets, outputGainAndDryGain)
{
    // Output is in dB: -18 dB gives 10^(-0.9), about 0.126, 0 dB gives 1, and -100 dB comes out
    // exactly 0.
    EngineParameterValues raw;
    raw.output = -100.0f;
    EXPECT_EQ(computeEngineTargets(raw, noProfile, noProfile, 48000.0).outputGain, 0.0f);
    raw.output = -18.0f;
    EXPECT_NEAR(computeEngineTargets(raw, noProfile, noProfile, 48000.0).outputGain, std::pow(10.0f, -0.9f),
                1.0e-6f);
    raw.output = 0.0f;
    EXPECT_FLOAT_EQ(computeEngineTargets(raw, noProfile, noProfile, 48000.0).outputGain, 1.0f);

    // With distance and size at 0 the dry gain is 0.99; the wet-only latch with mix 0.999 silences
    // it, mix 0.998 keeps 0.99, and mix 1 without the latch also keeps 0.99.
    raw.distance = 0.0f;
    raw.spaceSize = 0.0f;
    raw.wetOnlyLatched = true;
    raw.mix = 0.999f;
    EXPECT_EQ(computeEngineTargets(raw, noProfile, noProfile, 48000.0).dryGain, 0.0f);
    raw.mix = 0.998f;
    EXPECT_FLOAT_EQ(computeEngineTargets(raw, noProfile, noProfile, 48000.0).dryGain, 0.99f);
    raw.mix = 1.0f;
    raw.wetOnlyLatched = false;
    EXPECT_FLOAT_EQ(computeEngineTargets(raw, noProfile, noProfile, 48000.0).dryGain, 0.99f);
}

TEST(EngineTargets, samplesFollowTheSampleRate)
{
    // At 96 kHz, 30 ms is 30 x 96 = 2880 samples; the distance delay follows the same 96 samples
    // per ms.
    EngineParameterValues raw;
    raw.predelayMs = 30.0f;
    const auto t = computeEngineTargets(raw, noProfile, noProfile, 96000.0);
    EXPECT_FLOAT_EQ(t.predelayMs, 30.0f);
    EXPECT_FLOAT_EQ(t.predelaySamples, 2880.0f);
    EXPECT_NEAR(t.distanceDelaySamples, t.distanceDelayMs * 96.0f, 1.0e-2f);
}

TEST(EarlyPattern, firstTapWorkedByHand)
{
    // Room at size 0: e = 0.84 + 0.27 x 0.48 / 1.05, jitter 0.06.
    const auto taps = generateEarlyPattern(0, 0.0f, 0.5f, 0.5f);
    // e evaluates to about 0.963, so the first tap lands near 3.81 ms.
    const auto e = 0.84f + 0.27f * 0.48f / 1.05f;
    EXPECT_NEAR(taps[0].delayMs, 0.82f * e * 0.96f * 5.0f * (1.0f + 0.006f * std::sin(1.37f)), 1.0e-4f);
    const auto f0 = 1.65f - 0.7f;
    // f0 is 0.95, so the gain power comes to about 0.888.
    const auto power = 1.3f - f0 * 0.52f / 1.2f;
    EXPECT_FLOAT_EQ(taps[0].gain, 1.0f); // 1.168 before the final clamp
    EXPECT_NEAR(taps[2].gain, std::pow(0.82f, power) * 0.5f * (0.86f + f0 * 0.36f / 1.2f) * 1.02f, 1.0e-5f);
    // The first tap pans left by about 0.049, the second right at 0.55 of that.
    EXPECT_NEAR(taps[0].pan, -(0.75f * 0.5f + 0.1f) * 0.52f * 0.2f, 1.0e-6f);
    EXPECT_GT(taps[1].pan, 0.0f);
    EXPECT_NEAR(taps[1].pan, (0.75f * 0.5f + 0.1f) * 0.52f * 0.2f * 0.55f, 1.0e-6f);
    // Every tap keeps at least 0.6 ms of delay and a gain within 0..1.
    for (const auto& tap : taps)
    {
        EXPECT_GE(tap.delayMs, 0.6f);
        EXPECT_GE(tap.gain, 0.0f);
        EXPECT_LE(tap.gain, 1.0f);
    }
}

TEST(EarlyPattern, threeTapsAtOneTimeResampleToRisingDelays)
{
    const std::vector<EarlyTap> taps{
        {3.0f, 0.5f, 0.0f, 0.2f, 0.1f}, {3.0f, 0.25f, 0.0f, 0.2f, 0.1f}, {3.0f, 0.5f, 0.0f, 0.2f, 0.1f}};
    // Three taps at one time spread into rising delays 0.6 ms apart, 3.0 to 8.4 ms over ten taps.
    const auto r = resampleEarlyTaps(taps);
    for (std::size_t k = 0; k < r.size(); ++k)
        EXPECT_NEAR(r[k].delayMs, 3.0f + 0.6f * static_cast<float>(k), 1.0e-4f) << k;
    EXPECT_FLOAT_EQ(r[0].gain, 1.0f); // normalised to the loudest
    EXPECT_NEAR(r[9].gain, 1.0f, 1.0e-6f);
    // Tap 4 sits 4/9 x 2 = 0.889 of the way along the three inputs, between the 0.5 and 0.25 taps,
    // giving 0.278, then 0.556 after dividing by the loudest 0.5.
    EXPECT_NEAR(r[4].gain, (0.5f - 0.25f * (4.0f / 9.0f * 2.0f - 0.0f)) / 0.5f, 1.0e-5f);
}

TEST(EarlyPattern, interpolationAndEmptyLists)
{
    const std::vector<EarlyTap> two{{10.0f, 1.0f, -1.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 1.0f, 1.0f, 1.0f}};
    // Position 0.25 on two taps lands a quarter of the way: 10 + 0.25 x 10 = 12.5 ms and pan -1 +
    // 0.25 x 2 = -0.5; position 7 holds at the last tap, a single tap is returned for any
    // position, and an empty list gives zero delay.
    const auto mid = interpolateEarlyTap(two, 0.25f);
    EXPECT_FLOAT_EQ(mid.delayMs, 12.5f);
    EXPECT_FLOAT_EQ(mid.pan, -0.5f);
    EXPECT_FLOAT_EQ(interpolateEarlyTap(two, 7.0f).delayMs, 20.0f);
    EXPECT_FLOAT_EQ(interpolateEarlyTap(std::vector<EarlyTap>{two[1]}, 0.5f).delayMs, 20.0f);
    EXPECT_EQ(interpolateEarlyTap(std::vector<EarlyTap>{}, 0.5f).delayMs, 0.0f);

    // An empty list resamples to taps whose delays are all zero.
    for (const auto& tap : resampleEarlyTaps(std::vector<EarlyTap>{}))
        EXPECT_EQ(tap.delayMs, 0.0f);

    const auto pattern = generateEarlyPattern(1, 0.5f, 0.5f, 0.5f);
    // The pattern comes back unchanged when the profile list is empty or the weight is as small as
    // 1e-4.
    const auto same = blendEarlyTaps(pattern, std::vector<EarlyTap>{}, 1.0f);
    const auto faint = blendEarlyTaps(pattern, two, 1.0e-4f);
    for (std::size_t k = 0; k < pattern.size(); ++k)
    {
        EXPECT_EQ(same[k].delayMs, pattern[k].delayMs);
        EXPECT_EQ(faint[k].gain, pattern[k].gain);
    }

    // Full weight gives the resampled list.
    const auto full = blendEarlyTaps(pattern, two, 1.0f);
    const auto resampled = resampleEarlyTaps(two);
    for (std::size_t k = 0; k < pattern.size(); ++k)
        EXPECT_FLOAT_EQ(full[k].delayMs, resampled[k].delayMs);
}

TEST(TailEnvelope, buildReadsTheEnvelopeAtFixedFractions)
{
    const std::vector<EnvelopePoint> envelope{{0.0f, 0.0f}, {1000.0f, -30.0f}, {2000.0f, -40.0f}};
    // Points are read at fractions 0, 0.06, 0.16, 0.34, 0.62 and 1 of the 2000 ms length; at 120
    // ms the first segment gives -30 x 0.12 = -3.6 dB, and at 1240 ms the second gives -30 - 10 x
    // 0.24 = -32.4 dB.
    const auto built = buildTailEnvelope(envelope, 2000.0f);
    const float times[] = {0.0f, 120.0f, 320.0f, 680.0f, 1240.0f, 2000.0f};
    const float levels[] = {0.0f, -3.6f, -9.6f, -20.4f, -32.4f, -40.0f};
    for (std::size_t k = 0; k < built.size(); ++k)
    {
        EXPECT_NEAR(built[k].timeMs, times[k], 1.0e-3f) << k;
        EXPECT_NEAR(built[k].levelDb, levels[k], 1.0e-4f) << k;
    }

    // An empty envelope with zero length still gives six points ending at 1 ms and falling from
    // -60 to -65 dB.
    const auto empty = buildTailEnvelope(std::vector<EnvelopePoint>{}, 0.0f);
    EXPECT_FLOAT_EQ(empty[5].timeMs, 1.0f);
    EXPECT_FLOAT_EQ(empty[0].levelDb, -60.0f);
    EXPECT_FLOAT_EQ(empty[5].levelDb, -65.0f);
    expectLevelsFall(empty);

    // A single point holds -10 dB, but each later point is pushed at least 1 dB lower, so the
    // fourth is -13 dB.
    const auto flat = buildTailEnvelope(std::vector<EnvelopePoint>{{500.0f, -10.0f}}, 1000.0f);
    EXPECT_FLOAT_EQ(flat[0].levelDb, -10.0f);
    EXPECT_FLOAT_EQ(flat[3].levelDb, -13.0f);
}

TEST(TailEnvelope, blendMovesTimesAndLevels)
{
    const TailEnvelopePoints generated{{{0.0f, 0.0f},
                                        {60.0f, -6.0f},
                                        {160.0f, -14.0f},
                                        {340.0f, -26.0f},
                                        {620.0f, -40.0f},
                                        {1000.0f, -60.0f}}};
    const std::vector<EnvelopePoint> envelope{{0.0f, 0.0f}, {3000.0f, -30.0f}};

    // Weight 0 leaves the generated times untouched.
    const auto unchanged = blendTailEnvelope(generated, envelope, 0.0f);
    EXPECT_EQ(unchanged[4].timeMs, 620.0f);

    const auto half = blendTailEnvelope(generated, envelope, 0.5f);
    // Length 2000 ms: the envelope read at 0.34 x 2000 = 680 ms is -6.8 dB.
    EXPECT_NEAR(half[3].timeMs, (340.0f + 680.0f) * 0.5f, 1.0e-3f);
    EXPECT_NEAR(half[3].levelDb, (-26.0f - 6.8f) * 0.5f, 1.0e-4f);
    // Half way from the generated 1000 ms to the 2000 ms length.
    EXPECT_NEAR(half[5].timeMs, 1500.0f, 1.0e-3f);
    expectLevelsFall(half);
    // Blended times rise by at least 1 ms a step.
    for (std::size_t k = 1; k < half.size(); ++k)
        EXPECT_GE(half[k].timeMs, half[k - 1].timeMs + 1.0f);

    // Before the first and after the last point the level holds the end values; 110 ms lies midway
    // between 60 and 160 ms, so -6 and -14 dB average to -10 dB.
    EXPECT_FLOAT_EQ(tailEnvelopeLevelAt(generated, -5.0f), 0.0f);
    EXPECT_FLOAT_EQ(tailEnvelopeLevelAt(generated, 2000.0f), -60.0f);
    EXPECT_NEAR(tailEnvelopeLevelAt(generated, 110.0f), -10.0f, 1.0e-5f);
}

TEST(EngineProfileView, profileNumbersAreMadeSafe)
{
    auto p = makeProfile();
    // Every kind of bad number: NaN and infinite tap fields, a 1e30 ms tap, 1000 envelope points
    // of NaN time and infinite level except a huge last one, a 1e9 s low band, and negative width.
    p.earlyTaps = {{qnan, pinf, -pinf, qnan, 5.0f}, {1.0e30f, 0.5f, 0.3f, 0.2f, 0.1f}};
    p.tailStructure.envelope.assign(1000, EnvelopePoint{qnan, pinf});
    p.tailStructure.envelope.back() = {1.0e9f, -1.0e9f};
    p.tailStructure.lowRt = 1.0e9f;
    p.tailStructure.highRt = pinf;
    p.tailStructure.midRt = qnan;
    p.tailStructure.stereoWidth = -3.0f;

    // A NaN blend becomes 0, and the view stays valid.
    const auto view = makeEngineProfileView(p, qnan);
    EXPECT_TRUE(view.valid);
    EXPECT_EQ(view.blend, 0.0f);
    // The envelope is cut to ProfileLimits::maxEnvelopePoints, its first level is 0 dB and point
    // 63 sits at the time and level limits.
    EXPECT_EQ(view.envelopeCount, ProfileLimits::maxEnvelopePoints);
    EXPECT_FLOAT_EQ(view.envelope[0].levelDb, 0.0f);
    EXPECT_FLOAT_EQ(view.envelope[63].timeMs, ProfileLimits::maxEnvelopeTimeMs);
    EXPECT_FLOAT_EQ(view.envelope[63].levelDb, ProfileLimits::minEnvelopeLevelDb);
    // An over-range band decay is clamped to the maximum, while NaN, infinite and negative values
    // become 0.
    EXPECT_FLOAT_EQ(view.lowRt, ProfileLimits::maxBandDecaySeconds);
    EXPECT_EQ(view.midRt, 0.0f);
    EXPECT_EQ(view.highRt, 0.0f); // not finite counts as absent
    EXPECT_EQ(view.stereoWidth, 0.0f);
    for (const auto& tap : view.resampledEarlyTaps)
    {
        EXPECT_TRUE(std::isfinite(tap.delayMs));
        // The test allows resampled delays up to 6 ms past maxTapDelayMs.
        EXPECT_LE(tap.delayMs, ProfileLimits::maxTapDelayMs + 6.0f);
        EXPECT_GE(tap.gain, 0.0f);
        EXPECT_LE(tap.gain, 1.0f);
    }

    // A default-constructed DnaProfile gives an invalid view.
    EXPECT_FALSE(makeEngineProfileView(DnaProfile{}).valid);

    // A profile in range is taken as it is.
    const auto plain = makeEngineProfileView(makeProfile(), 0.4f);
    EXPECT_FLOAT_EQ(plain.blend, 0.4f);
    EXPECT_EQ(plain.envelopeCount, 6);
    EXPECT_FLOAT_EQ(plain.envelope[5].levelDb, -70.0f);
    const auto resampled = resampleEarlyTaps(makeProfile().earlyTaps);
    for (std::size_t k = 0; k < resampled.size(); ++k)
        EXPECT_EQ(plain.resampledEarlyTaps[k].delayMs, resampled[k].delayMs);
}

TEST(EngineTargets, randomSweepStaysFiniteAndInRange)
{
    // A fixed seed makes every trial repeat exactly.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto in = [&](float lo, float hi) { return lo + (hi - lo) * unit(random); };
    const float hostileValues[] = {qnan, pinf, -pinf, 1.0e30f, -1.0e30f, 0.0f, -1.0f, 1.0e6f};
    // Picks one of the eight hostile values at random.
    const auto hostile = [&]() { return hostileValues[random() % std::size(hostileValues)]; };
    const char* families[] = {"Hall", "room", "garage", "", " PLATE ", "Cathedral", "ambience", "Chamber"};
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};

    // About four in five profiles are flagged valid; with bad set, each field has an even chance
    // of being hostile instead of in range.
    const auto randomProfile = [&](bool bad)
    {
        DnaProfile p;
        p.valid = unit(random) < 0.8f;
        p.familyName = families[random() % std::size(families)];
        const auto value = [&](float lo, float hi)
        { return bad && unit(random) < 0.5f ? hostile() : in(lo, hi); };
        p.analysisConfidence = value(0, 1);
        p.predelayMs = value(0, 90);
        p.decaySeconds = value(0, 7.5f);
        p.spaceSize = value(0, 1);
        p.distanceReferenceMeters = value(0, 18);
        p.density = value(0, 1);
        p.diffusion = value(0, 1);
        p.damping = value(0, 1);
        p.width = value(0, 1);
        p.earlyMix = value(0, 1);
        p.lateMix = value(0, 1);
        p.clarity = value(-1, 1);
        p.transientFocus = value(-1, 1);
        p.spectralTilt = value(-1, 1);
        const auto tapCount = random() % 14;
        for (std::uint32_t i = 0; i < tapCount; ++i)
            p.earlyTaps.push_back({value(0, 115), value(0, 1), value(-1, 1), value(0, 1), value(0, 1)});
        // Bad profiles get 0 to 89 envelope points, good ones none or six; times climb by up to 2
        // s a step and levels fall by up to 20 dB, floored at -72 dB, with bad points swapped for
        // hostile values three times in ten.
        const auto pointCount = bad ? random() % 90 : (random() % 2) * 6;
        float time = 0.0f, level = 0.0f;
        for (std::uint32_t i = 0; i < pointCount; ++i)
        {
            time += in(0, 2000);
            level -= in(0, 20);
            p.tailStructure.envelope.push_back(
                {bad && unit(random) < 0.3f ? hostile() : time,
                 bad && unit(random) < 0.3f ? hostile() : std::max(level, -72.0f)});
        }
        p.tailStructure.lowRt = value(0, 9.5f);
        p.tailStructure.midRt = value(0, 9.5f);
        p.tailStructure.highRt = value(0, 9.5f);
        p.tailStructure.stereoWidth = value(0, 1);
        p.tailStructure.modulationHint = value(0, 1);
        return p;
    };

    // Even trials pair a bad imported profile with a good embedded one and a hostile blend amount;
    // odd trials swap them and use an in-range amount, and the rate cycles through the five
    // listed.
    for (int trial = 0; trial < 10000; ++trial)
    {
        EngineParameterValues raw;
        raw.distance = in(-2, 22);
        raw.spaceSize = in(-0.1f, 1.1f);
        raw.density = in(0, 1);
        raw.clarity = in(-1, 1);
        raw.transient = in(-1, 1);
        raw.earlyLevel = in(0, 1);
        raw.spaceCharacter = in(-0.5f, 5.5f);
        raw.morphTargetCharacter = in(-0.5f, 5.5f);
        // Every fourth trial holds morph at 0, every third latches wet-only, and every tenth and
        // thirteenth makes size or distance hostile.
        raw.morph = trial % 4 == 0 ? 0.0f : in(0, 1);
        raw.lateLevel = in(0, 1);
        raw.predelayMs = in(0, 120);
        raw.msBalance = in(-1, 1);
        raw.width = in(0, 1);
        raw.mix = in(0, 1);
        raw.output = in(-18, 18);
        raw.wetOnlyLatched = trial % 3 == 0;
        if (trial % 10 == 0)
            raw.spaceSize = hostile();
        if (trial % 13 == 0)
            raw.distance = hostile();

        const bool bad = trial % 2 == 0;
        const auto imported = makeEngineProfileView(randomProfile(bad));
        const auto embedded = makeEngineProfileView(randomProfile(!bad), bad ? hostile() : in(0, 1));
        const auto t = computeEngineTargets(raw, imported, embedded, rates[trial % 5]);

        // Finite and within lo..hi, with 1e-5 slack at both ends.
        const auto inRange = [&](float value, float lo, float hi, const char* name)
        {
            EXPECT_TRUE(std::isfinite(value) && value >= lo - 1.0e-5f && value <= hi + 1.0e-5f)
                << name << " = " << value << " in trial " << trial;
        };
        inRange(t.distance, 0, 20, "distance");
        inRange(t.spaceSize, 0, 1, "spaceSize");
        inRange(t.density, 0, 1, "density");
        inRange(t.width, 0, 1, "width");
        inRange(t.mix, 0, 1, "mix");
        inRange(t.clarity, -1, 1, "clarity");
        inRange(t.transient, -1, 1, "transient");
        inRange(t.msBalance, -1, 1, "msBalance");
        EXPECT_TRUE(t.characterIndex >= 0 && t.characterIndex <= 5);
        EXPECT_TRUE(t.morphTargetIndex >= 0 && t.morphTargetIndex <= 5);
        inRange(t.morph, 0, 1, "morph");
        inRange(t.characterMorph, 0, 1, "characterMorph");
        inRange(t.outputGain, 0, 8, "outputGain");
        inRange(t.distanceDelayMs, 1.5f, 68, "distanceDelayMs");
        inRange(t.distanceDelaySamples, 0, 68 * 192.0f, "distanceDelaySamples");
        inRange(t.predelayMs, 0, 120, "predelayMs");
        inRange(t.predelaySamples, 0, 120 * 192.0f, "predelaySamples");
        inRange(t.earlyTimeMs, 12, 240, "earlyTimeMs");
        inRange(t.earlySpreadMs, 8, 44, "earlySpreadMs");
        inRange(t.envelopeReleaseMs, 4, 24, "envelopeReleaseMs");
        inRange(t.decaySeconds, 0.75f, 16, "decaySeconds");
        inRange(t.lowDecaySeconds, 0.18f, 12.5f, "lowDecaySeconds");
        inRange(t.earlyGain, 0, 1.28f, "earlyGain");
        inRange(t.lateGain, 0, 1.95f, "lateGain");
        inRange(t.lateInputDrive, 0, 1.24f, "lateInputDrive");
        inRange(t.tapTimeScale, 1.0e-3f, 100, "tapTimeScale");
        inRange(t.tapCrossfeed, 0.05f, 0.42f, "tapCrossfeed");
        inRange(t.midGainScale, 0.68f, 1.36f, "midGainScale");
        inRange(t.sideGainScale, 0.46f, 1.92f, "sideGainScale");
        inRange(t.lowShelfDb, -0.8f, 6.8f, "lowShelfDb");
        inRange(t.highShelfDb, -8, 7.8f, "highShelfDb");
        inRange(t.wetTrim, 0.9f, 0.98f, "wetTrim");
        // Dry gain is either fully off or between 0.92 and 1.
        EXPECT_TRUE(t.dryGain == 0.0f || (t.dryGain >= 0.92f && t.dryGain <= 1.0f)) << t.dryGain;
        inRange(t.dryToneHz, 15000, 20000, "dryToneHz");
        inRange(t.inputDiffuserTimeScale, 0.56f, 2.4f, "inputDiffuserTimeScale");
        inRange(t.inputDiffusion, 0.3f, 0.84f, "inputDiffusion");
        inRange(t.networkSizeScale, 0.54f, 3.8f, "networkSizeScale");
        inRange(t.inputDiffuserSkew, -1, 1, "inputDiffuserSkew");
        inRange(t.outputDiffuserTimeScale, 0.84f, 4.4f, "outputDiffuserTimeScale");
        inRange(t.diffuserDryShare, 0.1f, 0.58f, "diffuserDryShare");
        inRange(t.diffuserCrossfeed, 0.04f, 0.2f, "diffuserCrossfeed");
        inRange(t.decayScale, 0.72f, 3.3f, "decayScale");
        inRange(t.dampingScale, 0.6f, 1.9f, "dampingScale");
        inRange(t.modulationDepth, 0.62f, 2.35f, "modulationDepth");
        inRange(t.companionScale, 0.6f, 2.4f, "companionScale");
        inRange(t.bloomBody, 0, 1, "bloomBody");
        inRange(t.bloomDrive, 0, 1, "bloomDrive");
        inRange(t.bloomSpread, 0, 1, "bloomSpread");
        inRange(t.lowRt, 0.12f, 16, "lowRt");
        inRange(t.midRt, 0.12f, 16, "midRt");
        inRange(t.highRt, 0.1f, 16, "highRt");
        inRange(t.stereoWidth, 0, 1, "stereoWidth");
        inRange(t.modulationHint, 0, 1, "modulationHint");

        // Whatever the inputs there are ten taps, and the envelope levels fall by 1 dB or more per
        // point.
        EXPECT_EQ(t.tapCount, 10);
        for (const auto& tap : t.earlyTaps)
        {
            inRange(tap.delayMs, 0, 1100, "tap delay");
            inRange(tap.gain, 0, 1, "tap gain");
            inRange(tap.pan, -1, 1, "tap pan");
            inRange(tap.width, 0, 1, "tap width");
            inRange(tap.diffusion, 0, 1, "tap diffusion");
        }
        for (const auto& point : t.tailEnvelope)
        {
            inRange(point.timeMs, 0, 70000, "envelope time");
            inRange(point.levelDb, -1000, 0, "envelope level");
        }
        expectLevelsFall(t.tailEnvelope);
        // With neither view valid, the generated envelope must reach -60 dB by its last point.
        if (!imported.valid && !embedded.valid)
        {
            EXPECT_LE(t.tailEnvelope[5].levelDb, -60.0f);
        }

        // Stops at the first failing trial, so one failing case is reported once rather than in
        // every later trial.
        if (::testing::Test::HasFailure())
            break;
    }
}
