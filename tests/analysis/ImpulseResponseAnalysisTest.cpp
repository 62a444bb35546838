/*
 * Tests `analyseImpulseResponse` and `analyseImpulseResponseAudio` against synthetic responses. A
 * fixture gives each test a fresh temporary folder, writes buffers into it as float WAV files and
 * deletes it afterwards. The tests check four things: the exact message, notes and profile fields
 * for a known sparse impulse; the exact texts and empty invalid profiles for four failing inputs;
 * the channel-layout label in the message; and that a noise tail's width and decay are measured
 * from the audio.
 */
#include "analysis/ImpulseResponseAnalysis.h"

#include "tests/support/NoiseImpulseResponse.h"

#include <gtest/gtest.h>

using namespace tarnwhistle;

namespace
{
class ImpulseResponseAnalysis : public testing::Test
{
protected:
    // `getNonexistentChildFile` picks an unused name each time, so runs never share or overwrite
    // files. `ASSERT_TRUE` ends the test if the folder cannot be made.
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("tarnwhistle-analysis", "");
        ASSERT_TRUE(folder.createDirectory());
    }

    // Removes the folder together with every file the test wrote into it.
    void TearDown() override { folder.deleteRecursively(); }

    // A failed write is recorded as a non-fatal failure, but the file is still returned, so the
    // analysis then sees it missing or broken.
    juce::File write(const juce::String& name, const juce::AudioBuffer<float>& samples, double rate = 48000.0)
    {
        const auto file = folder.getChildFile(name);
        EXPECT_TRUE(test::writeFloatWav(file, samples, rate));
        return file;
    }

    // Every channel gets the same impulses on silence. Each pair is a sample index, which must be
    // below `length`, and its value.
    static juce::AudioBuffer<float> impulses(int channels, int length,
                                             const std::vector<std::pair<int, float>>& positions)
    {
        juce::AudioBuffer<float> buffer(channels, length);
        buffer.clear();
        for (int c = 0; c < channels; ++c)
            for (const auto& [index, value] : positions)
                buffer.setSample(c, index, value);
        return buffer;
    }

    juce::File folder;
};

// Reads the bytes as UTF-8, so the non-ASCII separators compare equal to those in the analysis
// messages.
juce::String dotted(const char* utf8)
{
    return juce::String(juce::CharPointer_UTF8(utf8));
}
} // namespace

TEST_F(ImpulseResponseAnalysis, knownIrGivesItsMessageNotesAndProfile)
{
    // Direct sound, one reflection at 30 ms and one at 200 ms in half a second of
    // mono: a short, bright, sparse response.
    const auto file = write("known.wav", impulses(1, 24000, {{0, 1.0f}, {1440, 0.5f}, {9600, 0.25f}}));
    // Filled by the analysis with either the load summary or the failure text.
    juce::String message;
    const auto profile = analyseImpulseResponse(file, message);

    ASSERT_TRUE(profile.valid) << message;
    EXPECT_EQ(message, dotted("Loaded known.wav as Plate \xc2\xb7 mono \xc2\xb7 72% \xc2\xb7 0.60 s"));
    EXPECT_EQ(profile.analysisNotes,
              "conf 72%  |  active 0.20 s  |  direct 76%  |  early taps 1  |  tap peak "
              "1.00  |  tap mean 1.00  |  hot input  |  zero-predelay");
    EXPECT_EQ(profile.sourceName, "known.wav");
    EXPECT_EQ(profile.sourcePath, file.getFullPathName());
    EXPECT_EQ(profile.familyName, "Plate");
    EXPECT_EQ(profile.sourceChannelCount, 1);
    EXPECT_DOUBLE_EQ(profile.sourceSampleRate, 48000.0);
    EXPECT_NEAR(profile.decaySeconds, 0.6f, 1.0e-6f);
    // Energies are 1, 0.25 and 0.0625, summing to 1.3125, so the direct share is 1/1.3125 ≈ 0.762,
    // which the notes show as 76%.
    EXPECT_NEAR(profile.directEnergyRatio, 1.0f / 1.3125f, 1.0e-3f);
    ASSERT_EQ(profile.earlyTaps.size(), 1u);
    // 1440 samples at 48000 Hz is 30 ms. The reflection at 9600 samples (200 ms) is not among the
    // taps.
    EXPECT_NEAR(profile.earlyTaps[0].delayMs, 30.0f, 0.01f);
    EXPECT_FLOAT_EQ(profile.earlyTaps[0].pan, 0.0f);
    // Mono: no measured width, so the centre-heavy balance of a narrow source.
    EXPECT_NEAR(profile.msBalance, 0.452f, 1.0e-6f);
    EXPECT_FLOAT_EQ(profile.tailStructure.stereoWidth, profile.width) << "taken from the voicing";
    EXPECT_GE(profile.spectralTilt, -1.0f);
    EXPECT_LE(profile.spectralTilt, 1.0f);
}

TEST_F(ImpulseResponseAnalysis, failuresGiveAnInvalidProfileAndTheirText)
{
    // A constant 0.25 on both channels for 0.1 s, expected to read as silent.
    juce::AudioBuffer<float> constant(2, 4800);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(constant.getWritePointer(c), 0.25f, 4800);

    // One noise channel is copied to a second channel and inverted, so the two channels sum to
    // zero; the expected text is about tail energy.
    auto antiPhase = test::NoiseImpulseResponse{48000.0, 1, 0.4}.render();
    antiPhase.setSize(2, antiPhase.getNumSamples(), true);
    antiPhase.copyFrom(1, 0, antiPhase, 0, 0, antiPhase.getNumSamples());
    antiPhase.applyGain(1, 0, antiPhase.getNumSamples(), -1.0f);

    // A `.wav` name holding plain text, so it exists but cannot be opened as audio.
    const auto notAudio = folder.getChildFile("text.wav");
    notAudio.replaceWithText("not audio");

    const std::pair<juce::File, const char*> cases[]{
        {folder.getChildFile("missing.wav"), "IR source was not found"},
        {notAudio, "Could not open IR file"},
        {write("dc.wav", constant), "IR is effectively silent"},
        {write("antiphase.wav", antiPhase), "IR tail energy is too low"},
    };
    // Each failure must give an invalid profile, exactly its text, no source path and no early
    // taps.
    for (const auto& [file, text] : cases)
    {
        juce::String message;
        const auto profile = analyseImpulseResponse(file, message);
        EXPECT_FALSE(profile.valid) << text;
        EXPECT_EQ(message, text);
        EXPECT_TRUE(profile.sourcePath.isEmpty()) << text;
        EXPECT_TRUE(profile.earlyTaps.empty()) << text;
    }
}

TEST_F(ImpulseResponseAnalysis, layoutOfTheSourceShowsInTheMessage)
{
    // Audio is handed in directly as `IrSourceAudio`, skipping the file reader.
    const auto noise = test::NoiseImpulseResponse{48000.0, 2, 0.8}.render();
    IrSourceAudio source;
    source.samples = noise;
    source.sampleRate = 48000.0;
    source.sourceName = "set split";

    // Only the stated channel count and the split flag change. Forty channels show as "16ch" and
    // the count is capped at 16, even though the samples stay two channels.
    const std::tuple<bool, int, const char*> cases[]{{false, 2, "stereo"},
                                                     {false, 6, "6ch interleaved"},
                                                     {true, 6, "6ch split"},
                                                     {false, 40, "16ch interleaved"}};
    for (const auto& [split, channels, layout] : cases)
    {
        source.isSplitSet = split;
        source.sourceChannelCount = channels;
        juce::String message;
        const auto profile = analyseImpulseResponseAudio(source, message);
        ASSERT_TRUE(profile.valid) << message;
        // The layout label must sit between middle-dot separators.
        EXPECT_TRUE(message.contains(dotted("\xc2\xb7 ") + layout + dotted(" \xc2\xb7"))) << message;
        EXPECT_EQ(profile.sourceChannelCount, std::min(channels, 16));
    }
}

TEST_F(ImpulseResponseAnalysis, stereoNoiseTailIsMeasuredNotFilledIn)
{
    test::NoiseImpulseResponse ir;
    ir.decaySeconds = 1.2;
    // A fixed seed makes the noise the same on every run.
    ir.seed = 5;
    juce::String message;
    const auto profile = analyseImpulseResponse(write("hall.wav", ir.render()), message);
    ASSERT_TRUE(profile.valid) << message;

    // Independent channels: correlation near 0, so a wide image.
    EXPECT_GT(profile.tailStructure.stereoWidth, 0.9f);
    // A six-entry envelope, with `lowRt` within 10% of the 1.2 s decay that was rendered.
    ASSERT_EQ(profile.tailStructure.envelope.size(), 6u);
    EXPECT_NEAR(profile.tailStructure.lowRt, 1.2f, 0.12f);
    // Two distinct character indices in 0..5, with morph and confidence inside their bounds.
    EXPECT_GE(profile.primaryCharacterIndex, 0);
    EXPECT_LE(profile.primaryCharacterIndex, 5);
    EXPECT_NE(profile.primaryCharacterIndex, profile.secondaryCharacterIndex);
    EXPECT_GE(profile.morphAmount, 0.08f);
    EXPECT_LE(profile.morphAmount, 0.82f);
    EXPECT_GE(profile.analysisConfidence, 0.42f);
    EXPECT_LE(profile.analysisConfidence, 0.96f);
}
