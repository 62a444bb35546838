/*
 * Turns an IR's measured features into the engine's voicing in two steps. Each measurement is
 * first placed on 0..1 by a fixed offset and scale. Weighted sums of those places, together with
 * derived brightness, body, stability and width scores, then set every voicing field within its
 * own clamp range. Last, the family's row of offsets nudges most fields, and the results are
 * clamped again to the ranges the engine accepts.
 */
#include "analysis/CharacterMapping.h"

#include "records/SafeNumbers.h"
#include "voicing/FamilyVoicing.h"

#include <array>

namespace tarnwhistle
{

namespace
{
/** Where a measurement sits within the span that captured IRs usually cover. */
float spread(float value, float offset, float scale) noexcept
{
    // Values at or below offset give 0 and values at or past offset + scale give 1; for example,
    // spread(4.0, 1.0, 6.0) is 0.5.
    return clamp01((value - offset) / scale);
}

/** What each family adds to the measured voicing. */
struct FamilyOffsets
{
    // One field per value a family adjusts; decaySeconds and tiltDb have no offset, so they keep
    // their measured values.
    float predelayMs, spaceSize, distanceReferenceMeters, density, diffusion, damping, width, earlyMix,
        lateMix, clarity, transientFocus, modulation;
};

// clang-format off
constexpr std::array<FamilyOffsets, spaceFamilyCount> familyOffsets{ {
    //  predelay size   distance density diffusion damping width  early  late   clarity transient modulation
    { -2.0f, -0.22f, 0.0f,  0.0f,  0.0f,  0.0f,   0.0f,  0.18f, -0.14f, 0.0f,   0.08f,  0.0f  }, // ambience
    {  0.0f, -0.08f, 0.0f,  0.0f,  0.0f,  0.06f,  0.0f,  0.1f,  -0.05f, 0.02f,  0.0f,   0.0f  }, // room
    {  0.0f,  0.03f, 0.0f,  0.0f,  0.0f,  0.0f,   0.05f, 0.03f,  0.0f,  0.03f,  0.0f,   0.0f  }, // chamber
    {  0.0f,  0.14f, 0.0f,  0.0f,  0.05f, 0.0f,   0.08f, -0.06f, 0.12f, 0.0f,   0.0f,   0.0f  }, // hall
    {  3.0f,  0.2f,  1.8f,  0.0f,  0.07f, -0.04f, 0.12f, -0.1f,  0.16f, -0.08f, -0.1f,  0.05f }, // cathedral
    {  0.0f,  0.0f,  0.0f,  0.12f, 0.0f,  -0.1f,  0.0f,  0.0f,   0.0f,  0.1f,   -0.05f, 0.12f }, // plate
} };
// clang-format on

void applyFamilyOffsets(CharacterVoicing& v, int family) noexcept
{
    // An index outside the table would read past it, so such a family leaves the voicing as
    // measured.
    if (family < 0 || family >= spaceFamilyCount)
        return;

    const auto& o = familyOffsets[static_cast<std::size_t>(family)];

    // The nudged values may leave the measured ranges, up to what the engine accepts.
    const auto general = [](float value, float offset) { return clampSafe(value + offset, 0.05f, 0.98f); };
    // Predelay offsets are in milliseconds; the ambience row's -2 ms on a 1 ms onset gives -1,
    // clamped to 0.
    v.predelayMs = clampSafe(v.predelayMs + o.predelayMs, 0.0f, 90.0f);
    v.spaceSize = general(v.spaceSize, o.spaceSize);
    v.distanceReferenceMeters = clampSafe(v.distanceReferenceMeters + o.distanceReferenceMeters, 0.5f, 18.0f);
    v.density = general(v.density, o.density);
    v.diffusion = general(v.diffusion, o.diffusion);
    v.damping = general(v.damping, o.damping);
    v.width = clampSafe(v.width + o.width, 0.05f, 1.0f);
    v.earlyMix = general(v.earlyMix, o.earlyMix);
    v.lateMix = general(v.lateMix, o.lateMix);
    v.clarity = clampSafe(v.clarity + o.clarity, -1.0f, 1.0f);
    v.transientFocus = clampSafe(v.transientFocus + o.transientFocus, -1.0f, 1.0f);
    v.modulation = general(v.modulation, o.modulation);
}
} // namespace

CharacterVoicing mapFeaturesToCharacter(const IrAnalysisFeatures& f, int family) noexcept
{
    // Each pair is the offset and scale of that measure's usual span; a decay of 1.03775 s places
    // at 0 and one of 7.52775 s at 1.
    const auto zActive = spread(f.activeSeconds, 1.460375f, 5.8442087f);
    const auto zDirect = spread(f.directRatio, 0.01254788f, 0.2753424f);
    const auto zDecay = spread(f.decaySeconds, 1.03775f, 6.49f);
    const auto zEarlyLate = spread(f.earlyToLateDb, -10.393686f, 18.274933f);
    const auto zDensity = spread(f.densityEstimate, 0.39108294f, 0.10625294f);
    const auto zDiffusion = spread(f.diffusionEstimate, 0.7037443f, 0.04772228f);
    const auto zC50 = spread(f.c50Db, -12.072828f, 18.498041f);
    const auto zCentre = spread(f.centreTimeMs, 40.726597f, 455.72528f);
    const auto zRolloff = spread(f.rolloffHz, 1417.6f, 2435.0933f);
    const auto zCentroid = spread(f.centroidHz, 636.9123f, 1598.6865f);
    const auto zLateCentroid = spread(f.lateCentroidHz, 621.7865f, 1572.9877f);
    const auto zFlatness = spread(f.flatness, 0.000005114837f, 0.033857714f);
    const auto zLow = spread(f.lowShare, 0.06915873f, 0.42142025f);
    const auto zHigh = spread(f.highShare, 0.0054294392f, 0.4510603f);
    const auto zNoise = spread(f.noiseFloorDb, -69.78813f, 18.141296f);

    // Stability falls from 1 to 0 as the unstable share rises from 0 to 0.11579755; any larger
    // share gives 0.
    const auto stability = 1.0f - clamp01(f.unstableShare / 0.11579755f);
    // Width weighs low stereo correlation at 45% and a high side-to-mid level at 55%, each placed
    // on 0..1 before blending.
    const auto width = clamp01((1.0f - clamp01((f.stereoCorrelation + 0.004212373f) / 0.2947111f)) * 0.45f +
                               0.55f * clamp01((f.sideToMidDb + 2.594064f) / 2.6305995f));

    // The brightness weights, and likewise the body weights, sum to 1, so with every input on 0..1
    // the outer clamp only guards rounding.
    const auto brightness = clamp01(0.16f * zRolloff + 0.34f * zCentroid + 0.16f * zLateCentroid +
                                    0.2f * zHigh + 0.14f * (1.0f - zLow));
    const auto body = clamp01(0.12f * zActive + 0.18f * zDecay + 0.12f * zFlatness + 0.14f * stability +
                              0.22f * zDensity + 0.22f * zDiffusion);

    CharacterVoicing v;
    v.predelayMs = clampSafe(f.onsetMs, 0.0f, 90.0f);
    v.decaySeconds = clampSafe(f.decaySeconds, 0.15f, 7.5f);
    // For example, zDecay 0.5 and zActive 0 give 0.1 + 0.275 = 0.375.
    v.spaceSize = clampSafe(0.1f + 0.55f * zDecay + 0.25f * zActive, 0.08f, 0.98f);
    // A 0..1 score is scaled to 20 m and then clamped to 18 m; a fully direct IR with the shortest
    // decay scores 0.175 and sits at 3.5 m.
    v.distanceReferenceMeters =
        clampSafe(20.0f * clamp01(0.175f + 0.45f * (1.0f - zDirect) + 0.2f * zDecay), 0.5f, 18.0f);
    v.density = clampSafe(body, 0.12f, 0.96f);
    v.diffusion = clampSafe(0.3f * body + 0.3f * zDiffusion + 0.18f * zFlatness + 0.12f * (1.0f - zDirect) +
                                0.1f * stability,
                            0.18f, 0.96f);
    v.damping = clampSafe(0.48f * (1.0f - brightness) + 0.18f * zLow + 0.14f * (1.0f - zNoise) +
                              0.12f * (1.0f - zLateCentroid) + 0.08f * (1.0f - zRolloff),
                          0.08f, 0.92f);
    v.width = clampSafe(width, 0.1f, 1.0f);
    v.earlyMix = clampSafe(0.16f * zEarlyLate + 0.4f * zDirect + 0.16f * zC50 + 0.1f * (1.0f - zCentre) +
                               0.1f * (1.0f - zDecay) + 0.08f * (1.0f - zActive),
                           0.08f, 0.92f);
    v.lateMix = clampSafe(0.44f * zDecay + 0.18f * zActive + 0.14f * body + 0.1f * (1.0f - zDirect) +
                              0.08f * zDiffusion + 0.06f * (1.0f - zC50),
                          0.12f, 0.96f);
    // Clarity and transient focus map a 0..1 score onto -1..1 by doubling it and subtracting 1, so
    // a score of 0.5 gives 0.
    v.clarity = clampSafe(2.0f * clamp01(0.2f * zEarlyLate + 0.34f * zC50 + 0.18f * (1.0f - zCentre) +
                                         0.16f * brightness + 0.12f * zDirect) -
                              1.0f,
                          -1.0f, 1.0f);
    v.transientFocus = clampSafe(2.0f * clamp01(0.07f + 0.24f * zC50 + 0.34f * zDirect +
                                                0.18f * (1.0f - zCentre) + 0.1f * (1.0f - body)) -
                                     1.0f,
                                 -1.0f, 1.0f);
    v.modulation = clampSafe(0.1f + 0.2f * zFlatness + 0.14f * width + 0.1f * (1.0f - stability) +
                                 0.12f * (1.0f - zDiffusion) + 0.1f * (1.0f - zC50),
                             0.05f, 0.75f);
    // Tilt runs from -4 dB for a fully dark IR to +8 dB for a fully bright one.
    v.tiltDb = clampSafe(12.0f * brightness - 4.0f, -8.0f, 8.0f);

    // Family offsets come after every measured value is set, so they shift those values and may
    // carry them past the measured clamp ranges, up to the engine's.
    applyFamilyOffsets(v, family);
    return v;
}

} // namespace tarnwhistle
