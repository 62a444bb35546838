#include "plugin/SkelvaneAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
void runOneBlock(SkelvaneAudioProcessor& processor)
{
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}

void setParameter(SkelvaneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    ASSERT_NE(parameter, nullptr);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
} // namespace

TEST(ProcessorEngineTargets, publishesDecayAndTailAtDefaults)
{
    SkelvaneAudioProcessor processor;
    EXPECT_FLOAT_EQ(processor.getCurrentPredelayMs(), 22.0f);
    EXPECT_FLOAT_EQ(processor.getCurrentDecaySeconds(), 2.5f);

    runOneBlock(processor);
    EXPECT_FLOAT_EQ(processor.getCurrentPredelayMs(), 22.0f);
    EXPECT_NEAR(processor.getCurrentDecaySeconds(), 8.659, 1.0e-3);
    EXPECT_NEAR(processor.getTailLengthSeconds(), 8.881, 1.0e-3);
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
        setParameter(processor, "spaceCharacter", static_cast<float>(c.character));
        runOneBlock(processor);
        EXPECT_NEAR(processor.getTailLengthSeconds(), c.tailSeconds, 1.0e-3) << "Character " << c.character;
    }
}

TEST(ProcessorEngineTargets, predelayIsPublishedFromTheParameter)
{
    SkelvaneAudioProcessor processor;
    setParameter(processor, "predelayMs", 80.0f);
    runOneBlock(processor);
    EXPECT_FLOAT_EQ(processor.getCurrentPredelayMs(), 80.0f);

    const auto targets = processor.computeEngineTargets(48000.0);
    EXPECT_FLOAT_EQ(targets.predelaySamples, 3840.0f);
    EXPECT_NEAR(processor.getTailLengthSeconds(), 0.08 + processor.getCurrentDecaySeconds() + 0.2, 1.0e-6);
}

TEST(ProcessorEngineTargets, refreshingWithoutProfilesChangesNothing)
{
    SkelvaneAudioProcessor processor;
    runOneBlock(processor);
    const auto before = processor.getCurrentDecaySeconds();
    processor.refreshEngineProfileViews();
    runOneBlock(processor);
    EXPECT_FLOAT_EQ(processor.getCurrentDecaySeconds(), before);
}
