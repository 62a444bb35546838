#pragma once

#include "plugin/engine/EngineTargets.h"
#include "records/DnaProfile.h"

#include <array>
#include <vector>

namespace tarnwhistle
{

/** The ten early reflections the engine plays. */
using EarlyTapSet = std::array<EarlyTap, EngineTargets::maxTaps>;

/** The early reflections a stock Character generates for a size, width and
    diffusion (each held to 0..1). */
EarlyTapSet generateEarlyPattern(int characterIndex, float size, float width, float diffusion) noexcept;

/** A tap read at a 0..1 position along a list, linearly between neighbours. */
EarlyTap interpolateEarlyTap(const EarlyTap* taps, int count, float position) noexcept;
EarlyTap interpolateEarlyTap(const std::vector<EarlyTap>& taps, float position) noexcept;

/** Any list of taps as ten evenly spread taps, tidied; ten zero taps for an
    empty list. */
EarlyTapSet resampleEarlyTaps(const EarlyTap* taps, int count) noexcept;
EarlyTapSet resampleEarlyTaps(const std::vector<EarlyTap>& taps) noexcept;

/** Tidies ten taps in place: delays at least 0.6 ms apart and rising, gains
    non-negative and normalised to the loudest, pan, width and diffusion in range. */
void tidyEarlyTaps(EarlyTapSet& taps) noexcept;

/** The pattern moved toward a list of taps by a weight; the pattern itself for an
    empty list or a weight of (nearly) nothing. */
EarlyTapSet blendEarlyTaps(const EarlyTapSet& pattern, const EarlyTap* taps, int count,
                           float weight) noexcept;
EarlyTapSet blendEarlyTaps(const EarlyTapSet& pattern, const std::vector<EarlyTap>& taps,
                           float weight) noexcept;

/** The blend for taps that were already resampled (resampleEarlyTaps of a
    non-empty list): what blendEarlyTaps does after its resampling. */
EarlyTapSet blendResampledEarlyTaps(const EarlyTapSet& pattern, const EarlyTapSet& resampled,
                                    float weight) noexcept;

} // namespace tarnwhistle
