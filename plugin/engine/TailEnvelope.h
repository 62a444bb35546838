#pragma once

#include "plugin/engine/EngineTargets.h"
#include "records/DnaProfile.h"

#include <array>
#include <vector>

namespace tarnwhistle
{

/** The six points of the tail envelope the engine reads. */
using TailEnvelopePoints = std::array<EnvelopePoint, EngineTargets::maxEnvelopePoints>;

/** An envelope read at six fixed fractions of a length, each level at least 1 dB
    below the one before. */
TailEnvelopePoints buildTailEnvelope(const EnvelopePoint* points, int count, float lengthMs) noexcept;
TailEnvelopePoints buildTailEnvelope(const std::vector<EnvelopePoint>& envelope, float lengthMs) noexcept;

/** The generated envelope moved toward a profile's envelope by a weight; the
    generated one for an empty envelope or a weight of (nearly) nothing. */
TailEnvelopePoints blendTailEnvelope(const TailEnvelopePoints& generated, const EnvelopePoint* points,
                                     int count, float weight) noexcept;
TailEnvelopePoints blendTailEnvelope(const TailEnvelopePoints& generated,
                                     const std::vector<EnvelopePoint>& envelope, float weight) noexcept;

/** Level of the six-point envelope at a time: linear between neighbouring points,
    the first level before the first point and the last after the last. */
float tailEnvelopeLevelAt(const TailEnvelopePoints& envelope, float timeMs) noexcept;

} // namespace tarnwhistle
