#pragma once

#include <vector>

namespace tarnwhistle
{

/** Sum of x squared over [first, last) in double precision; 0 for an empty range. */
double sumOfSquares(const float* samples, int first, int last) noexcept;

/** Mean of |x| over a window that starts half a window before each sample and
    is cut at both ends; a window of 1 or less gives the absolute values. */
std::vector<float> movingAverageEnvelope(const float* samples, int length, int window);

/** RMS levels of windows hopped along the signal (an empty signal gives {0});
    every level carries a tiny floor so that its logarithm stays finite. */
std::vector<float> windowedRmsLevels(const float* samples, int length, int window, int hop);

/** The nearest integer of a non-negative sample count, halves rounded up. */
int roundToSamples(double value) noexcept;

} // namespace tarnwhistle
