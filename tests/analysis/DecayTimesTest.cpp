#include "analysis/DecayTimes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwhistle;

namespace
{
constexpr double rate = 48000.0;

/** Runs of constant amplitude, so the remaining energy falls linearly inside each
    run and every crossing of the decay curve can be worked out by hand. */
std::vector<float> runs(const std::vector<std::pair<int, double>>& countAndEnergyPerSample)
{
    std::vector<float> x;
    for (const auto& [count, energy] : countAndEnergyPerSample)
        x.insert(x.end(), static_cast<size_t>(count), static_cast<float>(std::sqrt(energy)));
    return x;
}
} // namespace

TEST(DecayTimes, decaySecondsRecoversAnExponentialDecay)
{
    const double decay = 1.25;
    std::vector<float> x(static_cast<size_t>(rate * 2.0));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::exp(-std::log(1000.0) * static_cast<double>(i) / rate / decay));
    EXPECT_NEAR(estimateDecaySeconds(x.data(), static_cast<int>(x.size()), rate), decay, 0.002);
}

TEST(DecayTimes, decaySecondsFallbacksAndClamp)
{
    struct Case
    {
        const char* what;
        std::vector<float> signal;
        double sampleRate;
        float expected;
    };

    const std::vector<Case> cases{
        // The last sample holds 1 % of the energy: the curve never reaches -25 dB.
        {"never falls 25 dB", runs({{9900, 1.0}, {1, 100.0}}), rate, 9901.0f / 48000.0f},
        // Both crossings fall on the sample after the impulse: no slope.
        {"single impulse", runs({{1, 1.0}, {3, 0.0}}), rate, 4.0f / 48000.0f},
        // 20 s of constant level: 3 x (t25 - t5) = 18.76 s is held at 18.
        {"clamped", runs({{40000, 1.0}}), 2000.0, 18.0f},
        {"silent", runs({{100, 0.0}}), rate, 0.0f},
        {"rate too low", runs({{100, 1.0}}), 1000.0, 0.0f},
        {"empty", {}, rate, 0.0f},
    };

    for (const auto& c : cases)
        EXPECT_NEAR(estimateDecaySeconds(c.signal.data(), static_cast<int>(c.signal.size()), c.sampleRate),
                    c.expected, 1.0e-6f)
            << c.what;
}

TEST(DecayTimes, reverbTimeTakesTheFirstRuleThatApplies)
{
    struct Case
    {
        const char* what;
        std::vector<float> band;
        int start;
        double sampleRate;
        float expected;
    };

    const std::vector<Case> cases{
        // Total 10000, the last sample 100 (-20 dB): -5 dB at sample 6838, -15 dB at
        // 9684, never -25 dB.
        {"falls 15 dB, not 25", runs({{9900, 1.0}, {1, 100.0}}), 0, rate, 6.0f * 2846.0f / 48000.0f},
        // Half the energy before one big sample, 1000 of 1e6 after it spread over
        // 9600 samples: -5, -15 and -25 dB all at sample 4801, -35 dB at 11366.
        {"one-sample drop, then -35 dB",
         runs({{4800, 0.5e6 / 4800.0}, {1, 0.5e6 - 1000.0}, {9600, 1000.0 / 9600.0}}), 0, rate,
         11366.0f / 48000.0f * 60.0f / 35.0f},
        // The same drop with one last sample of -30 dB: -35 dB is never reached.
        {"one-sample drop, never -35 dB", runs({{24000, 0.5e6 / 24000.0}, {1, 0.5e6 - 1000.0}, {1, 1000.0}}),
         0, rate, 24002.0f / 48000.0f},
        // From sample 12000 the last sample holds about 9.5 %: never -15 dB, so the
        // length from the start counts.
        {"never falls 15 dB", runs({{24000, 0.01}, {1, 12.63}}), 12000, rate, 12001.0f / 48000.0f},
        {"held at 0.2 s", runs({{1, 1.0}, {100, 0.0}}), 0, rate, 0.2f},
        {"start past the end", runs({{100, 1.0}}), 100, rate, 0.8f},
        {"silent from the start", runs({{100, 1.0}, {100, 0.0}}), 100, rate, 0.8f},
        {"rate too low", runs({{100, 1.0}}), 0, 1000.0, 0.8f},
    };

    for (const auto& c : cases)
        EXPECT_NEAR(estimateReverbTime(c.band, c.start, c.sampleRate), c.expected, 1.0e-5f) << c.what;
}

TEST(DecayTimes, onePoleCoefficientKeepsTheCutoffInRange)
{
    const auto expected = [](double f, double sr)
    { return static_cast<float>(1.0 - std::exp(-2.0 * 3.14159265358979 * f / sr)); };
    EXPECT_FLOAT_EQ(onePoleCoefficient(260.0f, rate), expected(260.0, rate));
    EXPECT_FLOAT_EQ(onePoleCoefficient(1.0f, rate), expected(5.0, rate));
    EXPECT_FLOAT_EQ(onePoleCoefficient(30000.0f, rate), expected(0.45 * rate, rate));
}
