/*
 * Turns raw parameter values, plus an optional imported or embedded profile, into the full set of
 * engine targets in one pure pass. The parameters are first held to their ranges. A driving
 * profile is then chosen, and the primary and morph-target stock characters are blended into
 * voicing values. The generated early taps, tail envelope and band decay times are mixed with the
 * profile's own by the weight g. Probes of the resulting envelope and the decay ratios then feed
 * every remaining field, which is a weighted sum of these shared terms scaled by a blended stock
 * column and held to a range.
 */
#include "plugin/engine/ComputeEngineTargets.h"

#include "plugin/engine/TailEnvelope.h"
#include "records/SafeNumbers.h"
#include "voicing/FamilyWeights.h"
#include "voicing/StockCharacters.h"

#include <cmath>

namespace tarnwhistle
{

namespace
{
// Keeps the positive part, which splits a bipolar control in two: clarity -0.4 gives cN 0.4 and cP
// 0.
float pos(float x) noexcept
{
    return std::max(x, 0.0f);
}

/** A parameter value held to its range; a value that is not a number takes the
    parameter's default. */
float parameter(float value, float fallback, float lo, float hi) noexcept
{
    // Only NaN takes the fallback; an infinity is clamped to the nearer end of the range like any
    // other value.
    return std::isnan(value) ? fallback : std::clamp(value, lo, hi);
}

/** The stock values of one column, between the primary and the morph target. */
struct StockBlend
{
    // Held by reference, so the blend may only be used while the referenced characters live; here
    // it exists only inside computeEngineTargets.
    const StockCharacter& from;
    const StockCharacter& to;
    float share;

    // Taking a pointer to member lets one blend object serve every stock column, mixing the two
    // characters' value of that column by share.
    float operator()(float StockCharacter::*column) const noexcept
    {
        return lerp(from.*column, to.*column, share);
    }
};

// Builds six (time ms, level dB) points falling from 0 dB at time 0 to at most -60 dB at T. Each
// level is forced at least 1 dB below the previous one, so the curve always falls. For decay 2 s
// with diffusion, damping and lateMix all 0.5, T is 2000 and the points are at 120, 320, 680, 1240
// and 2000 ms. Their levels are -6.5, -13, -24, -38.5 and -60 dB.
TailEnvelopePoints generateTailEnvelope(float decaySeconds, float diffusion, float damping,
                                        float lateMix) noexcept
{
    // The 140 ms floor keeps the points apart when the decay is tiny, zero or negative.
    const auto T = std::max(1000.0f * decaySeconds, 140.0f);
    const auto L1 = std::min(-1.0f, -(3.0f + 7.0f * diffusion));
    const auto L2 = std::min(L1 - 1.0f, -(9.0f + 8.0f * (1.0f - damping)));
    const auto L3 = std::min(L2 - 1.0f, -(19.0f + 10.0f * lateMix));
    const auto L4 = std::min(L3 - 1.0f, -(34.0f + 9.0f * damping));
    const auto L5 = std::min(L4 - 1.0f, -60.0f);
    return {{{0.0f, 0.0f}, {0.06f * T, L1}, {0.16f * T, L2}, {0.34f * T, L3}, {0.62f * T, L4}, {T, L5}}};
}
} // namespace

// Rounds a choice value to the nearest index, with halves going to the even neighbour, and returns
// 0 for NaN.
int stockIndexFromChoice(float value) noexcept
{
    if (std::isnan(value))
        return 0;
    // Held first so that the conversion to int cannot overflow.
    const auto v = std::clamp(value, -1.0f, 6.0f);
    // For v = 2.5, floor(3.0) gives 3, which is odd and exactly half away, so it drops to 2. For
    // 3.5 the result 4 is even and stays.
    auto rounded = std::floor(v + 0.5f);
    if (rounded - v == 0.5f && std::fmod(rounded, 2.0f) != 0.0f)
        rounded -= 1.0f;
    // The final clamp maps -1 to 0 and anything past the last stock character onto it.
    return std::clamp(static_cast<int>(rounded), 0, stockCharacterCount - 1);
}

EngineTargets computeEngineTargets(const EngineParameterValues& raw, const EngineProfileView& imported,
                                   const EngineProfileView& embedded, double sampleRate) noexcept
{
    // A default-constructed value set supplies the fallback for every parameter that arrives as
    // NaN.
    const EngineParameterValues defaults;
    EngineTargets t;

    // 1. Parameter mirror.
    t.distance = parameter(raw.distance, defaults.distance, 0.0f, 20.0f);
    t.spaceSize = parameter(raw.spaceSize, defaults.spaceSize, 0.0f, 1.0f);
    t.density = parameter(raw.density, defaults.density, 0.0f, 1.0f);
    t.morph = parameter(raw.morph, defaults.morph, 0.0f, 1.0f);
    t.width = parameter(raw.width, defaults.width, 0.0f, 1.0f);
    t.mix = parameter(raw.mix, defaults.mix, 0.0f, 1.0f);
    t.clarity = parameter(raw.clarity, defaults.clarity, -1.0f, 1.0f);
    t.transient = parameter(raw.transient, defaults.transient, -1.0f, 1.0f);
    t.msBalance = parameter(raw.msBalance, defaults.msBalance, -1.0f, 1.0f);
    t.characterIndex = stockIndexFromChoice(raw.spaceCharacter);
    t.morphTargetIndex = stockIndexFromChoice(raw.morphTargetCharacter);
    // Starts as the morph knob and is zeroed below when there is nothing to morph toward.
    t.characterMorph = t.morph;
    const auto earlyLevel = parameter(raw.earlyLevel, defaults.earlyLevel, 0.0f, 1.0f);
    const auto lateLevel = parameter(raw.lateLevel, defaults.lateLevel, 0.0f, 1.0f);
    t.predelayMs = parameter(raw.predelayMs, defaults.predelayMs, 0.0f, 120.0f);
    // The output parameter ends at +18 dB; nothing larger can reach the gain.
    const auto outputDb = std::min(parameter(raw.output, defaults.output, -1000.0f, 18.0f), 18.0f);
    // Levels at or below -100 dB give exact silence; 0 dB gives 1 and the +18 dB top gives about
    // 7.94.
    t.outputGain = outputDb <= -100.0f ? 0.0f : std::pow(10.0f, outputDb * 0.05f);

    // 2. Which profile drives.
    const EngineProfileView* driving = nullptr;
    float amount = 0.0f;
    // An imported profile takes precedence whenever it is valid and morph exceeds 1e-4, using
    // morph as its amount. Otherwise an embedded profile drives at its own blend, held to 0..1.
    if (imported.valid && t.morph > 1.0e-4f)
    {
        driving = &imported;
        amount = t.morph;
    }
    else if (embedded.valid && clamp01(embedded.blend) > 1.0e-4f)
    {
        driving = &embedded;
        amount = clamp01(embedded.blend);
    }

    // With no driving profile the target character is forced to the primary, so the voicing uses
    // one character only.
    if (driving == nullptr)
    {
        t.morphTargetIndex = t.characterIndex;
        t.characterMorph = 0.0f;
    }
    else if (t.characterIndex == t.morphTargetIndex)
    {
        t.characterMorph = 0.0f;
    }

    // 3. Voicing.
    const bool sameCharacter = t.characterIndex == t.morphTargetIndex;
    const VoicingFeatures features{t.spaceSize, t.distance, t.density, t.width, t.clarity};
    const auto* source = driving != nullptr ? &driving->blendSource : nullptr;
    const auto V = blendCharacters(t.characterIndex, t.morphTargetIndex, driving != nullptr ? amount : 0.0f,
                                   features, source);
    // g is the share given to profile data in the taps, envelope and decay times; it is 0 when no
    // profile drives.
    const auto g = driving != nullptr ? importedBlendWeight(*source, sameCharacter, amount) : 0.0f;

    // 4. Shared terms.
    const auto D = clamp01(t.distance / 20.0f);
    const auto SD = clamp01(t.spaceSize * D);
    const auto cN = pos(-t.clarity);
    const auto cP = pos(t.clarity);
    const auto tN = pos(-t.transient);
    const auto tP = pos(t.transient);
    // Maps density 0..1 onto 0.38..1.
    const auto d62 = t.density * 0.62f + 0.38f;
    const auto decPos = logPosition(V.decaySeconds, 0.25f, 8.5f);
    const auto Vdist = clamp01(V.distanceReferenceMeters / 20.0f);
    const auto Vs = clamp01(V.spaceSize);
    const auto Smax = std::max(Vs, t.spaceSize);
    // Smax 0.5 gives 0.5^1.45 ≈ 0.366, so sc ≈ 0.421 and scN ≈ 0.366. sc spans 0..1.15 and scN
    // renormalises it to 0..1.
    const auto sc = std::pow(Smax, 1.45f) * 1.15f;
    const auto scN = clamp01(sc / 1.15f);
    const auto Vlate = clamp01(V.lateMix);
    const auto Vearly = clamp01(V.earlyMix);
    const auto Vdiff = clamp01(V.diffusion);
    const auto Vw = clamp01(V.width);
    const auto M = clamp01(t.characterMorph);

    // 5. Early taps.
    const auto pattern = generateEarlyPattern(t.characterIndex, Vs, V.width, V.diffusion);
    // The profile's resampled taps take part only when it has any; otherwise the generated pattern
    // is used unchanged.
    t.earlyTaps = (driving != nullptr && driving->hasEarlyTaps)
                      ? blendResampledEarlyTaps(pattern, driving->resampledEarlyTaps, g)
                      : pattern;
    t.tapCount = EngineTargets::maxTaps;

    // 6. Tail.
    const auto dm = clamp01(V.damping);
    const auto generated = generateTailEnvelope(V.decaySeconds, Vdiff, dm, Vlate);
    t.tailEnvelope = driving != nullptr
                         ? blendTailEnvelope(generated, driving->envelope.data(), driving->envelopeCount, g)
                         : generated;
    t.tailEnvelopeCount = EngineTargets::maxEnvelopePoints;

    // The 0.2 s floor keeps the generated band decays from collapsing for very short voicings.
    const auto d = std::max(V.decaySeconds, 0.2f);
    const auto w = clamp01(g);
    const auto genLow = clampSafe(d * clampSafe(1.08f + 0.34f * dm, 0.72f, 1.55f), 0.15f, 12.5f);
    const auto genHigh = clampSafe(d * clampSafe(0.86f - 0.48f * dm, 0.24f, 1.05f), 0.12f, 12.5f);
    // A profile field that is zero, negative or NaN counts as absent and yields the generated
    // value, so the lerp then mixes that value with itself.
    const auto profileOr = [driving](float EngineProfileView::*field, float fallback)
    {
        const auto value = driving != nullptr ? driving->*field : 0.0f;
        return value > 0.0f ? value : fallback;
    };
    t.lowRt = std::max(lerp(genLow, profileOr(&EngineProfileView::lowRt, genLow), w), 0.12f);
    t.midRt = std::max(lerp(d, profileOr(&EngineProfileView::midRt, d), w), 0.12f);
    t.highRt = std::max(lerp(genHigh, profileOr(&EngineProfileView::highRt, genHigh), w), 0.1f);
    t.stereoWidth = lerp(Vw, profileOr(&EngineProfileView::stereoWidth, Vw), w);
    t.modulationHint = lerp(V.modulation, profileOr(&EngineProfileView::modulationHint, V.modulation), w);

    // 7. Envelope probes.
    const auto Tl = std::max(t.tailEnvelope.back().timeMs, 1.0f);
    const auto H = -tailEnvelopeLevelAt(t.tailEnvelope, 0.18f * Tl);
    const auto I = -tailEnvelopeLevelAt(t.tailEnvelope, 0.46f * Tl);
    const auto J = tailEnvelopeLevelAt(t.tailEnvelope, 0.82f * Tl);
    const auto e18 = clamp01(H / 18.0f);
    const auto e46 = clamp01(I / 36.0f);
    const auto slope = clamp01((-J - I) / 24.0f);
    const auto Lm = std::max(t.midRt, 0.15f);
    const auto lowRatio = clampSafe(t.lowRt / Lm, 0.35f, 2.0f);
    const auto highRatio = clampSafe(t.highRt / Lm, 0.12f, 1.4f);
    // Positive when lows outlast highs relative to the mid decay, and held to -1..1.
    const auto tiltRatio = clampSafe((lowRatio - highRatio) * 0.62f, -1.0f, 1.0f);

    // 8. Stock values.
    const StockBlend s{stockCharacter(t.characterIndex), stockCharacter(t.morphTargetIndex), M};

    // 9. Fields.
    const auto rate = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto msToSamples = [rate](float ms)
    { return static_cast<float>(static_cast<double>(ms) * 0.001 * rate); };
    const auto size = t.spaceSize;

    t.distanceDelayMs = clampSafe(18.0f * std::pow(SD, 1.02f) + 8.4f * size + 1.2f + 3.8f * D +
                                      18.0f * std::pow(scN, 1.22f) + 1.6f * t.characterMorph,
                                  1.5f, 68.0f);
    t.distanceDelaySamples = msToSamples(t.distanceDelayMs);

    // Most fields follow this shape: an inner clamp bounds a dimensionless factor, here 0.9..2.1,
    // which then scales a blended stock base, and an outer clamp bounds the result in its own
    // unit.
    t.earlyTimeMs = clampSafe(
        clampSafe(0.28f * Smax + 0.9f + 0.28f * scN + 0.18f * sc + 0.12f * Vlate + 0.1f * Vdiff + 0.08f * D,
                  0.9f, 2.1f) *
            s(&StockCharacter::earlyTimeBaseMs),
        12.0f, 240.0f);

    t.earlySpreadMs = clampSafe(
        clampSafe(0.1f * size + 0.92f + 0.16f * Vdiff + 0.1f * scN + 0.06f * t.stereoWidth, 0.85f, 1.54f) *
            s(&StockCharacter::earlySpreadBaseMs),
        8.0f, 44.0f);

    t.envelopeReleaseMs =
        clampSafe(clampSafe(0.2f * Vdiff + 0.88f + 0.12f * size + 0.06f * cN + 0.08f * tN, 0.82f, 1.36f) *
                      s(&StockCharacter::releaseBaseMs),
                  4.0f, 24.0f);

    t.predelaySamples = msToSamples(t.predelayMs);

    t.decaySeconds =
        clampSafe((1.02f * Smax + 0.6f + 0.56f * scN + 0.24f * sc) *
                      (0.32f * V.decaySeconds + 0.34f * s(&StockCharacter::decayBaseSeconds) + 0.34f * Lm) *
                      (0.36f * d62 + 0.76f + 0.16f * Vdiff) * (0.18f * D + 0.9f + 0.18f * Vdist) *
                      (0.22f * Vlate + 0.88f + 0.1f * decPos + 0.18f * slope),
                  0.75f, 16.0f);

    t.lowDecaySeconds =
        clampSafe(Lm * clampSafe(0.96f + 0.18f * t.msBalance + 0.1f * slope, 0.6f, 1.55f), 0.18f, 12.5f);

    const auto earlyShape = clampSafe(0.12f * clamp01((s(&StockCharacter::earlyTimeBaseMs) - 18.0f) / 46.0f) +
                                          0.94f + 0.06f * scN,
                                      0.88f, 1.18f);
    // The bounded sum is scaled by 1.35 times earlyLevel, so an early level of 0 silences the
    // early taps whatever the voicing.
    t.earlyGain = clampSafe(clampSafe(((1.0f - D) * 0.02f + 0.18f * V.earlyMix + 0.42f + 0.01f * scN -
                                       0.01f * std::sqrt(SD) + 0.1f * cP + 0.16f * tP - 0.08f * tN) *
                                          earlyShape *
                                          std::pow(std::max(s(&StockCharacter::earlyGainBase), 0.18f), 0.36f),
                                      0.08f, 0.98f) *
                                1.35f * earlyLevel,
                            0.0f, 1.28f);

    // Likewise, a late level of 0 gives a late gain of 0.
    t.lateGain = clampSafe(
        1.35f * lateLevel *
            clampSafe((0.36f * V.lateMix + 0.88f + 0.06f * size + 0.07f * scN + 0.02f * std::sqrt(D) +
                       0.12f * cN + 0.1f * t.density + 0.1f * tN - 0.03f * tP) *
                          s(&StockCharacter::lateGainBase),
                      0.56f, 1.74f),
        0.0f, 1.95f);

    t.lateInputDrive =
        clampSafe(1.06f * lateLevel *
                      clampSafe(0.18f * V.lateMix + 0.68f + 0.04f * size + 0.04f * V.modulation +
                                    0.04f * t.modulationHint + 0.06f * s(&StockCharacter::lateInputBase),
                                0.44f, 1.1f),
                  0.0f, 1.24f);

    t.tapTimeScale = (0.18f * t.characterMorph + 0.94f + 0.14f * tP + 0.08f * cP - 0.06f * tN) *
                     (2.2f * size + 0.84f + 0.58f * sc + 0.18f * D) * s(&StockCharacter::tapTimeBase);

    t.tapCrossfeed = clampSafe(0.12f * V.width + 0.04f + 0.1f * t.width + 0.08f * t.characterMorph +
                                   0.04f * s(&StockCharacter::tapCrossfeedBase),
                               0.05f, 0.42f);

    t.midGainScale = clampSafe(1.0f + 0.26f * t.msBalance, 0.68f, 1.36f);

    t.lowShelfDb =
        clampSafe(0.24f * Vlate + 0.94f * size + 0.22f * decPos + 0.36f * cN - 0.22f * cP - 0.04f * D -
                      0.1f * V.tiltDb + 0.2f * s(&StockCharacter::lowShelfBaseDb) - 0.1f * tP +
                      0.68f * tiltRatio + 0.28f * t.density + 0.26f * scN + 0.16f * lowRatio,
                  -0.8f, 6.8f);

    t.highShelfDb =
        clampSafe(4.6f * t.clarity + 0.78f * tP - 0.36f * tN - D - 0.18f * Vdist + 0.26f * V.tiltDb +
                      0.34f * s(&StockCharacter::highShelfBaseDb) - 0.96f * tiltRatio,
                  -8.0f, 7.8f);

    t.wetTrim = clampSafe(0.95f - 0.01f * d62 - 0.01f * D + 0.01f * V.diffusion + 0.01f * cP, 0.9f, 0.98f);

    t.dryGain = clampSafe(0.99f - 0.04f * std::sqrt(D) - 0.02f * size - 0.01f * SD, 0.92f, 1.0f);
    // Only the latched wet-only mode at full mix removes the dry path; below 0.999 the computed
    // dry gain stands.
    if (raw.wetOnlyLatched && t.mix >= 0.999f)
        t.dryGain = 0.0f;

    t.dryToneHz = clampSafe(19800.0f - 1200.0f * D - 800.0f * size + 800.0f * cP, 15000.0f, 20000.0f);

    // One blended diffuser shape value feeds the dry share, crossfeed, skew and input diffusion.
    const auto shape = s(&StockCharacter::diffuserShapeBase);
    // Dividing by 12 means a stock base of 12 with a factor of 1 gives a scale of 1;
    // networkSizeScale divides by 22 and the output diffuser multiplies by 1/16 the same way.
    t.inputDiffuserTimeScale = clampSafe((0.28f * size + 0.62f + 0.16f * Vs + 0.18f * Vdiff + 0.12f * scN +
                                          0.18f * t.density + 0.1f * (1.0f - e18)) *
                                             s(&StockCharacter::inputDiffuserTimeBase) / 12.0f,
                                         0.56f, 2.4f);

    t.inputDiffusion = clampSafe(0.16f * (1.0f - shape) + 0.34f + 0.12f * Vdiff + 0.08f * size + 0.06f * Vs +
                                     0.05f * scN + 0.14f * t.density + 0.03f * cN,
                                 0.3f, 0.84f);

    t.networkSizeScale = clampSafe((0.3f * size + 0.42f + 0.14f * D + 0.18f * Vs + 0.14f * scN +
                                    0.14f * Vdist + 0.12f * Vlate + 0.14f * slope) *
                                       s(&StockCharacter::networkSizeBase) / 22.0f,
                                   0.54f, 3.8f);

    t.inputDiffuserSkew = clampSafe(0.72f * (0.46f - shape) + 0.18f * (size - 0.5f) + 0.05f * cN +
                                        0.24f * (t.modulationHint - 0.35f),
                                    -1.0f, 1.0f);

    t.outputDiffuserTimeScale =
        clampSafe((0.48f * size + 0.76f + 0.18f * Vs + 0.18f * scN + 0.24f * Vdiff + 0.2f * t.density) *
                      s(&StockCharacter::outputDiffuserTimeBase) * 0.0625f,
                  0.84f, 4.4f);

    t.diffuserDryShare = clampSafe(0.38f * shape + 0.12f + 0.04f * cP - 0.06f * size, 0.1f, 0.58f);

    t.diffuserCrossfeed =
        clampSafe(0.06f * t.width + 0.05f + 0.08f * Vw + 0.04f * Vdist + 0.03f * (1.0f - shape), 0.04f, 0.2f);

    t.decayScale =
        clampSafe((0.22f * size + 0.74f + 0.1f * D + 0.18f * scN + 0.32f * decPos + 0.22f * Vlate) *
                      s(&StockCharacter::decayScaleBase),
                  0.72f, 3.3f);

    t.dampingScale = clampSafe((1.02f - 0.3f * V.damping + 0.08f * size + 0.06f * cP + 0.06f * decPos +
                                0.26f * highRatio - 0.1f * lowRatio) *
                                   s(&StockCharacter::dampingBase),
                               0.6f, 1.9f);

    t.modulationDepth =
        clampSafe((0.34f * t.width + 0.56f + 0.22f * Vw + 0.22f * t.stereoWidth + 0.12f * Vdist) *
                      s(&StockCharacter::modulationBase),
                  0.62f, 2.35f);

    t.sideGainScale =
        clampSafe(0.14f * V.width + 0.72f + 0.36f * t.width - 0.3f * t.msBalance +
                      0.14f * s(&StockCharacter::tapCrossfeedBase) + 0.08f * (t.modulationDepth - 1.0f),
                  0.46f, 1.92f);

    t.companionScale = clampSafe(
        (0.12f * size + 0.8f + 0.06f * scN + 0.12f * Vlate - 0.08f * Vearly + 0.18f * e46 - 0.02f * slope) *
            s(&StockCharacter::companionBase),
        0.6f, 2.4f);

    // k is a shared bounded scale (0.22..1) applied to all three bloom fields, each of which is
    // then held to 0..1.
    const auto k = clampSafe((0.2f * cN + 0.84f + 0.12f * tN + 0.08f * d62 + 0.08f * size) *
                                 clampSafe(0.72f - 0.18f * Smax - 0.14f * std::sqrt(D) + 0.18f * scN +
                                               0.1f * Vlate + 0.08f * slope,
                                           0.28f, 1.0f),
                             0.22f, 1.0f);
    t.bloomBody = clamp01((0.08f * t.density + 0.88f) * k * s(&StockCharacter::bloomBodyBase));
    t.bloomDrive = clamp01((0.22f * cN + 0.84f + 0.08f * tN) * k * s(&StockCharacter::bloomDriveBase));
    t.bloomSpread = clamp01((0.24f * t.width + 0.74f + 0.08f * Vw) * k * s(&StockCharacter::bloomSpreadBase));

    return t;
}

} // namespace tarnwhistle
