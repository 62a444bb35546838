#pragma once

namespace tarnwhistle
{

/** How an IR's energy spreads over frequency. The defaults are what a signal too
    short (or sampled too slowly) to measure reports. */
struct SpectralBands
{
    float rolloffHz = 0.0f;
    float highShare = 0.0f;
    float midShare = 1.0f;
    float lowShare = 0.0f;
    float flatness = 1.0f;
    float centroidHz = 0.0f;
};

/** Measures the spectrum of the first (at most 2.5 s, at most 16384) samples
    through one Hann-windowed transform. */
SpectralBands analyseSpectralBands(const float* samples, int length, double sampleRate);

} // namespace tarnwhistle
