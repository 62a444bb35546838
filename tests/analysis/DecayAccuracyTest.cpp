/*
 * Renders synthetic noise impulse responses to 32-bit float WAV files and runs the full analysis
 * from disk. The tests check that known decay times come back within a tolerance, that trailing
 * silence or a DC offset changes nothing, and that predelay appears as the onset. Each file is
 * read twice: analyseImpulseResponse gives the profile, and loadIrSource followed by
 * measureImpulseResponse gives the raw features the profile does not keep. SetUp makes a fresh
 * folder and TearDown deletes it with every file in it.
 */
#include "analysis/ImpulseResponseAnalysis.h"
#include "analysis/IrMeasurement.h"
#include "analysis/IrSourceLoader.h"

#include "tests/support/NoiseImpulseResponse.h"

#include <gtest/gtest.h>

using namespace tarnwhistle;

namespace
{
// This pairs the profile with the measurement taken from the same file.
struct Analysed
{
    DnaProfile profile;
    IrMeasurement measurement;
};

/** Noise IRs written as 32-bit float WAV files and analysed from disk. */
class DecayAccuracy : public testing::Test
{
protected:
    void SetUp() override
    {
        // getNonexistentChildFile picks a name not already present, so leftovers from another run
        // do not clash with this folder.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("tarnwhistle-decay", "");
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    Analysed analyse(const test::NoiseImpulseResponse& ir)
    {
        const auto file = folder.getNonexistentChildFile("ir", ".wav");
        // EXPECT rather than ASSERT lets the helper still return. A failed write then shows up as
        // an invalid profile together with its message.
        EXPECT_TRUE(test::writeFloatWav(file, ir.render(), ir.sampleRate));

        Analysed result;
        juce::String message;
        result.profile = analyseImpulseResponse(file, message);
        EXPECT_TRUE(result.profile.valid) << message;

        // What the profile does not carry (the exact active length and onset) is
        // read from the measurement of the same file.
        juce::String failure;
        const auto source = loadIrSource(file, failure);
        EXPECT_TRUE(source.has_value()) << failure;
        if (source.has_value())
            result.measurement = measureImpulseResponse(*source, failure).value_or(IrMeasurement{});
        return result;
    }

    juce::File folder;
};

struct DecayCase
{
    double decaySeconds;
    unsigned int seed;
};

// The seven decays run from 0.3 s to 7 s. Each has its own fixed seed, so the noise differs
// between cases but is the same on every run.
constexpr DecayCase decayCases[]{{0.3, 11}, {0.6, 12}, {1.0, 13}, {2.0, 14}, {3.5, 15}, {5.0, 16}, {7.0, 17}};
} // namespace

TEST_F(DecayAccuracy, noiseDecaysAreRecoveredAndTrailingSilenceChangesNothing)
{
    for (const auto& c : decayCases)
    {
        SCOPED_TRACE(testing::Message() << "T = " << c.decaySeconds << " s");
        test::NoiseImpulseResponse ir;
        ir.decaySeconds = c.decaySeconds;
        ir.seed = c.seed;
        const auto plain = analyse(ir);
        const auto t = static_cast<float>(c.decaySeconds);

        // The broadband decay must land within 5 % and the mid and high band times within 8 %. For
        // T = 2 s that is ±0.1 s and ±0.16 s. The low band is only compared between runs below.
        EXPECT_NEAR(plain.profile.decaySeconds, t, 0.05f * t);
        EXPECT_NEAR(plain.profile.tailStructure.midRt, t, 0.08f * t);
        EXPECT_NEAR(plain.profile.tailStructure.highRt, t, 0.08f * t);

        // Same seed and decay, with 2 s of silence appended. The duration must grow by exactly 2 s
        // while the active length, family, notes and every decay stay within 1e-4·T.
        ir.paddingSeconds = 2.0;
        const auto padded = analyse(ir);
        const auto& a = plain.profile;
        const auto& b = padded.profile;
        EXPECT_NEAR(padded.measurement.features.durationSeconds,
                    plain.measurement.features.durationSeconds + 2.0f, 1.0e-4f);
        EXPECT_FLOAT_EQ(padded.measurement.features.activeSeconds, plain.measurement.features.activeSeconds);
        EXPECT_EQ(b.familyName, a.familyName);
        EXPECT_EQ(b.analysisNotes, a.analysisNotes);
        EXPECT_NEAR(b.decaySeconds, a.decaySeconds, 1.0e-4f * t);
        EXPECT_NEAR(b.tailStructure.lowRt, a.tailStructure.lowRt, 1.0e-4f * t);
        EXPECT_NEAR(b.tailStructure.midRt, a.tailStructure.midRt, 1.0e-4f * t);
        EXPECT_NEAR(b.tailStructure.highRt, a.tailStructure.highRt, 1.0e-4f * t);
    }
}

TEST_F(DecayAccuracy, anOffsetRoomPaddedWithSilenceStaysARoom)
{
    // An offset under the sound would turn the padding into a constant after a
    // whole-file DC removal, and 2 s of it would make this room read as a hall.
    test::NoiseImpulseResponse ir;
    // A 0.6 s decay with a small constant offset under the sound.
    ir.decaySeconds = 0.6;
    ir.dcOffset = 0.002f;
    ir.seed = 21;
    const auto plain = analyse(ir);
    ir.paddingSeconds = 2.0;
    const auto padded = analyse(ir);

    EXPECT_FLOAT_EQ(padded.measurement.features.activeSeconds, plain.measurement.features.activeSeconds);
    // The active length must stay under 1 s and the family must not be Hall, so the 2 s of padding
    // has not been counted as sound.
    EXPECT_LT(padded.measurement.features.activeSeconds, 1.0f);
    EXPECT_EQ(padded.profile.familyName, plain.profile.familyName);
    EXPECT_NE(padded.profile.familyName, "Hall");
    EXPECT_NEAR(padded.profile.decaySeconds, 0.6f, 0.03f);
    EXPECT_NEAR(padded.profile.tailStructure.midRt, 0.6f, 0.05f);
}

TEST_F(DecayAccuracy, predelayAppearsAsTheOnset)
{
    // Each onset must match its predelay within 1 ms. Only the 0 ms case, which is below 1 ms,
    // carries the zero-predelay note.
    for (const double predelayMs : {0.0, 5.0, 23.4, 60.0})
    {
        test::NoiseImpulseResponse ir;
        ir.decaySeconds = 0.8;
        ir.predelaySeconds = predelayMs / 1000.0;
        ir.seed = 31;
        const auto analysed = analyse(ir);
        EXPECT_NEAR(analysed.measurement.features.onsetMs, predelayMs, 1.0) << predelayMs;
        EXPECT_EQ(analysed.profile.analysisNotes.contains("zero-predelay"), predelayMs < 1.0) << predelayMs;
    }
}
