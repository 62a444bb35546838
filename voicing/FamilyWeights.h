#pragma once

#include <array>

namespace tarnwhistle
{

/** Weights of the six space families, in family order
    (ambience, room, chamber, hall, cathedral, plate). */
using FamilyWeights = std::array<float, 6>;

/** A value's logarithmic 0..1 position between two bounds; 0 when the bounds
    are not increasing. Safe on the audio thread. */
float logPosition(float value, float low, float high) noexcept;

/** Normalises six family weights to a sum of 1 in place; negative weights count
    as 0, and weights that add up to (nearly) nothing become "all room".
    Safe on the audio thread. */
void normaliseFamilyWeights(FamilyWeights& weights) noexcept;

} // namespace tarnwhistle
