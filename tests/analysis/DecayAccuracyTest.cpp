#include "analysis/IrMeasurement.h"

#include "tests/support/NoiseImpulseResponse.h"

#include <gtest/gtest.h>

using namespace tarnwhistle;

namespace
{
IrMeasurement measure(const test::NoiseImpulseResponse& ir)
{
    IrSourceAudio source;
    source.samples = ir.render();
    source.sampleRate = ir.sampleRate;
    source.sourceChannelCount = ir.channels;
    juce::String failure;
    auto measured = measureImpulseResponse(source, failure);
    EXPECT_TRUE(measured.has_value()) << failure;
    return measured.value_or(IrMeasurement{});
}

struct DecayCase
{
    double decaySeconds;
    unsigned int seed;
};

constexpr DecayCase decayCases[]{{0.3, 11}, {0.6, 12}, {1.0, 13}, {2.0, 14}, {3.5, 15}, {5.0, 16}, {7.0, 17}};
} // namespace

TEST(DecayAccuracy, noiseDecaysAreRecoveredAndTrailingSilenceChangesNothing)
{
    for (const auto& c : decayCases)
    {
        SCOPED_TRACE(testing::Message() << "T = " << c.decaySeconds << " s");
        test::NoiseImpulseResponse ir;
        ir.decaySeconds = c.decaySeconds;
        ir.seed = c.seed;
        const auto plain = measure(ir);
        const auto t = static_cast<float>(c.decaySeconds);

        EXPECT_NEAR(plain.features.decaySeconds, t, 0.05f * t);
        EXPECT_NEAR(plain.tailStructure.midRt, t, 0.08f * t);
        EXPECT_NEAR(plain.tailStructure.highRt, t, 0.08f * t);

        ir.paddingSeconds = 2.0;
        const auto padded = measure(ir);
        EXPECT_NEAR(padded.features.durationSeconds, plain.features.durationSeconds + 2.0f, 1.0e-4f);
        EXPECT_NEAR(padded.features.activeSeconds, plain.features.activeSeconds, 1.0e-6f);
        EXPECT_NEAR(padded.features.decaySeconds, plain.features.decaySeconds, 1.0e-4f * t);
        EXPECT_NEAR(padded.tailStructure.lowRt, plain.tailStructure.lowRt, 1.0e-4f * t);
        EXPECT_NEAR(padded.tailStructure.midRt, plain.tailStructure.midRt, 1.0e-4f * t);
        EXPECT_NEAR(padded.tailStructure.highRt, plain.tailStructure.highRt, 1.0e-4f * t);
    }
}

TEST(DecayAccuracy, anOffsetIrPaddedWithSilenceKeepsItsLength)
{
    // A small DC offset under the sound turns the padding into a constant after the
    // DC removal; the padding must still not count as sound.
    test::NoiseImpulseResponse ir;
    ir.decaySeconds = 0.6;
    ir.dcOffset = 0.002f;
    ir.seed = 21;
    const auto plain = measure(ir);
    ir.paddingSeconds = 2.0;
    const auto padded = measure(ir);

    EXPECT_NEAR(padded.features.activeSeconds, plain.features.activeSeconds, 0.01f);
    EXPECT_LT(padded.features.activeSeconds, 1.0f);
    EXPECT_NEAR(padded.features.decaySeconds, 0.6f, 0.03f);
    EXPECT_NEAR(padded.tailStructure.midRt, 0.6f, 0.05f);
}

TEST(DecayAccuracy, predelayAppearsAsTheOnset)
{
    for (const double predelayMs : {0.0, 5.0, 23.4, 60.0})
    {
        test::NoiseImpulseResponse ir;
        ir.decaySeconds = 0.8;
        ir.predelaySeconds = predelayMs / 1000.0;
        ir.seed = 31;
        EXPECT_NEAR(measure(ir).features.onsetMs, predelayMs, 1.0) << predelayMs;
    }
}
