/*
 * These tests check the sound snapshot, a dynamic object of sixteen keys in a fixed order, or
 * eighteen when an embedded IR's blend amount is above the threshold. They check that applying a
 * snapshot sets only the keys it holds and clamps character indices, and that each parameter it
 * changes reaches a host as its own begin, set and end gesture. They also cover moving parameters
 * toward the active DNA's blended Character, moving morph into the embedded IR's blend, and how
 * Character rows get their names and row ids.
 */
#include "plugin/ProfileState.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "voicing/CharacterBlending.h"
#include "voicing/CharacterRowId.h"

#include <gtest/gtest.h>

using tarnwhistle::DnaProfile;

namespace
{
// The profile names primary Character 2 and secondary Character 0 with a morph of 0.3. The tests
// that call setActiveLibraryEntry use it as the active profile.
DnaProfile validProfile()
{
    DnaProfile p;
    p.valid = true;
    p.sourceName = "plate.wav";
    p.familyName = "Plate";
    p.analysisConfidence = 0.8f;
    p.decaySeconds = 2.0f;
    p.spaceSize = 0.5f;
    p.distanceReferenceMeters = 4.0f;
    p.density = 0.6f;
    p.width = 0.6f;
    p.earlyMix = 0.5f;
    p.lateMix = 0.6f;
    p.primaryCharacterIndex = 2;
    p.secondaryCharacterIndex = 0;
    p.morphAmount = 0.3f;
    return p;
}

float raw(SkelvaneAudioProcessor& processor, const char* id)
{
    // This reads the parameter's plain value, not its normalised one.
    return processor.parameters.getRawParameterValue(id)->load();
}

juce::var object(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The var takes a reference to the new object, which it releases when the last var holding it
    // goes.
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty(key, value);
    return juce::var(o);
}

juce::StringArray keysOf(const juce::var& snapshot)
{
    juce::StringArray keys;
    // Keys come back in the order they were set, which the key-order test relies on.
    for (const auto& p : snapshot.getDynamicObject()->getProperties())
        keys.add(p.name.toString());
    return keys;
}

/** Records every gesture and value change a host would see. */
struct HostLog : juce::AudioProcessorListener
{
    juce::StringArray events;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        events.add("set " + juce::String(index));
    }
    // The listener interface requires this override; the log ignores these changes.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.add("begin " + juce::String(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.add("end " + juce::String(index));
    }
};
} // namespace

TEST(Snapshot, aFreshInstanceGivesTheSixteenKeysInOrder)
{
    SkelvaneAudioProcessor processor;
    const auto snapshot = processor.createSoundSnapshot();
    const juce::StringArray expected{ "space_size", "density",     "clarity",   "transient",       "early_enabled",
                                      "early_level", "late_enabled", "late_level", "predelay_ms",   "width",
                                      "mix",        "ms_balance",  "distance",  "character_index", "morph_target_index",
                                      "morph_amount" };
    EXPECT_EQ(keysOf(snapshot), expected);
    // A fresh instance uses Character 1, morph target 2, early reflections on and a 22 ms
    // predelay.
    EXPECT_EQ(static_cast<int>(snapshot["character_index"]), 1);
    EXPECT_EQ(static_cast<int>(snapshot["morph_target_index"]), 2);
    EXPECT_TRUE(static_cast<bool>(snapshot["early_enabled"]));
    EXPECT_NEAR(static_cast<double>(snapshot["predelay_ms"]), 22.0, 1.0e-4);
}

TEST(Snapshot, embeddedIrKeysOnlyAboveTheBlendThreshold)
{
    SkelvaneAudioProcessor processor;
    processor.setActiveLibraryEntry(std::nullopt, validProfile(), "");

    // A blend of 0.0001 is not above the threshold, so no IR is embedded.
    EXPECT_FALSE(processor.createSoundSnapshotWithEmbeddedIR(0.0001f).getDynamicObject()->hasProperty(
        "embedded_imported_ir_xml"));

    const auto withIr = processor.createSoundSnapshotWithEmbeddedIR(1.5f);
    // A blend of 1.5 is stored clamped to 1.0.
    EXPECT_DOUBLE_EQ(static_cast<double>(withIr["embedded_ir_blend_amount"]), 1.0);
    EXPECT_TRUE(tarnwhistle::profileFromXmlString(withIr["embedded_imported_ir_xml"].toString()).has_value());

    // Applying it embeds the IR; the next plain snapshot carries it on.
    processor.applySoundSnapshot(withIr);
    const auto again = processor.createSoundSnapshot();
    // The two embedded keys join the sixteen, making eighteen.
    EXPECT_EQ(keysOf(again).size(), 18);

    auto atThreshold = withIr.clone();
    atThreshold.getDynamicObject()->setProperty("embedded_ir_blend_amount", 0.0001);
    processor.applySoundSnapshot(atThreshold);
    // Applying a blend of exactly 0.0001 drops the embedded IR, and the plain snapshot falls back
    // to sixteen keys.
    EXPECT_EQ(keysOf(processor.createSoundSnapshot()).size(), 16);
}

TEST(Snapshot, applyingSetsOnlyWhatItHoldsAndClampsIndices)
{
    SkelvaneAudioProcessor processor;
    processor.setActiveLibraryEntry(std::nullopt, validProfile(), "");
    // The IR is embedded at a blend of 0.5 first, so the "before" snapshot holds eighteen keys.
    processor.applySoundSnapshot(processor.createSoundSnapshotWithEmbeddedIR(0.5f));
    const auto before = processor.createSoundSnapshot();

    processor.applySoundSnapshot(object({ { "mix", 0.3 } }));
    const auto after = processor.createSoundSnapshot();
    // The loop walks the keys of "after", so the dropped embedded keys are not compared here.
    for (const auto& key : keysOf(after))
    {
        if (key != "mix")
        {
            EXPECT_EQ(after[juce::Identifier(key)], before[juce::Identifier(key)]) << key;
        }
    }
    EXPECT_NEAR(raw(processor, "mix"), 0.3f, 1.0e-6f);
    // No blend key: the embedded IR goes, even with XML present.
    EXPECT_FALSE(after.getDynamicObject()->hasProperty("embedded_imported_ir_xml"));

    struct Case
    {
        juce::var index;
        float expected;
    };
    // Far past the int range, or text the framework's number reader overflows on.
    for (const auto& c : { Case{ 7, 5.0f }, Case{ -2, 0.0f }, Case{ 3.9, 3.0f }, Case{ 1.0e10, 5.0f },
                           Case{ -1.0e300, 0.0f }, Case{ juce::int64(1) << 40, 5.0f }, Case{ "2", 2.0f },
                           Case{ "1e99999999999", 0.0f } })
    {
        processor.applySoundSnapshot(object({ { "character_index", c.index }, { "morph_target_index", c.index } }));
        EXPECT_EQ(raw(processor, "spaceCharacter"), c.expected) << c.index.toString();
        EXPECT_EQ(raw(processor, "morphTargetCharacter"), c.expected) << c.index.toString();
    }

    processor.applySoundSnapshot(object({ { "mix", "1e-99999999999" }, { "width", 1.0e300 } }));
    // mix keeps 0.3, so the overflowing text is not applied to it.
    EXPECT_NEAR(raw(processor, "mix"), 0.3f, 1.0e-6f);

    processor.applySoundSnapshot(juce::var("not an object"));
    // A snapshot that is not an object, or is void, changes nothing.
    processor.applySoundSnapshot(juce::var());
    EXPECT_NEAR(raw(processor, "mix"), 0.3f, 1.0e-6f);
}

TEST(Snapshot, everyProgramChangeIsOneGesture)
{
    SkelvaneAudioProcessor processor;
    HostLog log;
    processor.addListener(&log);
    processor.applySoundSnapshot(object({ { "width", 0.2 }, { "distance", 7.0 } }));
    processor.removeListener(&log);

    // distance (index 0) comes before width (index 14), each wrapped on its own.
    const juce::StringArray expected{ "begin 0", "set 0", "end 0", "begin 14", "set 14", "end 14" };
    // Each changed parameter gets its own begin, set and end, in parameter-index order rather than
    // the order of the object's keys.
    EXPECT_EQ(log.events, expected);
}

TEST(Snapshot, applyingTheActiveDnaMovesTowardTheBlendedCharacter)
{
    SkelvaneAudioProcessor processor;
    processor.applyActiveDnaToParameters(); // nothing active: nothing changes
    // With no active DNA, width keeps its default of 0.7.
    EXPECT_NEAR(raw(processor, "width"), 0.7f, 1.0e-6f);

    auto p = validProfile();
    p.width = 0.0f;
    p.familyName = "Ambience";
    p.primaryCharacterIndex = 3;
    p.secondaryCharacterIndex = 3;
    p.morphAmount = 1.0f;
    processor.setActiveLibraryEntry(std::nullopt, p, "");
    processor.parameters.getParameter("mix")->setValueNotifyingHost(0.1f);
    processor.applyActiveDnaToParameters();

    // Both Character indices and the morph take the profile's primary, secondary and morph values.
    EXPECT_EQ(raw(processor, "spaceCharacter"), 3.0f);
    EXPECT_EQ(raw(processor, "morphTargetCharacter"), 3.0f);
    EXPECT_NEAR(raw(processor, "morph"), 1.0f, 1.0e-3f);
    // A narrow measurement pulled only a little toward a narrow Character stays
    // below 0.08 and is raised to that floor.
    const tarnwhistle::VoicingFeatures features{ p.spaceSize, p.distanceReferenceMeters, p.density, p.width, p.clarity };
    const auto blended = tarnwhistle::blendCharacters(p.primaryCharacterIndex, p.secondaryCharacterIndex,
                                                      p.morphAmount, features, &p);
    // The precondition makes the floor matter: 0.22 times the blended width has to fall below
    // 0.08.
    ASSERT_LT(0.22f * blended.width, 0.08f);
    EXPECT_NEAR(raw(processor, "width"), 0.08f, 1.0e-6f);
    EXPECT_NEAR(raw(processor, "mix"), 0.1f, 1.0e-6f); // mix is never touched
}

TEST(Snapshot, applyingTheImportedIrToTheCharacterMovesMorphIntoTheBlend)
{
    SkelvaneAudioProcessor processor;
    processor.setActiveLibraryEntry(std::nullopt, validProfile(), "");
    auto* morph = processor.parameters.getParameter("morph");
    morph->setValueNotifyingHost(morph->convertTo0to1(0.4f));
    const auto distance = raw(processor, "distance");

    processor.applyImportedIrToCharacter();

    // Morph drops to 0 and the morph target follows the primary Character; the 0.4 that morph held
    // reappears as the embedded IR's blend amount.
    EXPECT_EQ(raw(processor, "morph"), 0.0f);
    EXPECT_EQ(raw(processor, "morphTargetCharacter"), raw(processor, "spaceCharacter"));
    EXPECT_EQ(raw(processor, "distance"), distance);
    const auto snapshot = processor.createSoundSnapshot();
    EXPECT_NEAR(static_cast<double>(snapshot["embedded_ir_blend_amount"]), 0.4, 1.0e-6);
}

TEST(Snapshot, characterRowsAndTheirRowIds)
{
    SkelvaneAudioProcessor processor;
    juce::var nodes(juce::Array<juce::var>{ juce::var(1), juce::var(2) });
    // The name is trimmed, and an empty family falls back to the current Character. The merge
    // count is the number of nodes given, here 2. An unsaved row has no Character id.
    const auto row = processor.characterRowFromCurrentState("  My Verb ", "", nodes);
    EXPECT_EQ(row.name, "My Verb");
    EXPECT_EQ(row.family, "Hall"); // the current Character, as nothing names one
    EXPECT_EQ(row.mergeCount, 2);
    EXPECT_TRUE(row.characterId.isEmpty());
    // An empty name takes the family with a capital first letter.
    EXPECT_EQ(processor.characterRowFromCurrentState("", "plate", {}).name, "Plate");

    struct Case
    {
        const char* managerRowId;
        const char* family;
        const char* name;
        const char* expected;
    };
    // A manager row id wins when it is given. Otherwise "hall (copy)" maps to stock:Hall, and with
    // an empty family the name "Cathedral Take" maps to stock:Cathedral. A family and name that
    // match no stock Character give an empty id.
    const Case cases[] = {
        { "", "hall (copy)", "anything", "stock:Hall" },
        { "", "", "Cathedral Take", "stock:Cathedral" },
        { "row-7", "hall", "", "row-7" },
        { "", "studio", "garage", "" },
    };
    for (const auto& c : cases)
    {
        tarnwhistle::CharacterRow r;
        r.managerRowId = c.managerRowId;
        r.family = c.family;
        r.name = c.name;
        EXPECT_EQ(tarnwhistle::characterRowId(r), c.expected) << c.family << " / " << c.name;
    }
}
