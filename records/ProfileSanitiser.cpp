/*
 * Brings every number of a DnaProfile into its range in place, so values from a host chunk,
 * snapshot or file can reach the engine. A file-local hold clamps a finite value and turns a
 * non-finite one into the low bound. holdSigned turns a non-finite value into 0 instead.
 * sanitiseProfile walks the scalar fields, then the early taps, then the tail envelope and band
 * decays, then the character indices.
 */
#include "records/ProfileSanitiser.h"

#include "records/ProfileLimits.h"

#include <algorithm>
#include <cmath>

namespace tarnwhistle
{

namespace
{
// The analysis finds at most twelve reflections.
constexpr std::size_t maxTaps = 12;

void hold(float& value, float low, float high)
{
    // A non-finite value becomes the low bound, so a NaN decay reads 0 s, while a finite 20 s
    // decay is held at maxDecaySeconds, 16 s.
    value = std::isfinite(value) ? std::clamp(value, low, high) : low;
}

/** A signed measurement that is not finite says nothing: it reads as neutral. */
void holdSigned(float& value)
{
    value = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
}

// The double overload serves sourceSampleRate, which is held to 0..768000 Hz.
void hold(double& value, double low, double high)
{
    value = std::isfinite(value) ? std::clamp(value, low, high) : low;
}
} // namespace

void sanitiseProfile(DnaProfile& p)
{
    using namespace ProfileLimits;

    hold(p.analysisConfidence, 0.0f, 1.0f);
    hold(p.sourceSampleRate, 0.0, 768000.0);
    // Integers cannot be NaN or infinite, so a plain clamp is enough here and for the character
    // indices below.
    p.sourceChannelCount = std::clamp(p.sourceChannelCount, 0, 16);
    hold(p.inputPeak, 0.0f, 1000.0f);
    hold(p.predelayMs, 0.0f, maxPredelayMs);
    hold(p.decaySeconds, 0.0f, maxDecaySeconds);

    // Taking pointers lets one loop give each 0..1 field the same hold; a NaN in any of them
    // becomes 0.
    for (auto* unit : { &p.directEnergyRatio, &p.earlyEnergyRatio, &p.lateEnergyRatio, &p.density, &p.diffusion,
                        &p.width, &p.damping, &p.spaceSize, &p.earlyMix, &p.lateMix })
        hold(*unit, 0.0f, 1.0f);
    // hold would turn a NaN here into -1, one extreme; holdSigned makes it 0, the middle of -1..1.
    for (auto* signedUnit : { &p.msBalance, &p.clarity, &p.transientFocus, &p.spectralTilt })
        holdSigned(*signedUnit);
    hold(p.distanceReferenceMeters, 0.0f, maxDistanceMeters);

    // The list is cut to twelve before the loop, so only taps that are kept get clamped.
    if (p.earlyTaps.size() > maxTaps)
        p.earlyTaps.resize(maxTaps);
    for (auto& tap : p.earlyTaps)
    {
        hold(tap.delayMs, 0.0f, maxTapDelayMs);
        hold(tap.gain, 0.0f, 1.0f);
        hold(tap.pan, -1.0f, 1.0f);
        hold(tap.width, 0.0f, 1.0f);
        hold(tap.diffusion, 0.0f, 1.0f);
    }

    auto& tail = p.tailStructure;
    if (tail.envelope.size() > static_cast<std::size_t>(maxEnvelopePoints))
        tail.envelope.resize(static_cast<std::size_t>(maxEnvelopePoints));
    for (auto& point : tail.envelope)
    {
        hold(point.timeMs, 0.0f, maxEnvelopeTimeMs);
        // A non-finite level becomes -144 dB, the floor, and not the 0 dB top.
        hold(point.levelDb, minEnvelopeLevelDb, maxEnvelopeLevelDb);
    }
    hold(tail.lowRt, 0.0f, maxBandDecaySeconds);
    hold(tail.midRt, 0.0f, maxBandDecaySeconds);
    hold(tail.highRt, 0.0f, maxBandDecaySeconds);
    hold(tail.stereoWidth, 0.0f, 1.0f);
    hold(tail.modulationHint, 0.0f, 1.0f);

    // Both indices are held to 0..5, which is six values.
    p.primaryCharacterIndex = std::clamp(p.primaryCharacterIndex, 0, 5);
    p.secondaryCharacterIndex = std::clamp(p.secondaryCharacterIndex, 0, 5);
    hold(p.morphAmount, 0.0f, 1.0f);
}

} // namespace tarnwhistle
