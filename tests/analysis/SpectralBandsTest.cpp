/*
 * Checks analyseSpectralBands against signals whose spectra are known in advance. The signals are
 * unit sines from the local generator at 48 kHz and seeded Gaussian noise. Input that is too short
 * or sampled too slowly must give fixed defaults. A tone must put nearly all its energy into its
 * own band, with centroid and rolloff near its frequency. Only the first 16384 samples are read,
 * and white noise shows the expected flatness and band statistics.
 */
#include "analysis/SpectralBands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace tarnwhistle;

namespace
{
// Used both for generating the sines and as the rate given to the analysis, so each tone sits at
// its nominal frequency in the spectrum.
constexpr double rate = 48000.0;

// Unit-amplitude sine starting at phase zero, computed as sin(2π·f·i/rate); a 1000 Hz tone repeats
// every 48 samples.
std::vector<float> sine(double frequency, int length)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] =
            static_cast<float>(std::sin(2.0 * 3.14159265358979 * frequency * static_cast<double>(i) / rate));
    return x;
}

// The result the analysis gives when it cannot analyse: everything counted as mid, a flatness of
// 1, and zero rolloff and centroid.
void expectDefaults(const SpectralBands& bands)
{
    EXPECT_FLOAT_EQ(bands.rolloffHz, 0.0f);
    EXPECT_FLOAT_EQ(bands.highShare, 0.0f);
    EXPECT_FLOAT_EQ(bands.midShare, 1.0f);
    EXPECT_FLOAT_EQ(bands.lowShare, 0.0f);
    EXPECT_FLOAT_EQ(bands.flatness, 1.0f);
    EXPECT_FLOAT_EQ(bands.centroidHz, 0.0f);
}
} // namespace

TEST(SpectralBands, tooShortOrTooSlowGivesTheDefaults)
{
    // 4800 samples at 48 kHz are enough for a real result, so each call below fails on one limit
    // only: 31 samples is too few, and a 1000 Hz rate is too slow.
    const auto x = sine(1000.0, 4800);
    expectDefaults(analyseSpectralBands(x.data(), 31, rate));
    expectDefaults(analyseSpectralBands(x.data(), 4800, 1000.0));
}

TEST(SpectralBands, aToneLandsInItsBand)
{
    struct Case
    {
        double frequency;
        float low, mid, high;
    };
    // Each case names the band the tone must fill: 100 Hz all low, 1000 Hz all mid, 6000 Hz all
    // high, each share within 0.01.
    for (const auto& c : {Case{100.0, 1, 0, 0}, Case{1000.0, 0, 1, 0}, Case{6000.0, 0, 0, 1}})
    {
        const auto x = sine(c.frequency, 48000);
        const auto bands = analyseSpectralBands(x.data(), 48000, rate);
        EXPECT_NEAR(bands.lowShare, c.low, 0.01f) << c.frequency;
        EXPECT_NEAR(bands.midShare, c.mid, 0.01f) << c.frequency;
        EXPECT_NEAR(bands.highShare, c.high, 0.01f) << c.frequency;
        // The centroid may miss by 2% of the tone, so ±20 Hz at 1000 Hz and ±120 Hz at 6000 Hz.
        EXPECT_NEAR(bands.centroidHz, c.frequency, c.frequency * 0.02) << c.frequency;
        // 16384 points at 48 kHz: bins 2.93 Hz apart; a windowed tone spreads over a few.
        EXPECT_NEAR(bands.rolloffHz, c.frequency, 9.0) << c.frequency;
        // A tone puts its power into a few bins, so the geometric mean of the bin powers collapses
        // far below their arithmetic mean.
        EXPECT_LT(bands.flatness, 0.01f) << c.frequency;
    }
}

// The first 16384 samples are 1000 Hz and the rest 6000 Hz. If the later samples were read, the
// centroid would rise and the high share would grow.
TEST(SpectralBands, onlyTheFirst16384SamplesAreAnalysed)
{
    auto x = sine(1000.0, 16384);
    const auto later = sine(6000.0, 30000);
    x.insert(x.end(), later.begin(), later.end());
    const auto bands = analyseSpectralBands(x.data(), static_cast<int>(x.size()), rate);
    EXPECT_NEAR(bands.centroidHz, 1000.0f, 20.0f);
    EXPECT_LT(bands.highShare, 0.01f);
}

TEST(SpectralBands, whiteNoiseIsFlatAndMostlyHigh)
{
    // A fixed seed makes the noise the same on every run, so the tight tolerances below hold every
    // time.
    std::mt19937 generator(7);
    std::normal_distribution<float> normal;
    std::vector<float> x(20000);
    for (auto& v : x)
        v = normal(generator);

    const auto bands = analyseSpectralBands(x.data(), 20000, rate);
    // Exponentially distributed bin powers have a geometric-to-arithmetic mean
    // ratio of exp(-0.5772) = 0.56.
    EXPECT_NEAR(bands.flatness, 0.56f, 0.05f);
    // With power spread evenly up to the 24 kHz Nyquist limit, the high share is expected to be
    // 22000 Hz out of 24000 Hz.
    EXPECT_NEAR(bands.highShare, 22000.0f / 24000.0f, 0.02f);
    // A flat spectrum has its centre of mass at half of Nyquist, 12 kHz.
    EXPECT_NEAR(bands.centroidHz, 12000.0f, 300.0f);
    // Expected at 0.85 × 24000 = 20400 Hz, the point below which 85% of a flat spectrum's power
    // lies.
    EXPECT_NEAR(bands.rolloffHz, 0.85f * 24000.0f, 300.0f);
}
