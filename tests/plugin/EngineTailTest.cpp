/*
 * Checks that the processor's reported tail length covers how long its output actually rings, and
 * that a quiet input at one corner dies away rather than growing. Each ReportedTail case applies a
 * Corner's settings and may load a long captured profile. It then prepares the processor, feeds
 * about a second of full-scale noise, renders silence past the reported tail and finds the last
 * sample above -80 dBFS. The LateLoop test prepares the same way at one corner, feeds about a
 * second of -80 dBFS noise and then sixty seconds of silence, and bounds the peak, the final
 * second and every late-network line's loop gain.
 */
#include "plugin/ParameterIds.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "tests/support/ParameterSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace ids = tarnwhistle::ParameterIds;

namespace
{
using Settings = tarnwhistle::test::ParameterSettings;
using tarnwhistle::test::applySettings;

/** A long captured cathedral: the longest band decays a capture can give. */
tarnwhistle::DnaProfile longCapturedProfile()
{
    tarnwhistle::DnaProfile profile;
    profile.valid = true;
    profile.familyName = "Cathedral";
    profile.analysisConfidence = 0.95f;
    profile.predelayMs = 40.0f;
    profile.decaySeconds = 15.0f;
    profile.spaceSize = 1.0f;
    profile.distanceReferenceMeters = 12.0f;
    profile.density = 0.9f;
    profile.diffusion = 0.9f;
    profile.width = 1.0f;
    profile.earlyMix = 0.3f;
    profile.lateMix = 1.0f;
    profile.primaryCharacterIndex = 5;
    profile.secondaryCharacterIndex = 1;
    profile.morphAmount = 0.5f;
    // Eight taps at 10, 22, ... 94 ms with gain 1/(i+1) and pans alternating -0.5 and 0.5; for i =
    // 3 that is 46 ms, gain 0.25, pan 0.5.
    for (int i = 0; i < 8; ++i)
        profile.earlyTaps.push_back({10.0f + 12.0f * static_cast<float>(i), 1.0f / static_cast<float>(i + 1),
                                     i % 2 == 0 ? -0.5f : 0.5f, 0.8f, 0.8f});
    profile.tailStructure.envelope = {{0.0f, 0.0f}, {1000.0f, -8.0f}, {4000.0f, -24.0f}, {12000.0f, -60.0f}};
    profile.tailStructure.lowRt = 12.5f;
    profile.tailStructure.midRt = 12.5f;
    profile.tailStructure.highRt = 12.5f;
    profile.tailStructure.stereoWidth = 1.0f;
    profile.tailStructure.modulationHint = 1.0f;
    return profile;
}

// One parameterised case: name becomes the test-name suffix through the lambda in the
// instantiation, and longProfile makes prepared load longCapturedProfile as the active library
// entry.
struct Corner
{
    const char* name;
    Settings settings;
    bool longProfile = false;
};

// Both character parameters take the same index, lateLevel and mix stay at 1 at either extreme so
// every case is fully wet, and clarity and transient run the other way: -1 at the top, 1 at the
// bottom.
Settings characterAt(int character, float extreme)
{
    // extreme 1: every control at its top; 0: every control at its bottom.
    const bool top = extreme > 0.5f;
    return {{ids::spaceCharacter, static_cast<float>(character)},
            {ids::morphTargetCharacter, static_cast<float>(character)},
            {ids::spaceSize, top ? 1.0f : 0.0f},
            {ids::density, top ? 1.0f : 0.0f},
            {ids::width, top ? 1.0f : 0.0f},
            {ids::clarity, top ? -1.0f : 1.0f},
            {ids::transient, top ? -1.0f : 1.0f},
            {ids::distance, top ? 20.0f : 0.0f},
            {ids::predelayMs, top ? 120.0f : 0.0f},
            {ids::lateLevel, 1.0f},
            {ids::mix, 1.0f}};
}

// Where a captured profile used to ring up on its own.
const Settings runawayCorner{{ids::spaceCharacter, 1.0f}, {ids::morphTargetCharacter, 1.0f},
                             {ids::spaceSize, 0.625f},    {ids::clarity, -1.0f},
                             {ids::density, 0.0f},        {ids::width, 1.0f},
                             {ids::morph, 1.0f}};

// Settings and the profile go in before prepareToPlay, so the processor is prepared with the
// corner already in place; it is returned for chaining.
SkelvaneAudioProcessor& prepared(SkelvaneAudioProcessor& processor, const Corner& corner, double rate, int blockSize)
{
    applySettings(processor, corner.settings);
    if (corner.longProfile)
        processor.setActiveLibraryEntry(std::nullopt, longCapturedProfile(), "long capture");
    processor.prepareToPlay(rate, blockSize);
    return processor;
}

double toDb(double x)
{
    // Values at or below 1e-30, zero included, give -600 dB instead of minus infinity.
    return 20.0 * std::log10(std::max(x, 1.0e-30));
}
} // namespace

//==============================================================================
class ReportedTail : public testing::TestWithParam<Corner>
{
};

TEST_P(ReportedTail, fullScaleNoiseIsBelowMinus80DbfsOnceTheReportedTailHasPassed)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    SkelvaneAudioProcessor processor;
    prepared(processor, GetParam(), rate, blockSize);
    const double before = processor.getTailLengthSeconds();

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, blockSize);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);

    // 48000 / 512 truncates to 93 blocks, about 0.99 s of noise.
    const int noiseBlocks = static_cast<int>(rate / blockSize);
    for (int b = 0; b < noiseBlocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample(c, i, noise(random));
        processor.processBlock(block, midi);
    }
    const double reported = processor.getTailLengthSeconds();
    // Predelay plus decay plus 0.2 s; with a 120 ms predelay and a 16 s decay the reported tail
    // must be at least 16.32 s.
    const double nominal = static_cast<double>(processor.getCurrentPredelayMs()) * 0.001 +
                           static_cast<double>(processor.getCurrentDecaySeconds()) + 0.2;
    EXPECT_GE(reported, nominal - 1.0e-6);
    // Known before any block ran already, near enough for a host that asks early.
    EXPECT_GE(before, 0.7 * reported);

    // Render well past the reported tail and note the last sample above -80 dBFS.
    const int tailBlocks = static_cast<int>((reported * 1.25 + 2.0) * rate / blockSize);
    int lastLoud = -1;
    for (int b = 0; b < tailBlocks; ++b)
    {
        block.clear();
        processor.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (!(std::abs(block.getSample(c, i)) < 1.0e-4f))
                    lastLoud = b * blockSize + i;
    }
    // Indices count from the first silent block, so this is the ring after the noise stopped, and
    // 0 if nothing passed -80 dBFS.
    const double ringSeconds = (lastLoud + 1) / rate;
    std::printf("%s: reported %.2f s (nominal %.2f s, before a block %.2f s), rings to -80 dBFS for %.2f s\n",
                GetParam().name, reported, nominal, before, ringSeconds);
    EXPECT_LE(ringSeconds, reported);
    // The render ends at 1.25 times the report plus 2 s, so this fails only when loud samples
    // reach into its last second.
    EXPECT_LT(ringSeconds, reported * 1.25 + 1.0) << "still ringing when the render ended";
}

// Sixteen cases: the defaults, each of the six characters at its top and bottom extreme, and three
// with the long captured profile loaded and morph at 1.
INSTANTIATE_TEST_SUITE_P(
    Corners, ReportedTail,
    testing::Values(Corner{"defaults", {}}, Corner{"roomTop", characterAt(0, 1)},
                    Corner{"roomBottom", characterAt(0, 0)}, Corner{"hallTop", characterAt(1, 1)},
                    Corner{"hallBottom", characterAt(1, 0)}, Corner{"plateTop", characterAt(2, 1)},
                    Corner{"plateBottom", characterAt(2, 0)}, Corner{"ambienceTop", characterAt(3, 1)},
                    Corner{"ambienceBottom", characterAt(3, 0)}, Corner{"chamberTop", characterAt(4, 1)},
                    Corner{"chamberBottom", characterAt(4, 0)}, Corner{"cathedralTop", characterAt(5, 1)},
                    Corner{"cathedralBottom", characterAt(5, 0)},
                    Corner{"longCaptureRunaway", runawayCorner, true},
                    Corner{"longCaptureTop", [] { auto s = characterAt(5, 1); s.push_back({ids::morph, 1.0f}); return s; }(), true},
                    Corner{"longCaptureBottom", [] { auto s = characterAt(1, 0); s.push_back({ids::morph, 1.0f}); return s; }(), true}),
    [](const testing::TestParamInfo<Corner>& param) { return std::string(param.param.name); });

//==============================================================================
TEST(LateLoop, aQuietCaptureAtTheRunawayCornerDiesAwayInsteadOfRingingUp)
{
    // Every line's loop gain used to be its feedback (capped) times the damping
    // gain (not capped): here above 1, so -80 dBFS of noise grew to +13 dBFS.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    SkelvaneAudioProcessor processor;
    prepared(processor, Corner{"runaway", runawayCorner, true}, rate, blockSize);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, blockSize);
    std::mt19937 random(9);
    // 10^(-4), the -80 dBFS bound of the noise.
    const float level = std::pow(10.0f, -80.0f / 20.0f);
    std::uniform_real_distribution<float> noise(-level, level);

    // 93 blocks make the nominal second; the loop runs 61 of them, 5673 blocks, with noise only in
    // the first and lastPeak taken only over the last.
    const int secondBlocks = static_cast<int>(rate / blockSize);
    float peak = 0.0f, lastPeak = 0.0f;
    for (int b = 0; b < 61 * secondBlocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample(c, i, b < secondBlocks ? noise(random) : 0.0f);
        processor.processBlock(block, midi);
        // getMagnitude gives the largest absolute sample across both channels.
        const float blockPeak = block.getMagnitude(0, blockSize);
        peak = std::max(peak, blockPeak);
        if (b >= 60 * secondBlocks)
            lastPeak = std::max(lastPeak, blockPeak);
    }
    std::printf("runaway corner: peak %.1f dBFS, last second %.1f dBFS\n", toDb(peak), toDb(lastPeak));
    // The peak may reach 40 dB above the input's -80 dBFS bound; the final second must be over 20
    // dB below it.
    EXPECT_LT(toDb(peak), -40.0);
    EXPECT_LT(toDb(lastPeak), -100.0);

    // Each line on both channels must report a loop gain below 0.9961.
    for (int c = 0; c < 2; ++c)
        for (int line = 0; line < tarnwhistle::LateNetwork::numLines; ++line)
            EXPECT_LT(processor.getEngine().getLateNetwork().getLineLoopGain(c, line), 0.9961f)
                << "channel " << c << " line " << line;
}
