/*
 * Tests ReverbEngine by running seeded noise, silence or an impulse through prepared engines and
 * checking the output, the trace points and the internal getters. `noise` makes buffers that can
 * be reproduced exactly. `run` feeds a buffer through `process` in place, in blocks.
 * `CountingSink` records every trace point, and `maxDifference` compares outputs sample by sample.
 * Every test calls `prepareToPlay` before it processes anything. The last test also calls
 * `updateToneShelves` before each block, and `forgetBlockTerms` on one of its two engines, so that
 * kept results can be compared with results worked out from scratch.
 */
#include "plugin/engine/ReverbEngine.h"
#include "tests/plugin/EngineTargetsFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using tarnwhistle::EngineTargets;
using tarnwhistle::ReverbEngine;
namespace fixtures = tarnwhistle::test;

namespace
{
// The generator is seeded, so two calls with the same arguments give bit-identical buffers, filled
// uniformly in [-0.5, 0.5). The first test depends on this to give both of its inputs the same
// channel 0.
juce::AudioBuffer<float> noise(int channels, int samples, unsigned seed = 11)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, value(random));
    return buffer;
}

// Records dry and wet levels in call order, one entry per trace point. The tests count the entries
// to check how often points are produced.
struct CountingSink final : tarnwhistle::OutputTraceSink
{
    void pushTracePoint(float dry, float wet) noexcept override
    {
        dryLevels.push_back(dry);
        wetLevels.push_back(wet);
    }
    std::vector<float> dryLevels, wetLevels;
};

/** Runs `signal` through `engine` in blocks of `blockSize`, in place. */
void run(ReverbEngine& engine, juce::AudioBuffer<float>& signal, int inputs, int outputs,
         const EngineTargets& t, bool early, bool late, int blockSize,
         tarnwhistle::OutputTraceSink* sink = nullptr)
{
    // Flushes denormals for the whole run, so samples that decay towards zero in the tails stay
    // cheap and do not depend on the block.
    const juce::ScopedNoDenormals noDenormals;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // The last block may be short. For example, 5000 samples in blocks of 333 give 15 full
        // blocks (4995 samples) and then one block of 5.
        const int n = std::min(blockSize, signal.getNumSamples() - start);
        // This buffer refers into `signal`'s own channel memory, starting at `start`, so `process`
        // writes its output straight back into `signal` without a copy.
        juce::AudioBuffer<float> block(signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        engine.process(block, inputs, outputs, t, early, late, sink);
    }
}

// Returns the largest absolute sample difference over the first `channels` channels. The sample
// count comes from `a`, so `b` must be at least as long.
float maxDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
{
    float worst = 0.0f;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max(worst, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return worst;
}
} // namespace

TEST(ReverbEngine, monoInputFeedsBothOutputsLikeADuplicatedStereoInput)
{
    constexpr double rate = 48000.0;
    const auto t = fixtures::defaultEngineTargets(rate);

    // Both buffers use seed 11, so their channel 0 is identical. `mono` then has channel 1
    // cleared, while `duplicated` copies channel 0 into channel 1.
    auto mono = noise(2, 9600);
    mono.clear(1, 0, mono.getNumSamples()); // the processor clears outputs without an input
    auto duplicated = noise(2, 9600);
    duplicated.copyFrom(1, 0, duplicated, 0, 0, duplicated.getNumSamples());

    ReverbEngine a, b;
    a.prepareToPlay(rate, 512, 2);
    b.prepareToPlay(rate, 512, 2);
    run(a, mono, 1, 2, t, true, true, 512);
    run(b, duplicated, 2, 2, t, true, true, 512);

    // An exact zero is required: a single input spread to two outputs must be bit-identical to a
    // stereo input whose channels are equal.
    EXPECT_EQ(maxDifference(mono, duplicated, 2), 0.0f);
    // The RMS over samples 4800 to 9600 of channel 1 shows that the right output is fed even
    // though its input channel was cleared.
    EXPECT_GT(mono.getRMSLevel(1, 4800, 4800), 1.0e-3f);
    EXPECT_NE(mono.getSample(0, 5000), mono.getSample(1, 5000)) << "the stereo stage runs on the wet signal";
}

TEST(ReverbEngine, withBothSectionsOffOnlyTheFilteredDryPathRemains)
{
    // Also covers one output channel: no mid/side, the trace levels are that channel's.
    constexpr double rate = 44100.0;
    auto t = fixtures::defaultEngineTargets(rate);
    t.outputGain = 0.5f;
    t.dryGain = 0.93f;
    t.dryToneHz = 15000.0f;

    for (const int channels : {1, 2})
    {
        auto signal = noise(channels, 4096);
        const auto input = signal;
        ReverbEngine engine;
        engine.prepareToPlay(rate, 256, channels);
        CountingSink sink;
        run(engine, signal, channels, channels, t, false, false, 256, &sink);

        // This is the coefficient of a one-pole lowpass. At 44100 Hz and 15000 Hz, 2π·15000/44100
        // ≈ 2.137, exp(-2.137) ≈ 0.118, so a ≈ 0.882.
        const float a =
            1.0f - std::exp(-2.0f * juce::MathConstants<float>::pi * 15000.0f / static_cast<float>(rate));
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            float state = 0.0f;
            for (int i = 0; i < signal.getNumSamples(); ++i)
            {
                // A reference one-pole filter per channel, scaled by dryGain times outputGain:
                // 0.93 × 0.5 = 0.465.
                state += (input.getSample(c, i) - state) * a;
                const float expected = state * 0.93f * 0.5f;
                ASSERT_NEAR(signal.getSample(c, i), expected, 1.0e-6f) << "channel " << c << " sample " << i;
                // Only the first 1024 samples count towards the peak, because the first trace
                // point covers just that stretch.
                if (i < 1024)
                    peak = std::max(peak, std::abs(expected));
            }
        }
        // 4096 samples give 4096 / 1024 = 4 trace points. With both sections off, every wet level
        // is exactly zero.
        ASSERT_EQ(sink.wetLevels.size(), 4u);
        for (const float wet : sink.wetLevels)
            EXPECT_EQ(wet, 0.0f);
        if (channels == 1)
        {
            // For one channel, the dry trace level equals the square root of the peak magnitude of
            // the first 1024 output samples.
            EXPECT_NEAR(sink.dryLevels[0], std::sqrt(peak), 1.0e-5f);
        }
    }
}

TEST(ReverbEngine, tailOffSilencesTheLateOutputAndFreezesTheNetwork)
{
    constexpr double rate = 48000.0;
    const auto t = fixtures::defaultEngineTargets(rate);
    ReverbEngine engine;
    engine.prepareToPlay(rate, 512, 2);
    auto warm = noise(2, 48000);
    // One second of noise with only the tail on fills the late network before it is frozen.
    run(engine, warm, 2, 2, t, false, true, 512);

    const auto& network = engine.getLateNetwork();
    // These two values are snapshots taken from the late network. They are compared exactly once
    // the tail has been off.
    const float feedback = network.getLineFeedback(1, 7);
    const double delay = network.getLineDelaySamples(0, 30);

    // Silence in with the tail off and the early section off: once the tone
    // shelves have rung out, nothing but silence comes out.
    juce::AudioBuffer<float> silence(2, 24000);
    silence.clear();
    run(engine, silence, 2, 2, t, false, false, 512);
    // The first 4800 samples (0.1 s) are skipped so that the shelves can ring out. Everything
    // after them must be below 1e-7.
    EXPECT_LT(silence.getMagnitude(4800, silence.getNumSamples() - 4800), 1.0e-7f);
    // Exact equality shows that the network's state did not advance while the tail was off.
    EXPECT_EQ(network.getLineFeedback(1, 7), feedback);
    EXPECT_EQ(network.getLineDelaySamples(0, 30), delay);

    // Switched back on, the frozen tail is still there.
    silence.clear();
    run(engine, silence, 2, 2, t, false, true, 512);
    // With the input still silent, any energy in the first 4800 samples can only come from the
    // tail stored before the freeze.
    EXPECT_GT(silence.getRMSLevel(0, 0, 4800), 1.0e-3f);
}

TEST(ReverbEngine, aTracePointEvery1024Samples)
{
    constexpr double rate = 48000.0;
    const auto t = fixtures::defaultEngineTargets(rate);
    ReverbEngine engine;
    engine.prepareToPlay(rate, 512, 2);
    CountingSink sink;
    auto signal = noise(2, 512);
    run(engine, signal, 2, 2, t, true, true, 512, &sink);
    // One 512-sample block does not yet reach 1024 samples, so no point is emitted. The count
    // carries over between calls.
    EXPECT_TRUE(sink.dryLevels.empty());
    signal = noise(2, 512);
    // The second block brings the count to 1024, which gives the first point.
    run(engine, signal, 2, 2, t, true, true, 512, &sink);
    ASSERT_EQ(sink.dryLevels.size(), 1u);
    EXPECT_GT(sink.dryLevels[0], 0.0f);
    EXPECT_LE(sink.dryLevels[0], 1.0f);

    signal = noise(2, 5000);
    run(engine, signal, 2, 2, t, true, true, 333, &sink);
    // After the first 1024 samples, 5000 more cross the 1024-sample boundary four times, giving
    // five points in all. The remaining 904 samples are carried forward.
    EXPECT_EQ(sink.dryLevels.size(), 5u) << "four more points in 5000 samples, whatever the block size";
}

TEST(ReverbEngine, aNewRateResizesTheDistanceLineAndRemakesTheShelves)
{
    auto t = fixtures::defaultEngineTargets(44100.0);
    ReverbEngine engine;
    engine.prepareToPlay(44100.0, 512, 2);
    engine.updateToneShelves(t);
    // Both expected lengths equal three times the rate plus two: 3 × 44100 + 2 = 132302 and 3 ×
    // 96000 + 2 = 288002.
    EXPECT_EQ(engine.getDistanceLineLength(), 132302);
    const auto at44 = engine.getLowShelf(0).coefficients;

    engine.prepareToPlay(96000.0, 512, 2);
    engine.updateToneShelves(t);
    EXPECT_EQ(engine.getDistanceLineLength(), 288002);
    EXPECT_EQ(engine.getLateNetwork().getNetworkLineLength(), 225604); // ceil(2.35 x 96000) + 4
    const auto at96 = engine.getLowShelf(0).coefficients;
    EXPECT_NE(at44, at96) << "same dB values, new rate: the shelves are made again";
    // Shelf index 1 gets the same coefficients as index 0 after the remake.
    EXPECT_EQ(engine.getLowShelf(1).coefficients, at96);

    // Values that have not moved leave the coefficients alone; a new value remakes them.
    engine.updateToneShelves(t);
    // Calling again with the same targets must leave the coefficients exactly as they were.
    EXPECT_EQ(engine.getLowShelf(0).coefficients, at96);
    t.lowShelfDb += 2.0f;
    engine.updateToneShelves(t);
    EXPECT_NE(engine.getLowShelf(0).coefficients, at96);
    // Changing only the low shelf still leaves both high shelves equal to each other.
    EXPECT_EQ(engine.getHighShelf(0).coefficients, engine.getHighShelf(1).coefficients);
}

TEST(ReverbEngine, aLongerBlockThanPreparedGivesTheSameOutput)
{
    // The late network's smoothing depends on the block length, so compare with it off.
    constexpr double rate = 48000.0;
    const auto t = fixtures::defaultEngineTargets(rate);
    auto chunked = noise(2, 4000);
    auto whole = chunked;

    // Both engines receive 4000-sample blocks. `small` was prepared for only 64, yet its output
    // must be bit-identical.
    ReverbEngine small, large;
    small.prepareToPlay(rate, 64, 2);
    large.prepareToPlay(rate, 4000, 2);
    run(small, chunked, 2, 2, t, true, false, 4000);
    run(large, whole, 2, 2, t, true, false, 4000);
    EXPECT_EQ(maxDifference(chunked, whole, 2), 0.0f);
}

TEST(ReverbEngine, distanceDelayReadsAreSafeForAnyDelay)
{
    ReverbEngine engine;
    // At 8000 Hz the lines stay short. The 100 samples of noise put non-zero data into the
    // distance line before it is read.
    engine.prepareToPlay(8000.0, 64, 2);
    auto signal = noise(2, 100);
    run(engine, signal, 2, 2, fixtures::defaultEngineTargets(8000.0), false, false, 64);

    // Covers negative, zero, fractional, enormous, infinite and NaN delays. Only whether the
    // result is finite is checked.
    for (const float delay :
         {-5.0f, 0.0f, 0.5f, 1.0e9f, std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_TRUE(std::isfinite(engine.readDistanceDelay(0, delay))) << delay;
    // Index 5 is beyond the two prepared channels, and the read returns exactly 0.
    EXPECT_EQ(engine.readDistanceDelay(5, 1.0f), 0.0f);
}

TEST(ReverbEngine, aReflectionNearlyALineLengthLateArrivesOnTimeWhateverTheBlock)
{
    // A tap this far back is read sample by sample (the block-wise reads would
    // meet the block just written); both roads must give the same reflection.
    constexpr double rate = 8000.0;
    auto t = fixtures::defaultEngineTargets(rate);
    // A single tap, with the dry path silenced and a fully wet mix, so the output holds nothing
    // but the reflection.
    t.tapCount = 1;
    t.earlyTaps[0] = {1000.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    t.tapTimeScale = 2.95f; // 2.95 s of tap on top of distance and predelay
    t.earlyTimeMs = 2950.0f;
    t.earlySpreadMs = 44.0f;
    t.dryGain = 0.0f;
    t.mix = 1.0f;

    std::vector<juce::AudioBuffer<float>> outputs;
    // The small block takes the sample-by-sample road and the large one the block-wise road. Their
    // outputs must agree within 1e-6.
    for (const int blockSize : {16, 512})
    {
        juce::AudioBuffer<float> signal(2, 32768);
        signal.clear();
        // A unit impulse at sample 0 on both channels marks the time origin for the expected
        // arrival.
        signal.setSample(0, 0, 1.0f);
        signal.setSample(1, 0, 1.0f);
        ReverbEngine engine;
        engine.prepareToPlay(rate, blockSize, 2);
        run(engine, signal, 2, 2, t, true, false, blockSize);
        outputs.push_back(signal);
    }

    EXPECT_LT(maxDifference(outputs[0], outputs[1], 2), 1.0e-6f);
    // The arrival is distance plus predelay plus 2950 ms. At 8000 Hz, the 2950 ms alone is 23600
    // samples.
    const int arrival =
        static_cast<int>((t.distanceDelaySamples + t.predelaySamples) + 2950.0 * 0.001 * rate);
    // The 64-sample window starts 8 samples early to allow for the tap's smearing. Before that
    // window the output must be silent.
    EXPECT_GT(outputs[0].getMagnitude(0, arrival - 8, 64), 0.01f);
    EXPECT_LT(outputs[0].getMagnitude(0, 0, arrival - 8), 1.0e-6f);
}

TEST(ReverbEngine, termsKeptBetweenBlocksFollowEveryChange)
{
    // One engine keeps what it worked out from the targets while they hold;
    // the other works everything out again at every block. Through changes of
    // each kind the two must not differ by a single bit. Blocks of 100 in an
    // engine prepared for 64 run in pieces that are no whole stretch.
    constexpr double rate = 48000.0;
    // Pairs a label for failure messages with a function that changes the targets, a section
    // switch or the output count.
    struct Step
    {
        const char* what;
        void (*change)(EngineTargets&, bool& early, bool& late, int& outputs);
    };
    const Step steps[] = {
        {"a larger space (the network's size glides over many blocks)",
         [](EngineTargets& t, bool&, bool&, int&) { t.networkSizeScale = 1.6f; }},
        {"a quieter first tap", [](EngineTargets& t, bool&, bool&, int&) { t.earlyTaps[0].gain = 0.3f; }},
        {"another width", [](EngineTargets& t, bool&, bool&, int&) { t.width = 0.2f; }},
        // Each switch is followed by a change while it is off, so that what
        // is worked out then must not outlive the switch.
        {"the early section off", [](EngineTargets&, bool& early, bool&, int&) { early = false; }},
        {"a quieter second tap", [](EngineTargets& t, bool&, bool&, int&) { t.earlyTaps[1].gain = 0.2f; }},
        {"the early section on", [](EngineTargets&, bool& early, bool&, int&) { early = true; }},
        {"the tail off", [](EngineTargets&, bool&, bool& late, int&) { late = false; }},
        {"a tap further away", [](EngineTargets& t, bool&, bool&, int&) { t.earlyTaps[5].delayMs = 70.0f; }},
        {"the tail on", [](EngineTargets&, bool&, bool& late, int&) { late = true; }},
        {"one output", [](EngineTargets&, bool&, bool&, int& outputs) { outputs = 1; }},
        {"a wider spread", [](EngineTargets& t, bool&, bool&, int&) { t.tapCrossfeed = 0.4f; }},
        {"two outputs", [](EngineTargets&, bool&, bool&, int& outputs) { outputs = 2; }},
        {"a darker dry path", [](EngineTargets& t, bool&, bool&, int&) { t.dryToneHz = 15000.0f; }},
        {"a longer decay", [](EngineTargets& t, bool&, bool&, int&) { t.midRt = 6.0f; }},
    };

    // `keeping` holds on to what it has worked out between blocks. `forgetting` drops it before
    // every block through `forgetBlockTerms`.
    ReverbEngine keeping, forgetting;
    for (auto* engine : {&keeping, &forgetting})
        engine->prepareToPlay(rate, 64, 2);
    auto t = fixtures::defaultEngineTargets(rate);
    bool early = true, late = true;
    int outputs = 2;
    unsigned seed = 1;
    // Every block gets a new seed, so both engines see the same input within a block, while inputs
    // never repeat across blocks or calls.
    const auto play = [&](const char* what, int blockSize, int blocks)
    {
        for (int block = 0; block < blocks; ++block)
        {
            auto kept = noise(2, blockSize, seed++);
            auto fresh = kept;
            // Both engines get the shelf update before each block, so the only difference left
            // between them is the kept terms.
            keeping.updateToneShelves(t);
            forgetting.updateToneShelves(t);
            keeping.process(kept, 2, outputs, t, early, late, nullptr);
            forgetting.forgetBlockTerms();
            forgetting.process(fresh, 2, outputs, t, early, late, nullptr);
            // Only the active output channels are compared. The ASSERT stops the run at the first
            // block that differs.
            ASSERT_EQ(maxDifference(kept, fresh, outputs), 0.0f) << what << ", block " << block;
        }
    };

    // The late feed's first taps lie some 90 ms behind the input: from
    // silence, each run plays until the tail rings.
    const juce::ScopedNoDenormals noDenormals;
    // 80 blocks of 100 samples make 8000 samples, about 167 ms at 48 kHz, which is long enough for
    // the tail to build up.
    play("defaults", 100, 80);
    for (const auto& step : steps)
    {
        step.change(t, early, late, outputs);
        // Each step runs 12 blocks (1200 samples, 25 ms) with the changed setting before the next
        // change.
        play(step.what, 100, 12);
    }
    for (auto* engine : {&keeping, &forgetting})
        engine->resetEngineState();
    play("after a reset", 100, 80);
    // The same targets and blocks at another rate: nothing but the rate changes.
    play("blocks of 48", 48, 12);
    for (auto* engine : {&keeping, &forgetting})
        engine->prepareToPlay(96000.0, 64, 2);
    // 320 blocks of 48 samples make 15360 samples, 160 ms at 96 kHz, so the tail rings again after
    // the re-preparation.
    play("prepared again at another rate", 48, 320);
}
