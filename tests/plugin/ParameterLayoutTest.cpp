/*
 * Pins the parameter layout that SkelvaneAudioProcessor shows a host. The expected table lists
 * seventeen parameters in index order with their id, name, kind, range, step and default, and the
 * first test walks getParameters against it entry by entry. The other tests check the two
 * character choice lists and their default choices, that a value past a range end is held at that
 * end, and that a boolean switch set between its steps snaps to a step. The switch test checks the
 * snapped value both where the tree's listener hears it and where an editor attachment does.
 */
#include "plugin/SkelvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    // Chooses which JUCE parameter class the entry must be an instance of.
    enum Kind
    {
        floating,
        boolean,
        choice
    } kind;
    // Values are in real units. For a choice they are indices: six choices give 0 to 5 with a step
    // of 1, and a switch gives 0 to 1.
    float min, max, step, defaultValue;
};

// The host-visible contract: index order, ids, names, ranges, steps and defaults.
const ExpectedParameter expected[] = {
    { "distance", "Distance", ExpectedParameter::floating, 0.0f, 20.0f, 0.01f, 2.5f },
    { "spaceSize", "Space Size", ExpectedParameter::floating, 0.0f, 1.0f, 0.001f, 0.55f },
    { "density", "Density", ExpectedParameter::floating, 0.0f, 1.0f, 0.001f, 0.6f },
    { "clarity", "Clarity", ExpectedParameter::floating, -1.0f, 1.0f, 0.001f, 0.15f },
    { "transient", "Transient", ExpectedParameter::floating, -1.0f, 1.0f, 0.001f, 0.1f },
    { "earlyEnabled", "ER On", ExpectedParameter::boolean, 0.0f, 1.0f, 1.0f, 1.0f },
    { "earlyLevel", "ER Level", ExpectedParameter::floating, 0.0f, 1.0f, 0.001f, 0.72f },
    { "spaceCharacter", "Space Character", ExpectedParameter::choice, 0.0f, 5.0f, 1.0f, 1.0f },
    { "morphTargetCharacter", "Morph Target", ExpectedParameter::choice, 0.0f, 5.0f, 1.0f, 2.0f },
    { "morph", "IR Morph", ExpectedParameter::floating, 0.0f, 1.0f, 0.001f, 0.25f },
    { "lateEnabled", "Tail On", ExpectedParameter::boolean, 0.0f, 1.0f, 1.0f, 1.0f },
    { "lateLevel", "Tail Level", ExpectedParameter::floating, 0.0f, 1.0f, 0.001f, 0.76f },
    { "predelayMs", "Predelay", ExpectedParameter::floating, 0.0f, 120.0f, 0.1f, 22.0f },
    { "msBalance", "M/S Bias", ExpectedParameter::floating, -1.0f, 1.0f, 0.001f, 0.0f },
    { "width", "Width", ExpectedParameter::floating, 0.0f, 1.0f, 0.001f, 0.7f },
    { "mix", "Mix", ExpectedParameter::floating, 0.0f, 1.0f, 0.001f, 0.52f },
    { "output", "Output", ExpectedParameter::floating, -18.0f, 18.0f, 0.01f, 0.0f },
};
} // namespace

TEST(ParameterLayout, seventeenParametersInOrderWithTheirRangesAndDefaults)
{
    SkelvaneAudioProcessor processor;
    const auto& params = processor.getParameters();
    // The size is checked first, so indexing the 17-entry table can never run past its end.
    ASSERT_EQ(params.size(), 17);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE(e.id);
        // The RangedAudioParameter cast gives access to the id and the normalisable range. A null
        // result stops this entry.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr);

        EXPECT_EQ(ranged->getParameterID(), e.id);
        EXPECT_EQ(ranged->getName(64), e.name);
        EXPECT_EQ(ranged->getLabel(), "");
        EXPECT_TRUE(ranged->isAutomatable());
        EXPECT_FALSE(ranged->isMetaParameter());
        EXPECT_EQ(ranged->getVersionHint(), 0);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, e.min);
        EXPECT_FLOAT_EQ(range.end, e.max);
        EXPECT_FLOAT_EQ(range.interval, e.step);
        EXPECT_FLOAT_EQ(range.skew, 1.0f);
        EXPECT_FALSE(range.symmetricSkew);
        // The default is held in normalised form, so it is converted back to real units before the
        // comparison. The tree's raw value must also start at that default.
        EXPECT_NEAR(ranged->convertFrom0to1(ranged->getDefaultValue()), e.defaultValue, 1.0e-5f);
        EXPECT_NEAR(processor.parameters.getRawParameterValue(e.id)->load(), e.defaultValue, 1.0e-5f);

        // Checks that the concrete class matches the entry's kind.
        switch (e.kind)
        {
            case ExpectedParameter::floating:
                EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(ranged), nullptr);
                break;
            case ExpectedParameter::boolean:
                EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(ranged), nullptr);
                break;
            case ExpectedParameter::choice:
                EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(ranged), nullptr);
                break;
        }
    }
}

TEST(ParameterLayout, bothCharacterChoicesOfferTheSixStockNames)
{
    SkelvaneAudioProcessor processor;
    const juce::StringArray stock{ "Room", "Hall", "Plate", "Ambience", "Chamber", "Cathedral" };
    EXPECT_EQ(SkelvaneAudioProcessor::getStockCharacterNames(), stock);

    auto* character = dynamic_cast<juce::AudioParameterChoice*>(processor.parameters.getParameter("spaceCharacter"));
    auto* target = dynamic_cast<juce::AudioParameterChoice*>(processor.parameters.getParameter("morphTargetCharacter"));
    ASSERT_NE(character, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(character->choices, stock);
    EXPECT_EQ(target->choices, stock);
    // The defaults of 1 and 2 select Hall for the character and Plate for the morph target.
    EXPECT_EQ(character->getCurrentChoiceName(), "Hall");
    EXPECT_EQ(target->getCurrentChoiceName(), "Plate");
}

TEST(ParameterLayout, aProgramValueOutsideTheRangeEndsAtTheRangeEnd)
{
    SkelvaneAudioProcessor processor;
    auto* width = processor.parameters.getParameter("width");
    // On the 0 to 1 width range, 1.4 converts past the end and is held at 1. In the same way, -0.3
    // is held at 0.
    width->setValueNotifyingHost(width->convertTo0to1(1.4f));
    EXPECT_FLOAT_EQ(processor.parameters.getRawParameterValue("width")->load(), 1.0f);

    width->setValueNotifyingHost(width->convertTo0to1(-0.3f));
    EXPECT_FLOAT_EQ(processor.parameters.getRawParameterValue("width")->load(), 0.0f);
}

TEST(ParameterLayout, aSwitchSetBetweenItsStepsReadsTheStepThatValueMeans)
{
    // The VST3 wrapper hands a host's value on as it came, from the controller
    // and from the audio callback alike, through setValueNotifyingHost.
    struct Case
    {
        float set, step;
    };
    // Each set value is normalised. For a switch, values below 0.5 read as 0 and values above read
    // as 1, so 0.42 reads 0 and 0.56 reads 1.
    const Case cases[] = {{0.42f, 0.0f}, {0.56f, 1.0f}, {0.07f, 0.0f}, {0.93f, 1.0f}};

    struct TreeListener : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged(const juce::String&, float value) override { heard.push_back(value); }
        std::vector<float> heard;
    };

    for (const auto* id : {"earlyEnabled", "lateEnabled"})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(id) + " set to " + juce::String(c.set));
            SkelvaneAudioProcessor processor;
            auto* parameter = processor.parameters.getParameter(id);

            // The processor listens through the tree, the editor's button through an attachment.
            TreeListener tree;
            processor.parameters.addParameterListener(id, &tree);
            std::vector<float> heardByAttachment;
            // The attachment's callback gets the value in real units; for a switch these equal the
            // normalised 0 or 1.
            juce::ParameterAttachment attachment(*parameter,
                                                 [&](float value) { heardByAttachment.push_back(value); });

            parameter->setValueNotifyingHost(c.set);

            EXPECT_EQ(parameter->getValue(), c.step);
            EXPECT_EQ(processor.parameters.getRawParameterValue(id)->load(), c.step);
            // The attachment must hear exactly one value, the snapped step.
            EXPECT_EQ(heardByAttachment, std::vector<float>{c.step});
            // The tree listener may be called any number of times, but every value it hears must
            // be the step.
            for (const auto value : tree.heard)
                EXPECT_EQ(value, c.step);
            // The listener is removed before this scope ends, because it is declared after the
            // processor and is destroyed first.
            processor.parameters.removeParameterListener(id, &tree);
        }
}
