/*
 * Runs juce::Reverb and CompanionReverb side by side on the same random input and requires every
 * output sample to be equal. Each run draws 600 blocks of random length from 1 to 700 samples,
 * changes the settings every 50 blocks, turns freeze on for the settings set at block 300, resets
 * both at block 420, and feeds silence from block 500 so the tails are compared too. The layouts
 * cover mono and stereo, several sample rates and both vector widths.
 */
#include "plugin/engine/CompanionReverb.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using tarnwhistle::CompanionReverb;

namespace
{
struct Run
{
    int channels;
    double rate;
    /** Off: the four-lane path, which a processor with eight lanes never takes by itself. */
    bool wideVectors = true;
};
} // namespace

class CompanionReverbMatchesTheFramework : public testing::TestWithParam<Run>
{
};

TEST_P(CompanionReverbMatchesTheFramework, bitForBitThroughParameterChangesResetsAndOddBlocks)
{
    const auto [channels, rate, wideVectors] = GetParam();
    juce::Reverb framework;
    CompanionReverb ours;
    // Chosen before the rate is set, so both reverbs are prepared the same way from the start.
    ours.useWideVectors(wideVectors);
    framework.setSampleRate(rate);
    ours.setSampleRate(rate);

    // A fixed seed makes every run draw the same blocks and noise.
    std::mt19937 random(4);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::uniform_int_distribution<int> blockSize(1, 700);
    // Sized for the largest block the distribution can draw.
    std::vector<float> a0(700), a1(700), b0(700), b1(700);

    juce::Reverb::Parameters parameters;
    long compared = 0;
    for (int block = 0; block < 600; ++block)
    {
        if (block % 50 == 0)
        {
            // New settings ramp in over 10 ms in both.
            parameters.roomSize = 0.38f + 0.001f * static_cast<float>(block);
            parameters.damping = 0.3f + 0.0008f * static_cast<float>(block);
            parameters.width = 0.35f + 0.001f * static_cast<float>(block);
            parameters.wetLevel = 1.0f;
            // Dry level alternates between 0 and 0.3 on successive changes, so both settings of
            // the dry path are compared.
            parameters.dryLevel = block % 100 == 0 ? 0.0f : 0.3f;
            // Freeze is set only in the settings applied at block 300 and lifted at block 350.
            parameters.freezeMode = block == 300 ? 1.0f : 0.0f;
            framework.setParameters(parameters);
            ours.setParameters(parameters);
        }
        if (block == 420)
        {
            framework.reset();
            ours.reset();
        }
        const int n = blockSize(random);
        for (int i = 0; i < n; ++i)
        {
            // Both reverbs get the same samples; the second channel is filled even in mono, so the
            // random stream runs the same way for every layout.
            a0[static_cast<std::size_t>(i)] = b0[static_cast<std::size_t>(i)] = block < 500 ? noise(random) : 0.0f;
            a1[static_cast<std::size_t>(i)] = b1[static_cast<std::size_t>(i)] = block < 500 ? noise(random) : 0.0f;
        }
        if (channels == 2)
        {
            framework.processStereo(a0.data(), a1.data(), n);
            ours.processStereo(b0.data(), b1.data(), n);
        }
        else
        {
            framework.processMono(a0.data(), n);
            ours.processMono(b0.data(), n);
        }
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<std::size_t>(i);
            // Exact equality, not a tolerance: the two must match bit for bit.
            ASSERT_EQ(a0[k], b0[k]) << "block " << block << " sample " << i;
            if (channels == 2)
            {
                ASSERT_EQ(a1[k], b1[k]) << "block " << block << " sample " << i;
            }
        }
        compared += n;
    }
    // About 600 blocks of 350 samples on average, so well over 100000 samples must have been
    // compared.
    EXPECT_GT(compared, 100000);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CompanionReverbMatchesTheFramework,
                         // At 8 kHz the shortest all-pass is shorter than a run and than the
                         // room its buffer keeps past its end.
                         testing::Values(Run{2, 48000.0}, Run{1, 48000.0}, Run{2, 44100.0}, Run{2, 96000.0},
                                         Run{2, 8000.0}, Run{2, 48000.0, false}, Run{1, 48000.0, false},
                                         Run{1, 8000.0, false}),
                         [](const testing::TestParamInfo<Run>& param)
                         {
                             // Gives test names such as stereo48000 or mono8000FourLanes.
                             return std::string(param.param.channels == 2 ? "stereo" : "mono") +
                                    std::to_string(static_cast<int>(param.param.rate)) +
                                    (param.param.wideVectors ? "" : "FourLanes");
                         });
