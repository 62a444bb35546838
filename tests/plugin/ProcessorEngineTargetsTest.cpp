/*
 * Checks that the processor publishes predelay and decay values and reports a tail at least as
 * long as they imply. It also checks that the engine targets it computes follow parameters, the
 * character choice and an activated captured profile. The helpers prepare a processor and run one
 * silent 512-sample stereo block at 48 kHz, set parameters in their own units, and form the
 * nominal tail from the published values plus 0.2 s. The last test compares a processor that keeps
 * its earlier targets with a fresh one given the same changes, at two rates.
 */
#include "plugin/ParameterIds.h"
#include "plugin/SkelvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
void runOneBlock(SkelvaneAudioProcessor& processor)
{
    // Preparing happens inside every call, so callers need no separate prepare step, and the block
    // size passed matches the buffer's 512 samples.
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}

void setParameter(SkelvaneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    // In a void helper, ASSERT_NE returns only from this helper on failure; the calling test
    // carries on.
    ASSERT_NE(parameter, nullptr);
    // convertTo0to1 maps a value in the parameter's own units, such as milliseconds or a choice
    // index, to the normalized range that setValueNotifyingHost takes.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
/** The tail the published predelay and decay give; the processor reports at
    least this, more where the network's own loop rings longer. */
double nominalTail(const SkelvaneAudioProcessor& processor)
{
    // With 22 ms and 8.659 s published, this gives 0.022 + 8.659 + 0.2 = 8.881 s.
    return static_cast<double>(processor.getCurrentPredelayMs()) * 0.001 +
           static_cast<double>(processor.getCurrentDecaySeconds()) + 0.2;
}

/** A small, short captured room. */
tarnwhistle::DnaProfile capturedRoom()
{
    tarnwhistle::DnaProfile room;
    room.valid = true;
    room.familyName = "Room";
    room.analysisConfidence = 0.9f;
    room.decaySeconds = 0.4f;
    room.lateMix = 0.3f;
    room.spaceSize = 0.2f;
    room.density = 0.5f;
    return room;
}
} // namespace

TEST(ProcessorEngineTargets, publishesDecayAndTailAtDefaults)
{
    SkelvaneAudioProcessor processor;
    // Before any block the initial values are published; one block at default settings moves the
    // decay to 8.659 s while the predelay stays at 22 ms.
    EXPECT_FLOAT_EQ(processor.getCurrentPredelayMs(), 22.0f);
    EXPECT_FLOAT_EQ(processor.getCurrentDecaySeconds(), 2.5f);

    runOneBlock(processor);
    EXPECT_FLOAT_EQ(processor.getCurrentPredelayMs(), 22.0f);
    EXPECT_NEAR(processor.getCurrentDecaySeconds(), 8.659, 1.0e-3);
    // 8.881 s matches the character 1 entry of the next test's table.
    EXPECT_NEAR(nominalTail(processor), 8.881, 1.0e-3);
    EXPECT_GE(processor.getTailLengthSeconds(), nominalTail(processor));
}

TEST(ProcessorEngineTargets, tailLengthFollowsTheCharacter)
{
    const struct
    {
        int character;
        double tailSeconds;
    } cases[] = {{0, 2.233}, {1, 8.881}, {2, 3.407}, {3, 1.337}, {4, 3.779}, {5, 16.222}};

    SkelvaneAudioProcessor processor;
    for (const auto& c : cases)
    {
        // One processor serves every case in turn, so each case also checks that switching from
        // the previous character leaves no stale decay.
        setParameter(processor, "spaceCharacter", static_cast<float>(c.character));
        runOneBlock(processor);
        EXPECT_NEAR(nominalTail(processor), c.tailSeconds, 1.0e-3) << "Character " << c.character;
        EXPECT_GE(processor.getTailLengthSeconds(), nominalTail(processor)) << "Character " << c.character;
    }
}

TEST(ProcessorEngineTargets, predelayIsPublishedFromTheParameter)
{
    SkelvaneAudioProcessor processor;
    setParameter(processor, "predelayMs", 80.0f);
    runOneBlock(processor);
    EXPECT_FLOAT_EQ(processor.getCurrentPredelayMs(), 80.0f);

    const auto targets = processor.computeEngineTargets(48000.0);
    // 80 ms at 48000 Hz is 0.08 × 48000 = 3840 samples.
    EXPECT_FLOAT_EQ(targets.predelaySamples, 3840.0f);
    EXPECT_NEAR(nominalTail(processor), 0.08 + processor.getCurrentDecaySeconds() + 0.2, 1.0e-6);
    EXPECT_GE(processor.getTailLengthSeconds(), nominalTail(processor));
}

TEST(ProcessorEngineTargets, refreshingWithoutProfilesChangesNothing)
{
    SkelvaneAudioProcessor processor;
    runOneBlock(processor);
    const auto before = processor.getCurrentDecaySeconds();
    // With no profile loaded, refreshing must leave the published decay exactly as it was.
    processor.refreshEngineProfileViews();
    runOneBlock(processor);
    EXPECT_FLOAT_EQ(processor.getCurrentDecaySeconds(), before);
}

TEST(ProcessorEngineTargets, anActivatedProfileSteersTheEngineUntilCleared)
{
    SkelvaneAudioProcessor processor;
    // The stock decay is taken with morph at 1, so the later comparison differs only by the
    // activated profile.
    setParameter(processor, "morph", 1.0f);
    runOneBlock(processor);
    const auto stockDecay = processor.getCurrentDecaySeconds();

    processor.setActiveLibraryEntry(std::nullopt, capturedRoom(), "Captured");
    runOneBlock(processor);
    // The captured room's 0.4 s decay must pull the published decay at least 0.5 s below the stock
    // value.
    EXPECT_LT(processor.getCurrentDecaySeconds(), stockDecay - 0.5f);

    processor.clearImportedIR();
    runOneBlock(processor);
    // Clearing must restore the stock decay exactly, not merely approximately.
    EXPECT_FLOAT_EQ(processor.getCurrentDecaySeconds(), stockDecay);
}

TEST(ProcessorEngineTargets, theLastTargetsAreKeptOnlyWhileNothingTheyFollowFromHasChanged)
{
    // After each change, the targets of a processor that has worked them out
    // before every change must be those of a fresh one with the same changes.
    using Change = std::function<void(SkelvaneAudioProcessor&)>;
    std::vector<std::pair<std::string, Change>> changes;
    // Every parameter in layout order gets its own step, set straight to normalized 0.37 without
    // unit conversion.
    for (const auto* id : tarnwhistle::ParameterIds::inLayoutOrder)
        changes.emplace_back(id, [id](SkelvaneAudioProcessor& p)
                             { p.parameters.getParameter(id)->setValueNotifyingHost(0.37f); });
    changes.emplace_back("full mix", [](SkelvaneAudioProcessor& p) { setParameter(p, "mix", 1.0f); });
    changes.emplace_back("wet only", [](SkelvaneAudioProcessor& p) { p.setWetOnlyLatched(true); });
    changes.emplace_back(
        "a captured room",
        [](SkelvaneAudioProcessor& p)
        {
            auto room = capturedRoom();
            // Adding early taps makes this step change tap data as well as the room's scalar
            // fields.
            room.earlyTaps = {{4.0f, 1.0f, 0.2f, 0.5f, 0.5f}, {9.0f, 0.5f, -0.2f, 0.5f, 0.5f}};
            p.setActiveLibraryEntry(std::nullopt, room, "Captured");
        });
    changes.emplace_back("the room cleared", [](SkelvaneAudioProcessor& p) { p.clearImportedIR(); });

    SkelvaneAudioProcessor kept;
    for (std::size_t step = 0; step < changes.size(); ++step)
    {
        // Computing before each change gives the kept processor earlier targets, so the next call
        // must notice the change rather than return them.
        kept.computeEngineTargets(48000.0);
        changes[step].second(kept);
        // Alternating 48 kHz and 44.1 kHz means a rate change alone must also replace the kept
        // targets.
        for (const double rate : {48000.0, 44100.0})
        {
            SkelvaneAudioProcessor fresh;
            // Changes are cumulative: the fresh processor applies every change up to and including
            // the current step.
            for (std::size_t i = 0; i <= step; ++i)
                changes[i].second(fresh);
            const auto expected = fresh.computeEngineTargets(rate);
            const auto actual = kept.computeEngineTargets(rate);
            // The whole structure is compared byte for byte, so any field differing even in its
            // float bits fails.
            EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(expected)), 0)
                << "after " << changes[step].first << " at " << rate << " Hz";
        }
    }
}
