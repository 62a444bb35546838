/*
 * Stress tests for SkelvaneAudioProcessor at 48 kHz in 512-sample blocks. EngineStability plays a
 * minute of noise, then a minute of silence, through corner settings and requires finite output, a
 * last second below -100 dBFS, no subnormal samples, and that the engine falls asleep into exact
 * zeros. PluginDecayTime measures each stock character's decay from an impulse response and
 * records it beside the published value; NonFiniteInput feeds NaN, infinities and near-maximal
 * floats with sections on or off and requires finite output and a tail that still sounds
 * afterwards. The IdleEngine tests check when sleep starts, that sound wakes it in the same block,
 * and that a tail frozen by switching it off plays again.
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

struct Corner
{
    const char* name;
    Settings settings;
};

// Values are given in each parameter's own units and applied before prepareToPlay.
const Settings everyMaximum{{ids::distance, 20.0f},      {ids::spaceSize, 1.0f},
                            {ids::density, 1.0f},        {ids::clarity, 1.0f},
                            {ids::transient, 1.0f},      {ids::earlyLevel, 1.0f},
                            {ids::spaceCharacter, 5.0f}, {ids::morphTargetCharacter, 5.0f},
                            {ids::morph, 1.0f},          {ids::lateLevel, 1.0f},
                            {ids::predelayMs, 120.0f},   {ids::msBalance, 1.0f},
                            {ids::width, 1.0f},          {ids::mix, 1.0f},
                            {ids::output, 18.0f}};

// The late level, mix and output stay high, so even this corner's tail is heard at full level.
const Settings everyMinimum{{ids::distance, 0.0f},       {ids::spaceSize, 0.0f},
                            {ids::density, 0.0f},        {ids::clarity, -1.0f},
                            {ids::transient, -1.0f},     {ids::earlyLevel, 0.0f},
                            {ids::spaceCharacter, 0.0f}, {ids::morphTargetCharacter, 0.0f},
                            {ids::morph, 0.0f},          {ids::lateLevel, 1.0f},
                            {ids::predelayMs, 0.0f},     {ids::msBalance, -1.0f},
                            {ids::width, 0.0f},          {ids::mix, 1.0f},
                            {ids::output, 18.0f}};

// The heaviest character with the largest, densest, darkest space and the longest distance: the
// slowest tail the test expects.
const Settings darkestLongest{{ids::spaceCharacter, 5.0f}, {ids::morphTargetCharacter, 5.0f},
                              {ids::spaceSize, 1.0f},      {ids::density, 1.0f},
                              {ids::width, 1.0f},          {ids::clarity, -1.0f},
                              {ids::transient, -1.0f},     {ids::distance, 20.0f},
                              {ids::lateLevel, 1.0f},      {ids::mix, 1.0f},
                              {ids::output, 18.0f}};

const Settings widePlate{{ids::spaceCharacter, 2.0f}, {ids::spaceSize, 1.0f}, {ids::density, 0.0f},
                         {ids::clarity, -1.0f},       {ids::transient, 1.0f}, {ids::msBalance, -1.0f},
                         {ids::width, 1.0f},          {ids::lateLevel, 1.0f}, {ids::output, 18.0f}};

class EngineStability : public testing::TestWithParam<Corner>
{
};

std::string cornerName(const testing::TestParamInfo<Corner>& param)
{
    return param.param.name;
}
} // namespace

TEST_P(EngineStability, aMinuteOfNoiseThenSilenceStaysFiniteDecaysAndFallsAsleep)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    // 60 s at 48 kHz in 512-sample blocks is 5625 blocks.
    constexpr int noiseBlocks = static_cast<int>(60.0 * rate / blockSize);
    // The longest corners ring for most of a minute: short lines run at the
    // feedback cap of 0.996, an RT60 of some 40 s on their own.
    constexpr int silenceBlocks = static_cast<int>(60.0 * rate / blockSize);
    // Sleep waits until the slowest path has fallen 160 dB from the loudest
    // the output could be: for the longest corners well past the minute.
    constexpr int longestWaitBlocks = static_cast<int>(240.0 * rate / blockSize);

    SkelvaneAudioProcessor processor;
    applySettings(processor, GetParam().settings);
    processor.prepareToPlay(rate, blockSize);
    const auto& engine = processor.getEngine();

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, blockSize);
    std::mt19937 random(17);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // The loudest block of the last second of silence.
    float lastPeak = 0.0f;
    bool finite = true;
    // A decaying tail must not drift into subnormal numbers, which would make
    // it far dearer than the noise was.
    bool subnormal = false;
    const auto play = [&](bool noisy)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample(c, i, noisy ? noise(random) : 0.0f);
        processor.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = block.getSample(c, i);
                finite = finite && std::isfinite(x);
                subnormal = subnormal || std::fpclassify(x) == FP_SUBNORMAL;
            }
        // The peak of the louder channel in this block.
        return std::max(block.getMagnitude(0, 0, blockSize), block.getMagnitude(1, 0, blockSize));
    };

    int silentBlocksToSleep = -1;
    for (int b = 0; b < noiseBlocks + silenceBlocks; ++b)
    {
        const float peak = play(b < noiseBlocks);
        // The last rate / blockSize = 93 blocks, just under a second.
        if (b >= noiseBlocks + silenceBlocks - static_cast<int>(rate / blockSize))
            lastPeak = std::max(lastPeak, peak);
        // Counts silent blocks up to and including the first one after which the engine reports
        // idle.
        if (b >= noiseBlocks && silentBlocksToSleep < 0 && engine.isIdle())
            silentBlocksToSleep = b - noiseBlocks + 1;
    }
    EXPECT_TRUE(finite);
    // A floor of 1e-30 keeps log10 finite for an exactly silent second, reading as -600 dB.
    const double lastDb = 20.0 * std::log10(std::max(static_cast<double>(lastPeak), 1.0e-30));
    EXPECT_LT(lastDb, -100.0) << "peak of the last second";

    // Once the tail has died the engine sleeps: the network is skipped, so
    // the silence afterwards costs next to nothing, and it is exact silence.
    int waited = 0;
    while (!engine.isIdle() && waited < longestWaitBlocks)
    {
        play(false);
        ++waited;
    }
    ASSERT_TRUE(engine.isIdle()) << "still awake after " << (60.0 + waited * blockSize / rate)
                                 << " s of silence";
    // If sleep came only in the extra wait, its time is the whole minute plus the blocks waited.
    if (silentBlocksToSleep < 0)
        silentBlocksToSleep = silenceBlocks + waited;
    // Once asleep, a further second of silence must be exact zeros, and the engine must not wake
    // on its own.
    for (int b = 0; b < static_cast<int>(rate / blockSize); ++b)
    {
        ASSERT_EQ(play(false), 0.0f);
        ASSERT_TRUE(engine.isIdle());
    }
    EXPECT_TRUE(finite);
    EXPECT_FALSE(subnormal);
    std::printf("%s: last second %.1f dBFS, asleep after %.1f s of silence\n", GetParam().name, lastDb,
                silentBlocksToSleep * blockSize / rate);
}

INSTANTIATE_TEST_SUITE_P(Corners, EngineStability,
                         testing::Values(Corner{"defaults", {}}, Corner{"everyMaximum", everyMaximum},
                                         Corner{"everyMinimum", everyMinimum},
                                         Corner{"darkestLongest", darkestLongest},
                                         Corner{"widePlate", widePlate}),
                         cornerName);

//==============================================================================
namespace
{
/** Decay time from the Schroeder integral of the impulse response's energy,
    fitted between -5 and -35 dB and scaled to 60 dB. */
double schroederDecaySeconds(const std::vector<double>& energy, double rate)
{
    // integral[i] holds the energy from sample i to the end, summed from the back; integral[size]
    // is 0.
    std::vector<double> integral(energy.size() + 1, 0.0);
    for (std::size_t i = energy.size(); i-- > 0;)
        integral[i] = integral[i + 1] + energy[i];
    const double total = integral[0];
    const auto timeAt = [&](double db)
    {
        // Energy is a power, so -5 dB is total × 10^(-0.5), about 0.316 of the total.
        const double level = total * std::pow(10.0, db / 10.0);
        for (std::size_t i = 0; i < energy.size(); ++i)
            if (integral[i] <= level)
                return static_cast<double>(i) / rate;
        return static_cast<double>(energy.size()) / rate;
    };
    // A 30 dB span doubled to 60 dB: -5 dB at 0.1 s and -35 dB at 1.1 s give 2.0 s.
    return 2.0 * (timeAt(-35.0) - timeAt(-5.0));
}
} // namespace

class PluginDecayTime : public testing::TestWithParam<int>
{
};

TEST_P(PluginDecayTime, measuredBesideThePublishedDecay)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    // -1 stands for the default settings; 0 to 5 pick a stock character as both the character and
    // the morph target.
    const int character = GetParam();

    SkelvaneAudioProcessor processor;
    if (character >= 0)
        applySettings(processor, {{ids::spaceCharacter, static_cast<float>(character)},
                          {ids::morphTargetCharacter, static_cast<float>(character)}});
    applySettings(processor, {{ids::mix, 1.0f}});
    processor.setWetOnlyLatched(true); // the response of the reverb alone
    processor.prepareToPlay(rate, blockSize);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, blockSize);
    std::vector<double> energy;
    // 40 s of response, 3750 blocks, long enough for the fit to reach -35 dB.
    const int blocks = static_cast<int>(40.0 * rate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        block.clear();
        // A unit impulse at the first sample on both channels.
        if (b == 0)
            for (int c = 0; c < 2; ++c)
                block.setSample(c, 0, 1.0f);
        processor.processBlock(block, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const double l = block.getSample(0, i), r = block.getSample(1, i);
            // Left and right energy are summed, so one decay is fitted for both channels.
            energy.push_back(l * l + r * r);
        }
    }

    const double measured = schroederDecaySeconds(energy, rate);
    const double published = processor.getCurrentDecaySeconds();
    const auto names = SkelvaneAudioProcessor::getStockCharacterNames();
    const auto name = character >= 0 ? names[character] : juce::String("defaults");
    std::printf("%s: measured decay %.2f s, published %.2f s\n", name.toRawUTF8(), measured, published);
    RecordProperty("measuredSeconds", std::to_string(measured));
    RecordProperty("publishedSeconds", std::to_string(published));

    // Only broad bounds are checked; the published value is printed and recorded, not compared.
    EXPECT_GT(measured, 0.2);
    EXPECT_LT(measured, 30.0);
}

INSTANTIATE_TEST_SUITE_P(StockCharacters, PluginDecayTime, testing::Values(-1, 0, 1, 2, 3, 4, 5));

//==============================================================================
struct NonFiniteCase
{
    const char* name;
    Settings settings;
};

class NonFiniteInput : public testing::TestWithParam<NonFiniteCase>
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        // Settings go in before prepareToPlay, as in the other corner tests.
        applySettings(processor, GetParam().settings);
        processor.prepareToPlay(rate, blockSize);
    }

    void fillWithNoise(float scale = 1.0f)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample(c, i, scale * noise(random));
    }

    void process() { processor.processBlock(block, midi); }

    bool finite() const
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite(block.getSample(c, i)))
                    return false;
        return true;
    }

    /** Plays noise for a while, as music was playing before the bad input. */
    void playNoise(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            fillWithNoise();
            process();
        }
    }

    /** Afterwards every block is finite and the reverb still sounds. */
    void expectRecovery()
    {
        for (int b = 0; b < 200; ++b)
        {
            fillWithNoise();
            process();
            ASSERT_TRUE(finite()) << "block " << b << " after";
        }
        // Still sounding, not muted.
        EXPECT_GT(block.getRMSLevel(0, 0, blockSize), 1.0e-3f);
    }

    SkelvaneAudioProcessor processor;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block{2, blockSize};
    std::mt19937 random{3};
    std::uniform_real_distribution<float> noise{-0.5f, 0.5f};
};

TEST_P(NonFiniteInput, isReadAsSilenceAndTheNextBlockIsFinite)
{
    playNoise(20);

    fillWithNoise();
    // NaN and infinities land on different samples of each channel, so each channel's handling is
    // hit separately.
    block.setSample(0, 100, std::numeric_limits<float>::quiet_NaN());
    block.setSample(1, 101, std::numeric_limits<float>::quiet_NaN());
    block.setSample(0, 300, std::numeric_limits<float>::infinity());
    block.setSample(1, 301, -std::numeric_limits<float>::infinity());
    process();
    EXPECT_TRUE(finite()) << "the block that carried them";

    expectRecovery();
}

TEST_P(NonFiniteInput, finiteInputNearTheLargestFloatGivesFiniteOutput)
{
    // A test signal that sweeps through extreme values: finite, but any gain
    // above one (or a sum of two) takes it past the float range.
    constexpr float largest = std::numeric_limits<float>::max();
    playNoise(20);

    for (int b = 0; b < 4; ++b)
    {
        fillWithNoise(2.0f * largest);
        // The largest positive and most negative floats, alone and on separate samples, so a gain
        // above one or a sum of two overflows.
        block.setSample(0, 7, largest);
        block.setSample(1, 7, largest);
        block.setSample(0, 8, std::numeric_limits<float>::lowest());
        block.setSample(1, 9, std::numeric_limits<float>::lowest());
        process();
        ASSERT_TRUE(finite()) << "extreme block " << b;
    }

    expectRecovery();
}

INSTANTIATE_TEST_SUITE_P(
    Sections, NonFiniteInput,
    testing::Values(NonFiniteCase{"defaults", {}},
                    NonFiniteCase{"everySectionOff", {{ids::earlyEnabled, 0.0f}, {ids::lateEnabled, 0.0f}}},
                    NonFiniteCase{"tailOff", {{ids::lateEnabled, 0.0f}}},
                    NonFiniteCase{"everyMaximum", everyMaximum},
                    NonFiniteCase{"loudWetOnly",
                                  {{ids::mix, 1.0f}, {ids::output, 18.0f}, {ids::predelayMs, 0.0f},
                                   {ids::distance, 0.0f}}}),
    [](const testing::TestParamInfo<NonFiniteCase>& param) { return std::string(param.param.name); });

//==============================================================================
TEST(IdleEngine, sleepsOnceTheTailHasDiedAwayGivesExactSilenceAndWakesOnSound)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    SkelvaneAudioProcessor processor;
    processor.prepareToPlay(rate, blockSize);
    const auto& engine = processor.getEngine();

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, blockSize);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const auto play = [&](bool sound)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample(c, i, sound ? noise(random) : 0.0f);
        processor.processBlock(block, midi);
        return std::max(block.getMagnitude(0, 0, blockSize), block.getMagnitude(1, 0, blockSize));
    };

    // 93 blocks, just under a second.
    const int second = static_cast<int>(rate / blockSize);
    for (int b = 0; b < second; ++b)
        play(true);
    EXPECT_FALSE(engine.isIdle());

    // Awake while the tail still sounds; the last block before sleep is below -120 dBFS.
    int silentBlocks = 0;
    float lastAwakePeak = 1.0f;
    // Silence is played until sleep, bounded at 90 s.
    while (!engine.isIdle() && silentBlocks < 90 * second)
    {
        lastAwakePeak = play(false);
        ++silentBlocks;
    }
    ASSERT_TRUE(engine.isIdle()) << "still awake after 90 s of silence";
    // Sleep starts only once a block's peak is below 1e-6, -120 dBFS.
    EXPECT_LT(lastAwakePeak, 1.0e-6f);
    EXPECT_GE(silentBlocks * blockSize / rate, 3.0) << "the distance line alone holds 3 s";
    std::printf("asleep after %.1f s of silence (reported tail %.1f s)\n", silentBlocks * blockSize / rate,
                processor.getTailLengthSeconds());

    for (int b = 0; b < second; ++b)
        ASSERT_EQ(play(false), 0.0f);

    // Sound wakes it within the same block.
    EXPECT_GT(play(true), 1.0e-3f);
    EXPECT_FALSE(engine.isIdle());
}

TEST(IdleEngine, aTailSwitchedBackOnPlaysWhatItFroze)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    SkelvaneAudioProcessor processor;
    // Only the tail sounds, and wet only, so its level is all that is measured.
    applySettings(processor, {{ids::earlyEnabled, 0.0f}, {ids::mix, 1.0f}});
    processor.setWetOnlyLatched(true);
    processor.prepareToPlay(rate, blockSize);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, blockSize);
    std::mt19937 random(12);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const int second = static_cast<int>(rate / blockSize);
    const auto play = [&](bool sound)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample(c, i, sound ? noise(random) : 0.0f);
        processor.processBlock(block, midi);
        // Only the left channel's peak is used.
        return block.getMagnitude(0, 0, blockSize);
    };
    for (int b = 0; b < second; ++b)
        play(true);

    // Switching the tail off lets the engine fall asleep while the tail still holds its state.
    applySettings(processor, {{ids::lateEnabled, 0.0f}});
    // Bounded at 5 s; the engine must be asleep by then.
    for (int b = 0; b < 5 * second && !processor.getEngine().isIdle(); ++b)
        play(false);
    ASSERT_TRUE(processor.getEngine().isIdle());

    // Switched back on with silent input, the tail must replay what it held when switched off.
    applySettings(processor, {{ids::lateEnabled, 1.0f}});
    float peak = 0.0f;
    for (int b = 0; b < second / 2; ++b)
        peak = std::max(peak, play(false));
    EXPECT_GT(peak, 1.0e-3f) << "the frozen tail was lost";
}
