#pragma once

#include <vector>

namespace tarnwhistle
{

/** Decay time (RT60) of a whole IR from its backward-integrated energy curve,
    extrapolated from the fall between -5 and -25 dB; the signal's length in
    seconds when the curve never gets there, 0 for nothing to measure. */
float estimateDecaySeconds(const float* samples, int length, double sampleRate);

/** Decay time of one band of a tail from the given start on, with fallbacks for
    curves that do not fall far enough; always 0.2..9.5 s. */
float estimateReverbTime(const std::vector<float>& band, int start, double sampleRate);

/** Coefficient of a one-pole smoother for a cutoff, kept between 5 Hz and
    0.45 times the sample rate. */
float onePoleCoefficient(float cutoffHz, double sampleRate);

} // namespace tarnwhistle
