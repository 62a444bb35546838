/*
 * Checks the processor's fixed host-facing behaviour: its name, MIDI flags, single "Default"
 * program and stereo buses, plus which input and output layouts it accepts. Other tests cover how
 * the reported tail reacts to the early and late section switches before any block runs, and that
 * the wet-only latch clears only when mix drops below its threshold. Further checks cover the
 * empty state of a freshly built processor, and confirm that constructing, snapshotting and
 * destroying processors writes nothing under the home directory.
 */
#include "library/DataRoot.h"
#include "plugin/SkelvaneAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
void setParameter(SkelvaneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    // Values are given in the parameter's own units; convertTo0to1 maps them to the normalized
    // range the host call takes.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Builds a layout with exactly one input bus and one output bus, the shape
// checkBusesLayoutSupported is asked about here.
juce::AudioProcessor::BusesLayout layout(const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout result;
    result.inputBuses.add(in);
    result.outputBuses.add(out);
    return result;
}
} // namespace

TEST(ProcessorShell, identityAndProgramCallbacks)
{
    SkelvaneAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Tarnwhistle");
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    // Hosts refuse an unnamed program in their program list.
    EXPECT_EQ(processor.getProgramName(0), "Default");
    EXPECT_EQ(processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
}

TEST(ProcessorShell, busLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    // Only mono to mono, mono to stereo and stereo to stereo are accepted. Stereo folding to mono,
    // any disabled bus and any set other than mono or stereo are refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::createLCR(), Set::stereo(), false },
        { Set::stereo(), Set::quadraphonic(), false },
    };

    SkelvaneAudioProcessor processor;
    for (const auto& c : cases)
    {
        // Labels any failure with the pair being checked, for example "Mono to Stereo".
        SCOPED_TRACE((c.in.getDescription() + " to " + c.out.getDescription()).toStdString());
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout(c.in, c.out)), c.supported);
    }
}

TEST(ProcessorShell, tailLengthFollowsTheSectionSwitches)
{
    SkelvaneAudioProcessor processor;
    // Before any block the published values are the initial 22 ms and 2.5 s.
    EXPECT_NEAR(processor.getTailLengthSeconds(), 2.722, 1.0e-6);

    // Before any block no reflection has been placed yet.
    setParameter(processor, "lateEnabled", 0.0f);
    // With the late section off, the tail is 0.12 s.
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 0.12);
    setParameter(processor, "predelayMs", 120.0f);
    // Raising predelay to 120 ms leaves the early-only tail at 0.12 s before any block.
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 0.12);

    setParameter(processor, "earlyEnabled", 0.0f);
    // With both sections off, no tail is reported, and both getters follow the switches.
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(processor.isEarlyEnabled());
    EXPECT_FALSE(processor.isLateEnabled());
}

TEST(ProcessorShell, wetOnlyLatchIsClearedOnlyByMixBelowTheThreshold)
{
    SkelvaneAudioProcessor processor;
    processor.setWetOnlyLatched(true);

    // 0.999 keeps the latch while 0.998 clears it, so the threshold lies between the two.
    setParameter(processor, "mix", 0.999f);
    EXPECT_TRUE(processor.isWetOnlyLatched());

    // Moving any of these other parameters must leave the latch set.
    for (const auto* other : { "width", "output", "morph", "distance" })
    {
        setParameter(processor, other, 0.1f);
        EXPECT_TRUE(processor.isWetOnlyLatched()) << other;
    }

    setParameter(processor, "mix", 0.998f);
    EXPECT_FALSE(processor.isWetOnlyLatched());
}

TEST(ProcessorShell, outputTraceIsEmptyBeforeAnyBlock)
{
    SkelvaneAudioProcessor processor;
    // Before any block the trace has write index 0, is not marked fresh, and holds zeros in every
    // dry and wet slot.
    const auto trace = processor.copyOutputTrace();
    EXPECT_EQ(trace.writeIndex, 0);
    EXPECT_FALSE(trace.fresh);
    for (int i = 0; i < tarnwhistle::OutputTrace::size; ++i)
    {
        EXPECT_EQ(trace.dry[static_cast<std::size_t>(i)], 0.0f);
        EXPECT_EQ(trace.wet[static_cast<std::size_t>(i)], 0.0f);
    }
}

TEST(ProcessorShell, aFreshProcessorHasNothingActive)
{
    SkelvaneAudioProcessor processor;
    EXPECT_EQ(processor.getStatusMessage(), "No source IR loaded");
    EXPECT_FALSE(processor.hasImportedIrProfile());
    EXPECT_FALSE(processor.getImportedIrProfile().valid);
    EXPECT_FALSE(processor.getActiveLibraryEntry().has_value());
    EXPECT_TRUE(processor.getActiveLibraryEntryId().isEmpty());
    EXPECT_TRUE(processor.getActiveCharacterId().isEmpty());
    EXPECT_TRUE(processor.getActiveSceneId().isEmpty());
    EXPECT_TRUE(processor.getActiveSceneName().isEmpty());
    EXPECT_TRUE(processor.getCaptureRows().isEmpty());

    const auto progress = processor.getCaptureProgress();
    EXPECT_TRUE(progress.folder.isEmpty());
    // The counts are summed, so a single comparison covers all six.
    EXPECT_EQ(progress.total + progress.processed + progress.added + progress.review + progress.rejected
                  + progress.merged,
              0);

    // Every change counter starts at zero.
    EXPECT_EQ(processor.getStatusVersion(), 0);
    EXPECT_EQ(processor.getCaptureProgressVersion(), 0);
    EXPECT_EQ(processor.getLibraryVersion(), 0);
    EXPECT_EQ(processor.getCharacterVersion(), 0);
    EXPECT_EQ(processor.getSceneVersion(), 0);
    EXPECT_FALSE(processor.isAnalysisRunning());
    EXPECT_FALSE(processor.isBatchCaptureRunning());
    EXPECT_FALSE(processor.isWetOnlyLatched());
    // These match the initial values the engine-target tests also rely on: 22 ms predelay, 2.5 s
    // decay, mix 0.52, and both sections enabled.
    EXPECT_FLOAT_EQ(processor.getCurrentPredelayMs(), 22.0f);
    EXPECT_FLOAT_EQ(processor.getCurrentDecaySeconds(), 2.5f);
    EXPECT_FLOAT_EQ(processor.getMixAmount(), 0.52f);
    EXPECT_TRUE(processor.isEarlyEnabled());
    EXPECT_TRUE(processor.isLateEnabled());
}

TEST(ProcessorShell, constructingAndDestroyingTouchesNoFile)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // Stops the test unless HOME is a temporary directory named for the tests, so the file count
    // below never walks a real home.
    ASSERT_TRUE(home.getFullPathName().contains("tarnwhistle-home")) << "tests must run in a temporary HOME";

    // Recursive count of files and directories under home, taken before any processor exists.
    const auto before = home.findChildFiles(juce::File::findFilesAndDirectories, true).size();
    {
        SkelvaneAudioProcessor first;
        SkelvaneAudioProcessor second;
        juce::MemoryBlock state;
        // Saving state into memory is included, since it too must not create files.
        first.getStateInformation(state);
    }
    EXPECT_EQ(home.findChildFiles(juce::File::findFilesAndDirectories, true).size(), before);
    EXPECT_FALSE(tarnwhistle::getDataDirectory().exists());
    // The data directory would sit under home but must not have been created.
    EXPECT_TRUE(tarnwhistle::getDataDirectory().isAChildOf(home));
}
