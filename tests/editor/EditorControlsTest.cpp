/*
 * Drives the editor's controls against the processor's parameters. Values set in parameter units
 * are read back as slider texts, and typed texts are read back as parameter values. The test also
 * checks each slider's class and the distance slider's curved travel. A processor listener counts
 * the changes and gestures the host sees from the caption switches and from opening the editor.
 * Blend amount must look disabled while no IR is loaded.
 */
#include "plugin/ParameterIds.h"
#include "tests/editor/EditorTestSupport.h"

#include <map>

namespace tarnwhistle::test
{
namespace
{
namespace Id = ParameterIds;

// Returns the first Label among the slider's children, which is its text box; throwing when there
// is none fails the test rather than returning a dangling reference.
juce::Label& textBoxOf(juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return *label;
    throw std::runtime_error("slider without a text box");
}

/** What the host hears: value changes and gestures per parameter index. */
struct HostRecorder : juce::AudioProcessorListener
{
    // Keyed by parameter index; operator[] makes a zero entry, so a parameter that never moved
    // reads 0.
    std::map<int, int> changes, gestureBegins, gestureEnds;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        ++changes[index];
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++gestureBegins[index];
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ++gestureEnds[index];
    }
};

// Converts a value in the parameter's own units to 0..1 before setting it, notifying the host as
// an automation move would.
void setPlain(juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
}

using EditorControls = EditorFixture;

TEST_F(EditorControls, slidersShowTheirOwnTexts)
{
    // Each case sets a plain value and expects the formatter's text, e.g. clarity 0.005 reads
    // "Neutral" but 0.35 reads "Open 35%", and output 1.26 dB reads "+1.3 dB", signed and rounded
    // to one decimal.
    const struct
    {
        const char* parameterId;
        float value;
        const char* text;
    } cases[] = {
        {Id::distance, 3.5f, "3.50 m"},
        {Id::distance, 2.5f, "2.50 m"},
        {Id::spaceSize, 0.55f, "55%"},
        {Id::clarity, 0.005f, "Neutral"},
        {Id::clarity, 0.35f, "Open 35%"},
        {Id::clarity, -0.12f, "Velvet 12%"},
        {Id::transient, 0.2f, "Punch 20%"},
        {Id::transient, -0.3f, "Bloom 30%"},
        {Id::msBalance, -0.5f, "Side 50%"},
        {Id::msBalance, 0.25f, "Mid 25%"},
        {Id::msBalance, 0.0f, "Centred"},
        {Id::predelayMs, 22.0f, "22.0 ms"},
        {Id::output, 0.0f, "0.0 dB"},
        {Id::output, 1.26f, "+1.3 dB"},
        {Id::output, -3.0f, "-3.0 dB"},
        {Id::earlyLevel, 0.72f, "72%"},
        {Id::mix, 1.0f, "100%"},
    };

    for (const auto& c : cases)
    {
        setPlain(parameter(c.parameterId), c.value);
        EXPECT_EQ(textBoxOf(slider(c.parameterId)).getText(), c.text) << c.parameterId << " at " << c.value;
    }
}

// The text boxes show the formatted defaults as soon as the editor opens, with no parameter change
// needed to trigger formatting.
TEST_F(EditorControls, textsAreTheFormattersFromTheStart)
{
    // Straight after opening, before any parameter moves.
    EXPECT_EQ(textBoxOf(slider(Id::distance)).getText(), "2.50 m");
    EXPECT_EQ(textBoxOf(slider(Id::clarity)).getText(), "Open 15%");
    EXPECT_EQ(textBoxOf(slider(Id::predelayMs)).getText(), "22.0 ms");
    EXPECT_EQ(textBoxOf(slider(Id::output)).getText(), "0.0 dB");
    EXPECT_EQ(textBoxOf(slider(Id::msBalance)).getText(), "Centred");
}

TEST_F(EditorControls, typedTextReachesTheParameter)
{
    // For percent sliders, "1" reads as a fraction (1.0) but "1%" as a percent (0.01); "150" is
    // held to 1.0, "-20" to 0, and "nonsense" gives 0.
    const struct
    {
        const char* parameterId;
        const char* typed;
        float expected;
    } cases[] = {
        // Percent sliders read percentages, fractions and bare percents alike.
        {Id::earlyLevel, "50", 0.5f},
        {Id::earlyLevel, "50%", 0.5f},
        {Id::earlyLevel, "0.5", 0.5f},
        {Id::earlyLevel, "1", 1.0f},
        {Id::earlyLevel, "1%", 0.01f},
        {Id::earlyLevel, "150", 1.0f},
        {Id::earlyLevel, "-20", 0.0f},
        {Id::mix, " 35 % ", 0.35f},
        {Id::morph, "nonsense", 0.0f},
        // The others read a number in the parameter's units, limited to its range.
        {Id::spaceSize, "50", 1.0f},
        {Id::spaceSize, "0.25", 0.25f},
        {Id::predelayMs, "40", 40.0f},
        {Id::output, "+3", 3.0f},
        {Id::distance, "7.5 m", 7.5f},
    };

    for (const auto& c : cases)
    {
        // Each case starts from 0.3, so the result shows the typed value rather than one left over
        // from the previous case.
        setPlain(parameter(c.parameterId), 0.3f);
        textBoxOf(slider(c.parameterId)).setText(c.typed, juce::sendNotificationSync);
        const auto& p = parameter(c.parameterId);
        EXPECT_NEAR(p.convertFrom0to1(p.getValue()), c.expected, 1.0e-3f)
            << c.parameterId << " typed " << c.typed;
    }

    // spaceSize is not a percent slider, so "50" is read in its own units and held to its top,
    // 1.0, which it shows as "100%".
    textBoxOf(slider(Id::spaceSize)).setText("50", juce::sendNotificationSync);
    EXPECT_EQ(textBoxOf(slider(Id::spaceSize)).getText(), "100%");
}

TEST_F(EditorControls, slidersAreOfTheirClass)
{
    using Editor = SkelvaneAudioProcessorEditor;
    EXPECT_NE(dynamic_cast<Editor::DistanceSlider*>(&slider(Id::distance)), nullptr);
    for (const auto* id : {Id::earlyLevel, Id::lateLevel, Id::morph, Id::mix})
        EXPECT_NE(dynamic_cast<Editor::PercentSlider*>(&slider(id)), nullptr) << id;
    for (const auto* id : {Id::spaceSize, Id::clarity, Id::output})
    {
        EXPECT_EQ(dynamic_cast<Editor::PercentSlider*>(&slider(id)), nullptr) << id;
        EXPECT_EQ(dynamic_cast<Editor::DistanceSlider*>(&slider(id)), nullptr) << id;
    }
}

// The distance slider gives the near field of 0 to 3.5 m 42% of its travel; 10 m lands at about
// 0.6485, and 20 m at the end.
TEST_F(EditorControls, distanceSliderSpreadsTheNearFieldOverMostOfItsTravel)
{
    auto& distance = slider(Id::distance);
    EXPECT_NEAR(distance.valueToProportionOfLength(3.5), 0.42, 1.0e-9);
    EXPECT_NEAR(distance.valueToProportionOfLength(10.0), 0.6485, 1.0e-4);
    EXPECT_NEAR(distance.proportionOfLengthToValue(0.42), 3.5, 1.0e-9);
    // 0.21, half the knee's travel, maps to 3.5·expm1(1.5)/expm1(3.0), about 0.64 m: near
    // distances get most of the travel.
    EXPECT_NEAR(distance.proportionOfLengthToValue(0.21), 3.5 * std::expm1(1.5) / std::expm1(3.0), 1.0e-9);
    EXPECT_DOUBLE_EQ(distance.valueToProportionOfLength(0.0), 0.0);
    EXPECT_DOUBLE_EQ(distance.valueToProportionOfLength(20.0), 1.0);
}

TEST_F(EditorControls, captionSwitchFlipsItsParameterInOneGesture)
{
    HostRecorder host;
    processor.addListener(&host);

    const struct
    {
        const char* overlayId;
        const char* parameterId;
        const char* toggleId;
    } cases[] = {
        {"earlyPopOverlay", Id::earlyEnabled, "earlyToggle"},
        {"tailGlowOverlay", Id::lateEnabled, "lateToggle"},
    };

    for (const auto& c : cases)
    {
        const auto index = parameter(c.parameterId).getParameterIndex();
        // Each switch must start on, so one click turns it off.
        ASSERT_GE(parameter(c.parameterId).getValue(), 0.5f) << "starts on";

        child<juce::Button>(c.overlayId).triggerClick();
        // Pumping messages lets any queued update land before the counts are read.
        pumpMessages(50);

        EXPECT_LT(parameter(c.parameterId).getValue(), 0.5f) << c.parameterId;
        EXPECT_FALSE(child<juce::Button>(c.toggleId).getToggleState()) << "the hidden switch follows";
        // One click yields exactly one gesture begin, one value change and one gesture end: a
        // single undoable step for the host.
        EXPECT_EQ(host.gestureBegins[index], 1) << c.parameterId;
        EXPECT_EQ(host.gestureEnds[index], 1) << c.parameterId;
        EXPECT_EQ(host.changes[index], 1) << c.parameterId;

        child<juce::Button>(c.overlayId).triggerClick();
        pumpMessages(50);
        EXPECT_GE(parameter(c.parameterId).getValue(), 0.5f) << "a second click turns it back on";
        // The recorder is shared across the loop, so the second click raises this parameter's
        // begin count to 2.
        EXPECT_EQ(host.gestureBegins[index], 2) << c.parameterId;
    }

    processor.removeListener(&host);
}

// Opening an editor moves the morph target onto the base family with one change inside a gesture,
// sends nothing when they already agree, and never touches the base.
TEST(EditorOpening, alignsTheMorphTargetWithTheBaseFamilyOnce)
{
    const struct
    {
        int baseCharacter;
        int morphTarget;
        int expectedChanges;
    } cases[] = {
        {1, 2, 1}, // Hall against Plate (the defaults): moves to Hall
        {5, 0, 1}, // Cathedral against Room
        {3, 3, 0}, // already agree: nothing is sent
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so the parameter values and the counts start clean.
        SkelvaneAudioProcessor processor;
        auto& base = *processor.parameters.getParameter(Id::spaceCharacter);
        auto& target = *processor.parameters.getParameter(Id::morphTargetCharacter);
        // Both parameters are set before the recorder is attached, so only changes made by the
        // editor's constructor are counted.
        setPlain(base, static_cast<float>(c.baseCharacter));
        setPlain(target, static_cast<float>(c.morphTarget));

        HostRecorder host;
        processor.addListener(&host);
        {
            // The editor lives only inside this block and is destroyed before the recorder is
            // removed.
            SkelvaneAudioProcessorEditor editor(processor);
            EXPECT_EQ(host.changes[target.getParameterIndex()], c.expectedChanges) << c.baseCharacter;
            EXPECT_EQ(host.gestureBegins[target.getParameterIndex()], c.expectedChanges) << c.baseCharacter;
            EXPECT_EQ(juce::roundToInt(target.convertFrom0to1(target.getValue())), c.baseCharacter);
            EXPECT_EQ(host.changes[base.getParameterIndex()], 0) << "the base is left alone";
        }
        processor.removeListener(&host);
    }
}

// With no IR loaded, IR BLEND AMOUNT is drawn disabled from the first paint
// and stays so through the window's refreshes, where nothing else changes.
TEST_F(EditorControls, blendAmountLooksDisabledFromTheFirstPaintWithoutAnIr)
{
    ASSERT_FALSE(processor.hasImportedIrProfile());
    const auto& amount = child(Id::morph);
    const auto& caption = child(juce::String("caption.") + Id::morph);
    // The first pass checks the freshly opened editor; the refresh at its end makes the second
    // pass check the state after a refresh.
    for (const auto* moment : {"at first open", "after a refresh"})
    {
        EXPECT_FALSE(amount.isEnabled()) << moment;
        EXPECT_NEAR(amount.getAlpha(), 0.35f, 0.01f) << moment;
        EXPECT_NEAR(caption.getAlpha(), 0.55f, 0.01f) << moment;
        editor->refreshPanelsFromProcessor();
    }
}

} // namespace
} // namespace tarnwhistle::test
