/*
 * Runs the processor's audio path with noise. The tests check that processBlock allocates nothing
 * once warmed up while parameters move, even for blocks longer than announced. They also check
 * that a mono input reaches both outputs whatever stale data sits in the second channel, and that
 * the wet-only latch and its release work. The remaining tests cover the output trace's cadence,
 * the tail length, finite output from a profile full of NaN and infinity, and that rendering in
 * other block lengths sounds the same. setParameter and fillNoise feed every test. renderInBlocks
 * and differenceDb compare whole renders in decibels.
 */
#include "plugin/ParameterIds.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "tests/plugin/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace ids = tarnwhistle::ParameterIds;

namespace
{
void setParameter(SkelvaneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    // A failed ASSERT here returns only from this helper, and the calling test goes on.
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Only the first `channels` channels get noise; any later channel is left as it was.
void fillNoise(juce::AudioBuffer<float>& buffer, std::mt19937& random, int channels)
{
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, value(random));
}
} // namespace

TEST(ProcessorAudio, noAllocationPerBlockAfterWarmUpWithParametersMoving)
{
    {
        // The counter itself sees an allocation.
        const tarnwhistle::test::AllocationCounter counter;
        // The static volatile pointer makes the store observable, so the new and delete pair
        // cannot be dropped. The vector object and its 16 floats are two allocations.
        static std::vector<float>* volatile escape = nullptr;
        escape = new std::vector<float>(16);
        delete escape;
        ASSERT_GE(counter.count(), 2u);
    }

    SkelvaneAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    juce::MidiBuffer midi;
    std::mt19937 random(5);
    juce::AudioBuffer<float> block(2, 512);
    // 1536 is three times the 512 announced to prepareToPlay, so every tenth block is longer than
    // the prepared size.
    juce::AudioBuffer<float> longBlock(2, 1536); // longer than announced: processed in pieces
    // Eight blocks run before counting starts, so allocations made on first use are not counted.
    for (int i = 0; i < 8; ++i)
    {
        fillNoise(block, random, 2);
        processor.processBlock(block, midi);
    }

    std::size_t allocations = 0;
    for (int i = 0; i < 300; ++i)
    {
        const float phase = static_cast<float>(i) / 300.0f;
        setParameter(processor, ids::distance, 20.0f * phase);
        setParameter(processor, ids::spaceSize, 1.0f - phase);
        setParameter(processor, ids::density, phase);
        setParameter(processor, ids::clarity, 2.0f * phase - 1.0f);
        setParameter(processor, ids::width, phase);
        setParameter(processor, ids::predelayMs, 120.0f * phase);
        // The character cycles through all six choices. The late stage is off for 10 of every 50
        // blocks and the early stage for 10 of every 70, so both switch on and off during the run.
        setParameter(processor, ids::spaceCharacter, static_cast<float>(i % 6));
        setParameter(processor, ids::morph, phase);
        setParameter(processor, ids::lateEnabled, i % 50 < 40 ? 1.0f : 0.0f);
        setParameter(processor, ids::earlyEnabled, i % 70 < 60 ? 1.0f : 0.0f);
        setParameter(processor, ids::mix, phase);
        auto& buffer = i % 10 == 9 ? longBlock : block;
        fillNoise(buffer, random, 2);

        // The counter spans only processBlock, so the parameter changes above do not count.
        const tarnwhistle::test::AllocationCounter counter;
        processor.processBlock(buffer, midi);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0u);
}

TEST(ProcessorAudio, monoInputReachesBothOutputsAndStaleOutputDataIsCleared)
{
    const auto render = [](float staleValue)
    {
        SkelvaneAudioProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        EXPECT_TRUE(processor.setBusesLayout(layout));
        processor.prepareToPlay(48000.0, 256);
        juce::MidiBuffer midi;
        std::mt19937 random(9);
        // 38 blocks of 256 samples give 9728 samples per channel.
        juce::AudioBuffer<float> out(2, 38 * 256);
        for (int start = 0; start < out.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> block(2, 256);
            // Only channel 0 gets noise, and channel 1 is filled with staleValue. Both renders use
            // seed 9, so the noise is the same.
            fillNoise(block, random, 1);
            for (int i = 0; i < 256; ++i)
                block.setSample(1, i, staleValue);
            processor.processBlock(block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom(c, start, block, c, 0, 256);
        }
        return out;
    };
    // Renders with a second channel of 0 and of 0.9 must match sample for sample, so whatever sits
    // in the second channel never reaches the output.
    const auto clean = render(0.0f);
    const auto stale = render(0.9f);
    for (int c = 0; c < 2; ++c)
    {
        // An RMS above 1e-3 on both channels shows the mono input reaches both outputs.
        EXPECT_GT(clean.getRMSLevel(c, 0, clean.getNumSamples()), 1.0e-3f);
        for (int i = 0; i < clean.getNumSamples(); ++i)
            ASSERT_EQ(clean.getSample(c, i), stale.getSample(c, i));
    }
}

TEST(ProcessorAudio, wetOnlyLatchRemovesTheDryPath)
{
    SkelvaneAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    setParameter(processor, ids::earlyEnabled, 0.0f);
    setParameter(processor, ids::lateEnabled, 0.0f);
    setParameter(processor, ids::mix, 1.0f);
    // With both stages off and mix at 1, the latch leaves no dry signal, so the block comes out
    // silent.
    processor.setWetOnlyLatched(true);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, 512);
    std::mt19937 random(1);
    fillNoise(block, random, 2);
    processor.processBlock(block, midi);
    EXPECT_EQ(block.getMagnitude(0, 512), 0.0f);

    // The test expects a mix just below 1 to release the latch, after which the dry signal is
    // heard again.
    setParameter(processor, ids::mix, 0.998f); // clears the latch
    EXPECT_FALSE(processor.isWetOnlyLatched());
    fillNoise(block, random, 2);
    processor.processBlock(block, midi);
    EXPECT_GT(block.getMagnitude(0, 512), 0.01f);
}

TEST(ProcessorAudio, tracePointEverySecond512SampleBlock)
{
    SkelvaneAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, 512);
    std::mt19937 random(2);

    fillNoise(block, random, 2);
    processor.processBlock(block, midi);
    auto trace = processor.copyOutputTrace();
    // One 512-sample block adds no trace point. The second one writes the first point, so one
    // point covers 1024 samples.
    EXPECT_FALSE(trace.fresh);
    EXPECT_EQ(trace.writeIndex, 0);

    fillNoise(block, random, 2);
    processor.processBlock(block, midi);
    trace = processor.copyOutputTrace();
    EXPECT_TRUE(trace.fresh);
    EXPECT_EQ(trace.writeIndex, 1);
    EXPECT_GT(trace.dry[0], 0.0f);

    // Preparing again starts an empty trace.
    processor.prepareToPlay(48000.0, 512);
    trace = processor.copyOutputTrace();
    EXPECT_FALSE(trace.fresh);
    EXPECT_EQ(trace.dry[0], 0.0f);
}

TEST(ProcessorAudio, tailLengthCoversTheLastEarlyReflection)
{
    SkelvaneAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    setParameter(processor, ids::lateEnabled, 0.0f);
    setParameter(processor, ids::earlyEnabled, 1.0f);
    setParameter(processor, ids::predelayMs, 120.0f);
    setParameter(processor, ids::distance, 20.0f);
    setParameter(processor, ids::spaceSize, 1.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, 512);
    block.clear();
    processor.processBlock(block, midi);
    // Predelay alone is 0.12 s; the reflections come after it.
    EXPECT_GT(processor.getTailLengthSeconds(), 0.12 + 0.12);

    setParameter(processor, ids::earlyEnabled, 0.0f);
    // With both stages off, the tail length is 0, read right after the parameter change with no
    // block processed.
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
}

TEST(ProcessorAudio, aProfileOfNonFiniteNumbersKeepsTheOutputFinite)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    tarnwhistle::DnaProfile hostile;
    hostile.valid = true;
    hostile.familyName = "Cathedral";
    // Every float field of the profile is set to NaN. The fields below get infinities, and the 40
    // early taps and 500 envelope points get a mix of both.
    for (auto* field :
         {&hostile.analysisConfidence, &hostile.predelayMs, &hostile.decaySeconds, &hostile.density,
          &hostile.diffusion, &hostile.width, &hostile.damping, &hostile.spaceSize, &hostile.earlyMix,
          &hostile.lateMix, &hostile.distanceReferenceMeters})
        *field = nan;
    hostile.clarity = inf;
    hostile.transientFocus = -inf;
    hostile.morphAmount = inf;
    hostile.earlyTaps.assign(40, {inf, nan, -inf, nan, inf});
    hostile.tailStructure.envelope.assign(500, {nan, inf});
    hostile.tailStructure.lowRt = inf;
    hostile.tailStructure.midRt = nan;
    hostile.tailStructure.highRt = -inf;

    SkelvaneAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    // No entry id is passed, only the hostile profile. Next, a snapshot built with the embedded IR
    // is applied, and full morph brings the profile into the sound.
    processor.setActiveLibraryEntry(std::nullopt, hostile, "hostile");
    processor.applySoundSnapshot(processor.createSoundSnapshotWithEmbeddedIR(1.0f));
    setParameter(processor, ids::morph, 1.0f);

    std::mt19937 random(5);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // Over 200 blocks, every output sample must be finite. The first bad sample stops the test and
    // names its block.
    for (int block = 0; block < 200; ++block)
    {
        fillNoise(buffer, random, 2);
        processor.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i))) << "block " << block;
    }
    EXPECT_TRUE(std::isfinite(processor.getTailLengthSeconds()));
}

namespace
{
/** The same stereo noise through a fresh processor in blocks of `blockSize`.
    Where `moveEvery` is not 0, Space Size and Distance take new values every
    `moveEvery` samples (a multiple of every block length compared). */
juce::AudioBuffer<float> renderInBlocks(const juce::AudioBuffer<float>& input, int blockSize, int moveEvery)
{
    // Every render flushes denormals the same way, so this setting cannot cause differences
    // between block lengths.
    const juce::ScopedNoDenormals noDenormals;
    SkelvaneAudioProcessor processor;
    processor.prepareToPlay(48000.0, blockSize);
    juce::MidiBuffer midi;
    // The output starts as a copy of the input. Each block is a view of the output's channels at
    // `start`, so processing writes the result in place.
    auto output = input;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // Moves land only at starts that are multiples of moveEvery. 3584 is 7 × 512, 512 × 7 and
        // 112 × 32, so every block length compared meets the same starts.
        if (moveEvery > 0 && start % moveEvery == 0)
        {
            const int move = start / moveEvery;
            // The moves cycle Space Size through 0.2 to 0.8 and Distance through 1 to 11.
            setParameter(processor, ids::spaceSize, 0.2f + 0.1f * static_cast<float>(move % 7));
            setParameter(processor, ids::distance, 1.0f + 2.5f * static_cast<float>(move % 5));
        }
        // The last block may be shorter. With 72000 samples, blocks of 512 end with 320 and blocks
        // of 7 end with 5.
        const int n = std::min(blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock(block, midi);
    }
    return output;
}

/** How far `a` lies from `reference`: the RMS of their difference against the
    reference's own, in decibels. */
double differenceDb(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& reference)
{
    double difference = 0.0, level = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const double r = reference.getSample(c, i);
            const double d = a.getSample(c, i) - r;
            difference += d * d;
            level += r * r;
        }
    // A difference RMS of one hundredth of the reference's gives a power ratio of 1e-4, which is
    // -40 dB. The 1e-30 keeps the log finite when the renders are identical, giving about -300 dB.
    return 10.0 * std::log10(difference / level + 1.0e-30);
}
} // namespace

TEST(ProcessorAudio, theBlockLengthDoesNotChangeTheSound)
{
    // Still, only float rounding may differ. Moving, the smoothed values step
    // once per block, so the block length is heard (about -34 dB here): the
    // bound keeps that from growing. 3584 samples is a whole number of blocks
    // of each length below, so every length sees the same moves.
    struct Motion
    {
        const char* name;
        int moveEvery;
        double boundDb;
    };
    // Without motion, only float rounding may differ, hence -100 dB. With motion, the per-block
    // stepping of smoothed values is allowed up to -32 dB.
    const Motion motions[] = {{"parameters still", 0, -100.0}, {"Size and Distance moving", 3584, -32.0}};

    juce::AudioBuffer<float> input(2, 72000);
    std::mt19937 random(17);
    fillNoise(input, random, 2);

    for (const auto& motion : motions)
    {
        // Each motion renders a reference in blocks of 512 and then compares blocks of 1, 7 and 32
        // against it.
        const auto reference = renderInBlocks(input, 512, motion.moveEvery);
        for (const int blockSize : {1, 7, 32})
        {
            const auto output = renderInBlocks(input, blockSize, motion.moveEvery);
            const double db = differenceDb(output, reference);
            // Printing the measured level shows how close each block length comes to its bound.
            std::printf("%s, blocks of %d: %.1f dB\n", motion.name, blockSize, db);
            EXPECT_LT(db, motion.boundDb) << motion.name << ", blocks of " << blockSize;
        }
    }
}
