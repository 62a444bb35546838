/*
 * Checks measureImpulseResponse on synthetic IRs: sparse impulses, whose energy split, clarity and
 * centre time can be worked out by hand, and noise IRs rendered by NoiseImpulseResponse. sourceOf
 * wraps a buffer and rate into IrSourceAudio, and failureOf expects the measurement to fail and
 * returns its reason. The tests cover failure reasons, energy ratios, stereo measures of a mono
 * IR, default values at or below 1000 Hz, peak measurement against a DC offset, finite results
 * from non-finite input or a zero rate, and the length threshold for the late centroid.
 */
#include "analysis/IrMeasurement.h"

#include "tests/support/NoiseImpulseResponse.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwhistle;

namespace
{
IrSourceAudio sourceOf(juce::AudioBuffer<float> samples, double rate = 48000.0)
{
    IrSourceAudio source;
    // Read before the buffer is moved out of `samples`; after the move it can no longer give the
    // count.
    source.sourceChannelCount = samples.getNumChannels();
    source.samples = std::move(samples);
    source.sampleRate = rate;
    source.sourcePath = "/irs/test.wav";
    source.sourceName = "test.wav";
    return source;
}

// Puts the same impulses on every channel; all other samples are zero.
juce::AudioBuffer<float> impulses(int channels, int length,
                                  const std::vector<std::pair<int, float>>& positions)
{
    juce::AudioBuffer<float> buffer(channels, length);
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        for (const auto& [index, value] : positions)
            buffer.setSample(c, index, value);
    return buffer;
}

// If the measurement unexpectedly succeeds, EXPECT_FALSE records a failure and the returned reason
// is empty.
juce::String failureOf(juce::AudioBuffer<float> samples)
{
    juce::String failure;
    EXPECT_FALSE(measureImpulseResponse(sourceOf(std::move(samples)), failure).has_value());
    return failure;
}
} // namespace

TEST(IrMeasurement, nothingToMeasureFailsWithItsReason)
{
    juce::AudioBuffer<float> constant(2, 4800);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(constant.getWritePointer(c), 0.3f, 4800);
    // A constant offset with nothing on top of it is reported as silent, the same as an empty
    // buffer.
    EXPECT_EQ(failureOf(constant), "IR is effectively silent");
    EXPECT_EQ(failureOf(juce::AudioBuffer<float>(2, 0)), "IR is effectively silent");

    auto antiPhase = test::NoiseImpulseResponse{48000.0, 1, 0.5}.render();
    antiPhase.setSize(2, antiPhase.getNumSamples(), true);
    // Channel 1 becomes the negated copy of channel 0, so the two channels cancel in their sum.
    antiPhase.copyFrom(1, 0, antiPhase, 0, 0, antiPhase.getNumSamples());
    antiPhase.applyGain(1, 0, antiPhase.getNumSamples(), -1.0f);
    EXPECT_EQ(failureOf(antiPhase), "IR tail energy is too low");
}

TEST(IrMeasurement, energySplitClarityAndCentreTimeOfKnownReflections)
{
    // Direct sound at 0, one reflection at 30 ms, one at 200 ms, then silence to 0.5 s.
    const auto block = impulses(1, 24000, {{0, 1.0f}, {1440, 0.5f}, {9600, 0.25f}});
    juce::String failure;
    const auto measured = measureImpulseResponse(sourceOf(block), failure);
    ASSERT_TRUE(measured.has_value()) << failure;
    const auto& f = measured->features;

    // Energies are squared amplitudes: 1, 0.25 and 0.0625, a total of 1.3125.
    const float total = 1.0f + 0.25f + 0.0625f;
    EXPECT_NEAR(f.directRatio, 1.0f / total, 1.0e-3f);
    EXPECT_NEAR(f.earlyRatio, 0.25f / total, 1.0e-3f);
    EXPECT_NEAR(f.lateRatio, 0.0625f / total, 1.0e-3f);
    // Direct plus early (1.25) over late (0.0625) is 20, about 13.01 dB. C50 comes out the same
    // because the 30 ms reflection falls before 50 ms.
    EXPECT_NEAR(f.earlyToLateDb, 10.0f * std::log10(1.25f / 0.0625f), 0.02f);
    EXPECT_NEAR(f.c50Db, 10.0f * std::log10(1.25f / 0.0625f), 0.02f);
    // (0.0075 + 0.0125) / 1.3125 s, about 15.24 ms.
    EXPECT_NEAR(f.centreTimeMs, 1000.0f * (0.25f * 0.03f + 0.0625f * 0.2f) / total, 0.05f);
    EXPECT_FLOAT_EQ(f.onsetMs, 0.0f);
    EXPECT_FLOAT_EQ(f.durationSeconds, 0.5f);
    EXPECT_NEAR(f.peak, 1.0f, 1.0e-3f);
    // The trailing digital silence is not sound, though the DC removal leaves it at
    // minus the file's mean: the IR ends where the envelope (half a 72-sample
    // window ahead) leaves the last reflection.
    EXPECT_NEAR(f.activeSeconds, 9637.0f / 48000.0f, 1.0e-6f);
}

TEST(IrMeasurement, monoIrHasNoWidthAndCentredTaps)
{
    // Reflections at 20 ms (960) and 50 ms (2400) should give exactly two early taps.
    const auto block = impulses(1, 24000, {{0, 1.0f}, {960, 0.7f}, {2400, 0.6f}});
    juce::String failure;
    const auto measured = measureImpulseResponse(sourceOf(block), failure);
    ASSERT_TRUE(measured.has_value()) << failure;

    EXPECT_FLOAT_EQ(measured->features.stereoCorrelation, 1.0f);
    EXPECT_FLOAT_EQ(measured->features.sideToMidDb, -120.0f);
    EXPECT_FLOAT_EQ(measured->features.widthEstimate, 0.0f);
    EXPECT_NEAR(measured->features.msBalanceEstimate, 0.452f, 1.0e-6f);
    ASSERT_EQ(measured->earlyTaps.size(), 2u);
    for (const auto& tap : measured->earlyTaps)
    {
        EXPECT_FLOAT_EQ(tap.pan, 0.0f);
        EXPECT_FLOAT_EQ(tap.width, 0.0f);
    }
    EXPECT_FLOAT_EQ(measured->tailStructure.stereoWidth, 0.0f);
}

TEST(IrMeasurement, atOrBelow1000HzTheRateDependentMeasuresKeepTheirDefaults)
{
    // Both the boundary rate of 1000 Hz and a rate below it must leave every listed measure at its
    // default.
    for (const double rate : {1000.0, 800.0})
    {
        auto block = test::NoiseImpulseResponse{rate, 2, 1.0}.render();
        juce::String failure;
        const auto measured = measureImpulseResponse(sourceOf(std::move(block), rate), failure);
        ASSERT_TRUE(measured.has_value()) << failure;
        const auto& f = measured->features;
        EXPECT_FLOAT_EQ(f.c50Db, 0.0f);
        EXPECT_FLOAT_EQ(f.centreTimeMs, 0.0f);
        EXPECT_FLOAT_EQ(f.decaySeconds, 0.0f);
        EXPECT_FLOAT_EQ(f.rolloffHz, 0.0f);
        EXPECT_FLOAT_EQ(f.highShare, 0.0f);
        EXPECT_FLOAT_EQ(f.midShare, 1.0f);
        EXPECT_FLOAT_EQ(f.lowShare, 0.0f);
        EXPECT_FLOAT_EQ(f.flatness, 1.0f);
        EXPECT_FLOAT_EQ(f.centroidHz, 0.0f);
        EXPECT_FLOAT_EQ(f.lateCentroidHz, 0.0f);
        EXPECT_TRUE(measured->earlyTaps.empty());
        EXPECT_TRUE(measured->tailStructure.envelope.empty());
    }
}

TEST(IrMeasurement, peakIsMeasuredAfterDcRemovalAndBeforeNormalising)
{
    // An offset of 0.2 under an impulse of 0.995 above it: the peak is the
    // impulse's height over the offset, minus the tiny mean it adds.
    auto block = impulses(1, 48000, {{100, 1.195f}});
    for (int i = 0; i < 48000; ++i)
        if (i != 100)
            block.setSample(0, i, 0.2f);
    juce::String failure;
    const auto measured = measureImpulseResponse(sourceOf(block), failure);
    ASSERT_TRUE(measured.has_value()) << failure;
    EXPECT_NEAR(measured->features.peak, 0.995f * (1.0f - 1.0f / 48000.0f), 1.0e-5f);
}

TEST(IrMeasurement, nonFiniteSamplesAndAMissingRateGiveFiniteFeatures)
{
    auto block = test::NoiseImpulseResponse{48000.0, 2, 0.5}.render();
    // The two channels are corrupted at different places, one with a NaN and one with an infinity.
    block.setSample(0, 500, std::numeric_limits<float>::quiet_NaN());
    block.setSample(1, 900, std::numeric_limits<float>::infinity());
    // A rate of 0 is also tried and must still give finite features.
    for (const double rate : {48000.0, 0.0})
    {
        juce::String failure;
        const auto measured = measureImpulseResponse(sourceOf(block, rate), failure);
        ASSERT_TRUE(measured.has_value()) << failure;
        const auto& f = measured->features;
        for (const float value : {f.durationSeconds, f.activeSeconds, f.onsetMs, f.peak, f.directRatio,
                                  f.earlyToLateDb, f.decaySeconds, f.c50Db, f.centroidHz, f.flatness,
                                  f.stereoCorrelation, f.sideToMidDb, f.noiseFloorDb, f.tiltEstimate})
            EXPECT_TRUE(std::isfinite(value)) << rate;
    }
}

TEST(IrMeasurement, lateCentroidUsesTheWholeIrWhenLittleFollows80Ms)
{
    // Noise to the very end of the file, so the IR is trimmed to the file length;
    // the 80 ms point is sample 3840.
    for (const auto& [length, usesWhole] : {std::pair{3871, true}, std::pair{3872, false}})
    {
        // 80 ms is sample 3840, so these lengths leave 31 and 32 samples after it.
        auto block = test::NoiseImpulseResponse{48000.0, 1, 100.0, length / 48000.0}.render();
        juce::String failure;
        const auto measured = measureImpulseResponse(sourceOf(block), failure);
        ASSERT_TRUE(measured.has_value()) << failure;
        // Confirms that the IR runs to the file's end, so the count of samples after 80 ms is
        // exactly as set.
        ASSERT_FLOAT_EQ(measured->features.activeSeconds, static_cast<float>(length) / 48000.0f);
        EXPECT_EQ(measured->features.lateCentroidHz == measured->features.centroidHz, usesWhole) << length;
    }
}
