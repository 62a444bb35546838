#pragma once

namespace tarnwhistle
{

/** The DISTANCE slider's travel: the metres up to the knee (3.5 m) are spread
    exponentially over the first 42 % of the travel, so the near field gets most
    of the resolution; the rest of the range runs linearly. When the knee falls
    on an end of the range the whole travel is linear. */
namespace DistanceMapping
{
inline constexpr double kneeMetres = 3.5;
inline constexpr double kneeProportion = 0.42;

double valueToProportion(double value, double minimum, double maximum);
double proportionToValue(double proportion, double minimum, double maximum);
} // namespace DistanceMapping

} // namespace tarnwhistle
