#pragma once

namespace tarnwhistle
{

/** Where the engine takes a profile in, every number it reads is held to these
    bounds (and anything not finite counts as absent), so that nothing from a
    host chunk or a file reaches a delay time or a filter as NaN, infinity or an
    absurd size. The analysis never produces values outside them. */
namespace ProfileLimits
{
inline constexpr float maxPredelayMs = 120.0f;
inline constexpr float maxDecaySeconds = 16.0f;
inline constexpr float maxDistanceMeters = 20.0f;
inline constexpr float maxBandDecaySeconds = 12.5f;
inline constexpr float maxTapDelayMs = 1000.0f;
inline constexpr float maxEnvelopeTimeMs = 60000.0f;
inline constexpr float minEnvelopeLevelDb = -144.0f;
inline constexpr float maxEnvelopeLevelDb = 0.0f;

/** Envelope points the engine keeps of a profile; longer lists are thinned to
    this many, evenly, keeping the first and the last point. */
inline constexpr int maxEnvelopePoints = 64;
} // namespace ProfileLimits

} // namespace tarnwhistle
