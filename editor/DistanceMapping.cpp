/*
 * Maps the DISTANCE slider between metres and slider travel. valueToProportion and
 * proportionToValue invert each other: the part below the knee is exponential and the part above
 * it is linear.
 */
#include "editor/DistanceMapping.h"

#include <algorithm>
#include <cmath>

namespace tarnwhistle::DistanceMapping
{

namespace
{
constexpr double curve = 3.0;

double kneeWithin(double minimum, double maximum)
{
    return std::clamp(kneeMetres, minimum, maximum);
}
} // namespace

double valueToProportion(double value, double minimum, double maximum)
{
    // A range that is empty, reversed or NaN has no travel, so it maps every value to 0.
    if (!(maximum > minimum))
        return 0.0;

    const auto knee = kneeWithin(minimum, maximum);
    const auto v = std::clamp(value, minimum, maximum);

    // If the knee is clamped onto an end of the range, the exponential part would divide by zero,
    // so the whole travel runs linearly.
    if (knee <= minimum || knee >= maximum)
        return (v - minimum) / (maximum - minimum);

    if (v <= knee)
        return std::log1p(std::expm1(curve) * (v - minimum) / (knee - minimum)) / curve * kneeProportion;

    return kneeProportion + (1.0 - kneeProportion) * (v - knee) / (maximum - knee);
}

double proportionToValue(double proportion, double minimum, double maximum)
{
    if (!(maximum > minimum))
        return minimum;

    const auto knee = kneeWithin(minimum, maximum);
    const auto p = std::clamp(proportion, 0.0, 1.0);

    if (knee <= minimum || knee >= maximum)
        return minimum + p * (maximum - minimum);

    if (p <= kneeProportion)
        return minimum + (knee - minimum) * std::expm1(curve * p / kneeProportion) / std::expm1(curve);

    return knee + (p - kneeProportion) / (1.0 - kneeProportion) * (maximum - knee);
}

} // namespace tarnwhistle::DistanceMapping
