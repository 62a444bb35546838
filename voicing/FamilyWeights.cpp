/*
 * Places values on a logarithmic 0..1 scale and normalises family weights to sum to 1, without
 * allocation.
 */
#include "voicing/FamilyWeights.h"

#include <algorithm>
#include <cmath>

namespace tarnwhistle
{

float logPosition(float value, float low, float high) noexcept
{
    // A non-positive low or a high not above low makes the span non-positive or NaN, and both
    // return 0.
    const auto span = std::log(high / low);
    if (!(span > 0.0f))
        return 0.0f;

    const auto position = std::log(std::clamp(value, low, high) / low) / span;
    return std::clamp(position, 0.0f, 1.0f);
}

void normaliseFamilyWeights(FamilyWeights& weights) noexcept
{
    float sum = 0.0f;
    for (auto& w : weights)
    {
        w = std::max(w, 0.0f);
        sum += w;
    }

    // All-zero, all-negative or NaN-summed weights fall to pure room, index 1 in family order.
    if (!(sum > 1.0e-5f))
    {
        weights = { 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        return;
    }

    for (auto& w : weights)
        w /= sum;
}

} // namespace tarnwhistle
