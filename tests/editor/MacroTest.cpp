// The five macro buttons move the parameters by their amounts, clamp at the
// ranges and tell the host about every step.

#include "editor/MacroActions.h"
#include "plugin/ParameterIds.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestAudioFiles.h"

#include <map>

namespace tarnwhistle::test
{
namespace
{
namespace Id = ParameterIds;

/** Counts what the host hears: gestures and value changes per parameter. */
struct HostRecorder : juce::AudioProcessorListener
{
    // Value changes are tallied per parameter index and the new value is ignored; the test reads
    // the values from the parameters afterwards instead.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        ++changes[index];
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        // Begins are counted per index so the test can tell which parameters a macro touched,
        // while ends are only totalled.
        ++begins[index];
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }

    std::map<int, int> changes, begins;
    int ends = 0;
    // Sums the per-parameter begin counts; with one gesture per step this equals the number of
    // steps the macro ran.
    int totalBegins() const
    {
        int total = 0;
        for (const auto& [index, count] : begins)
            total += count;
        return total;
    }
};

class Macros : public EditorFixture
{
protected:
    // getValue is normalised to 0..1, so convertFrom0to1 maps it back into the parameter's own
    // units, e.g. milliseconds for predelayMs.
    float value(const char* id) const { return parameter(id).convertFrom0to1(parameter(id).getValue()); }
    // Goes through setValueNotifyingHost so the processor and its listeners hear the change the
    // way a host would.
    void set(const char* id, float v) { parameter(id).setValueNotifyingHost(parameter(id).convertTo0to1(v)); }
    void press(int index)
    {
        // Buttons are found by the id "macroButton" plus the index, so 0..4 pick the five macros;
        // pumpMessages lets the click, which arrives through the message loop, run before values
        // are read.
        child<juce::Button>("macroButton" + juce::String(index)).triggerClick();
        pumpMessages(20);
    }
    int indexOf(const char* id) const { return parameter(id).getParameterIndex(); }
};

TEST_F(Macros, eachMacroAddsItsDeltasAndTellsTheHostOneGesturePerStep)
{
    for (int macro = 0; macro < 5; ++macro)
    {
        SCOPED_TRACE(macro);
        // Start every parameter mid-range so no step is clamped.
        const std::pair<const char*, float> middle[] = {
            {Id::distance, 10.0f}, {Id::spaceSize, 0.5f},    {Id::density, 0.5f},    {Id::clarity, 0.0f},
            {Id::transient, 0.0f}, {Id::earlyLevel, 0.5f},   {Id::lateLevel, 0.5f},  {Id::predelayMs, 60.0f},
            {Id::morph, 0.5f},     {Id::msBalance, 0.0f},    {Id::width, 0.5f},      {Id::mix, 0.5f},
            {Id::output, 0.0f},    {Id::earlyEnabled, 0.0f}, {Id::lateEnabled, 0.0f}};
        // The parameters are reset before every macro so one macro's steps do not carry into the
        // next.
        for (const auto& [id, v] : middle)
            set(id, v);

        std::map<juce::String, float> before;
        for (const auto* id : ParameterIds::inLayoutOrder)
            before[id] = value(id);

        // The listener is attached only around the press, so the resets and the snapshot above are
        // not counted as the macro's.
        HostRecorder host;
        processor.addListener(&host);
        press(macro);
        processor.removeListener(&host);

        const auto steps = macroSteps(macro);
        // Each macro must have at least seven steps, and each step must be exactly one begin and
        // one end.
        ASSERT_GE(steps.size(), 7);
        EXPECT_EQ(host.totalBegins(), steps.size());
        EXPECT_EQ(host.ends, steps.size());

        std::map<juce::String, float> expected = before;
        // Expected values come from replaying the steps over the snapshot: a switch step sets 1,
        // and a delta step adds to whatever earlier steps on the same parameter left, so repeated
        // steps accumulate.
        for (const auto& step : steps)
            expected[step.parameterId] = step.switchOn ? 1.0f : expected[step.parameterId] + step.delta;
        // Every parameter is compared, so an untouched one must keep its snapshot value.
        for (const auto* id : ParameterIds::inLayoutOrder)
            EXPECT_NEAR(value(id), expected[id], 0.011f) << id;

        // Never the Characters; only FOCUS LOCK the output, only OPEN IT WIDE the mid/side.
        EXPECT_EQ(host.begins.count(indexOf(Id::spaceCharacter)), 0u);
        EXPECT_EQ(host.begins.count(indexOf(Id::morphTargetCharacter)), 0u);
        // Index 4 is the only macro that may begin a gesture on output, and index 3 the only one
        // on msBalance.
        EXPECT_EQ(host.begins.count(indexOf(Id::output)), macro == 4 ? 1u : 0u);
        EXPECT_EQ(host.begins.count(indexOf(Id::msBalance)), macro == 3 ? 1u : 0u);
    }
}

TEST_F(Macros, stepsClampAtTheParameterRanges)
{
    struct Case
    {
        int macro;
        const char* id;
        float start, end;
    };
    // Each case starts a parameter near one end of its range, in the direction the macro moves it,
    // so the step would pass the end; the value must stop exactly there, e.g. distance 19 under
    // macro 0 ends at 20.
    const Case cases[] = {
        {0, Id::distance, 19.0f, 20.0f},     {1, Id::distance, 1.0f, 0.0f},
        {0, Id::predelayMs, 118.0f, 120.0f}, {4, Id::predelayMs, 2.0f, 0.0f},
        {4, Id::output, -17.8f, -18.0f},     {0, Id::clarity, -0.95f, -1.0f},
        {3, Id::msBalance, -0.95f, -1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.macro) + " " + c.id);
        set(c.id, c.start);
        press(c.macro);
        // The tight tolerance holds because a clamped value lands exactly on its range end.
        EXPECT_NEAR(value(c.id), c.end, 1.0e-4f);
    }
}

TEST_F(Macros, switchesGoOnOnlyWhereTheMacroSaysSo)
{
    struct Case
    {
        int macro;
        bool earlyOn, lateOn;
    };
    // Both switches start off; macro 1 turns on only the early switch, macros 2 and 3 only the
    // late one, and macros 0 and 4 neither.
    const Case cases[] = {
        {0, false, false}, {1, true, false}, {2, false, true}, {3, false, true}, {4, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.macro);
        set(Id::earlyEnabled, 0.0f);
        set(Id::lateEnabled, 0.0f);
        press(c.macro);
        // The switches are read through the processor's own accessors, not the parameters, so the
        // change must reach the processor.
        EXPECT_EQ(processor.isEarlyEnabled(), c.earlyOn);
        EXPECT_EQ(processor.isLateEnabled(), c.lateOn);
    }
}

TEST_F(Macros, fuseDnaAppliesTheLoadedIrBeforeItsMorphNudge)
{
    // Without a loaded IR only the nudges run.
    set(Id::morph, 0.3f);
    press(2);
    // With no IR loaded, macro 2 only nudges morph: 0.3 + 0.24 = 0.54.
    EXPECT_NEAR(value(Id::morph), 0.54f, 1.0e-3f);

    const auto file =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("fuse", ".wav");
    // A generated decaying-noise file is captured into the library, and the test waits for the
    // analysis to finish so an IR profile is loaded.
    ASSERT_TRUE(writeTestAudioFile(file, makeDecayingNoise(2, 48000, 48000.0, 2.0, 5), 48000.0));
    processor.captureIrFileToLibrary(file);
    ASSERT_TRUE(runMessageLoopUntil([this] { return !processor.isAnalysisRunning(); }));
    ASSERT_TRUE(processor.hasImportedIrProfile());

    // What the DNA application alone gives.
    set(Id::morph, 0.0f);
    // The DNA is applied alone from morph 0 to learn its own morph and predelay, so the macro's
    // result can be predicted from them.
    processor.applyActiveDnaToParameters();
    const auto morphFromDna = value(Id::morph);
    const auto predelayFromDna = value(Id::predelayMs);
    set(Id::morph, 0.0f);
    set(Id::predelayMs, 100.0f);

    press(2);
    // Morph must be the DNA's value plus the 0.24 nudge, capped at 1, showing that the DNA is
    // applied before the nudge rather than overwriting it.
    EXPECT_NEAR(value(Id::morph), juce::jmin(1.0f, morphFromDna + 0.24f), 1.0e-3f);
    // Predelay was set to 100 before the press, so ending at the DNA's value shows the DNA
    // overwrote it.
    EXPECT_NEAR(value(Id::predelayMs), predelayFromDna, 0.051f); // set by the DNA, not nudged
    // The temporary file is removed so repeated runs do not accumulate files.
    file.deleteFile();
}
} // namespace
} // namespace tarnwhistle::test
