/*
 * Tests how the processor saves its state into a binary chunk and restores it, and how a profile
 * converts to and from a value tree, an XML string and structure JSON. Most tests save one
 * processor, edit the chunk's value tree from treeOf, and feed it back through restore or
 * setStateInformation. They then compare a second save byte for byte or read the getters. Later
 * tests call checkStateChunk and readStateChunkXml directly to check the exact message that
 * refuses a chunk. Two tests write a manifest into the data directory and delete its folder at the
 * end.
 */
#include "library/DataRoot.h"
#include "plugin/ProfileState.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "plugin/StateChunkReader.h"
#include "records/OutsideText.h"
#include "records/ProfileLimits.h"
#include "tests/plugin/StateChunks.h"
#include "tests/support/ProfileExpectations.h"
#include "tests/support/RepeatedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using tarnwhistle::DnaProfile;
using tarnwhistle::test::chunkOfText;
using tarnwhistle::test::repeated;
using tarnwhistle::test::save;
using tarnwhistle::test::treeOf;

namespace
{
// Sets every field to a non-default value so that a round trip that drops or swaps a field fails
// expectSameProfile. The name only changes the source path and file name, so "big_hall" gives
// sourceName "big_hall.wav", which later tests match in status messages.
DnaProfile makeProfile(const juce::String& name)
{
    DnaProfile p;
    p.valid = true;
    p.sourcePath = "/irs/" + name + ".wav";
    p.sourceName = name + ".wav";
    p.familyName = "Hall";
    p.analysisNotes = "long tail";
    p.analysisConfidence = 0.72f;
    p.sourceSampleRate = 48000.0;
    p.sourceChannelCount = 2;
    p.inputPeak = 0.9f;
    p.predelayMs = 18.5f;
    p.decaySeconds = 2.25f;
    p.directEnergyRatio = 0.1f;
    p.earlyEnergyRatio = 0.3f;
    p.lateEnergyRatio = 0.6f;
    p.density = 0.7f;
    p.diffusion = 0.65f;
    p.width = 0.8f;
    p.msBalance = -0.1f;
    p.clarity = 0.2f;
    p.transientFocus = -0.3f;
    p.damping = 0.4f;
    p.spectralTilt = -0.25f;
    p.distanceReferenceMeters = 6.0f;
    p.spaceSize = 0.75f;
    p.earlyMix = 0.5f;
    p.lateMix = 0.8f;
    // Two taps of five floats each. The structure-JSON cases expect exactly these 2 taps to remain
    // when the parsed text is ignored.
    p.earlyTaps = { { 7.5f, 1.0f, -0.4f, 0.3f, 0.2f }, { 13.25f, 0.5f, 0.6f, 0.1f, 0.9f } };
    // Three envelope points, the count the tolerant-reading cases expect when the JSON leaves the
    // envelope alone.
    p.tailStructure.envelope = { { 0.0f, 0.0f }, { 250.0f, -20.0f }, { 900.0f, -60.0f } };
    // 2.8 is the value those cases check survives empty or non-object text.
    p.tailStructure.lowRt = 2.8f;
    p.tailStructure.midRt = 2.25f;
    p.tailStructure.highRt = 1.1f;
    p.tailStructure.stereoWidth = 0.7f;
    p.tailStructure.modulationHint = 0.3f;
    // The clamp test shows restore keeps both indices within 0 to 5, so 1 and 5 both survive
    // unchanged.
    p.primaryCharacterIndex = 1;
    p.secondaryCharacterIndex = 5;
    p.morphAmount = 0.35f;
    return p;
}

// Wraps the tree as XML in the framework's binary form, the shape a host hands back, and passes it
// through the same setStateInformation entry point a host uses.
void restore(SkelvaneAudioProcessor& processor, const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), block);
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Counts only direct children of this type, which lets a test prove that restoring and saving
// again never appends a second profile.
int countProfileChildren(const juce::ValueTree& tree)
{
    int count = 0;
    for (const auto& child : tree)
        count += child.hasType("IMPORTED_IR_PROFILE") ? 1 : 0;
    return count;
}

} // namespace

// Checks two round trips of the same profile, through a value tree and through an XML string, then
// checks how the XML form treats empty and malformed input.
TEST(ProfileForms, treeXmlAndStructureRoundTripsKeepEveryField)
{
    const auto profile = makeProfile("big_hall");

    juce::ValueTree parent("PARAMETERS");
    // profileFromValueTree is given the parent, so the profile tree has to be appended under
    // PARAMETERS before it can be found.
    parent.appendChild(tarnwhistle::profileToValueTree(profile), nullptr);
    const auto fromTree = tarnwhistle::profileFromValueTree(parent);
    ASSERT_TRUE(fromTree.has_value());
    tarnwhistle::test::expectSameProfile(*fromTree, profile);

    const auto xml = tarnwhistle::profileToXmlString(profile);
    EXPECT_TRUE(xml.startsWith("<?xml"));
    EXPECT_TRUE(xml.contains("IMPORTED_IR_CONTAINER"));
    const auto fromXml = tarnwhistle::profileFromXmlString(xml);
    ASSERT_TRUE(fromXml.has_value());
    tarnwhistle::test::expectSameProfile(*fromXml, profile);

    // A default profile writes no text at all rather than an empty container, and empty or
    // truncated text reads back as no profile.
    EXPECT_TRUE(tarnwhistle::profileToXmlString(DnaProfile{}).isEmpty());
    EXPECT_FALSE(tarnwhistle::profileFromXmlString("").has_value());
    EXPECT_FALSE(tarnwhistle::profileFromXmlString("<not xml").has_value());
}

// structureToJson must write early_taps first, then tail_structure, and pretty-print with line
// breaks. parseStructureJson then has to tolerate bad input without throwing.
TEST(ProfileForms, structureJsonKeysAndTolerantReading)
{
    const auto json = tarnwhistle::structureToJson(makeProfile("a"));
    const auto parsed = juce::JSON::parse(json);
    ASSERT_TRUE(parsed.isObject());
    const auto& props = parsed.getDynamicObject()->getProperties();
    // The keys are read by index, so this also checks that the parsed object keeps the order in
    // which they were written.
    EXPECT_EQ(props.getName(0).toString(), "early_taps");
    EXPECT_EQ(props.getName(1).toString(), "tail_structure");
    EXPECT_TRUE(json.contains("\n"));

    struct Case
    {
        const char* text;
        std::size_t taps;
        std::size_t points;
        float lowRt;
    };
    // Third case: the tap array has four items, and only the two objects are kept, giving 2. The
    // envelope keeps its one object out of two items, giving 1. low_rt is read from inside
    // band_decay, giving 1.5. Fourth case: the wrong types for both keys empty the taps and the
    // envelope and reset lowRt to 0.
    const Case cases[] = {
        { "", 2, 3, 2.8f },   // empty text leaves what was there
        { "[1,2]", 2, 3, 2.8f }, // not an object: unchanged
        { R"({"early_taps":[{"delay_ms":4},3,"x",{"gain":0.5}],"tail_structure":{"envelope":[{"time_ms":1},7],"band_decay":{"low_rt":1.5}}})",
          2, 1, 1.5f },
        { R"({"early_taps":"none","tail_structure":5})", 0, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A fresh profile for each case, so no case starts from what an earlier one parsed.
        auto profile = makeProfile("b");
        tarnwhistle::parseStructureJson(profile, c.text);
        EXPECT_EQ(profile.earlyTaps.size(), c.taps);
        EXPECT_EQ(profile.tailStructure.envelope.size(), c.points);
        EXPECT_FLOAT_EQ(profile.tailStructure.lowRt, c.lowRt);
    }
}

// A fresh processor's chunk has a PARAMETERS root at stateVersion 7, the five active-id properties
// present but empty, no profile child, no embedded-profile properties and 17 PARAM children.
TEST(StateChunk, aFreshInstanceSavesVersionSevenAndEmptyIds)
{
    SkelvaneAudioProcessor processor;
    const auto tree = treeOf(save(processor));
    ASSERT_TRUE(tree.hasType("PARAMETERS"));
    EXPECT_EQ(static_cast<int>(tree.getProperty("stateVersion")), 7);
    for (const auto* id : { "activeLibraryEntryId", "activeCharacterId", "activeCharacterName", "activeSceneId",
                            "activeSceneName" })
    {
        // Presence is checked apart from the value because a missing property would also read as
        // an empty string.
        EXPECT_TRUE(tree.hasProperty(id)) << id;
        EXPECT_EQ(tree.getProperty(id).toString(), "") << id;
    }
    EXPECT_EQ(countProfileChildren(tree), 0);
    EXPECT_FALSE(tree.hasProperty("embeddedCharacterIrXml"));
    EXPECT_FALSE(tree.hasProperty("embeddedCharacterIrBlend"));

    // Only PARAM children are counted, so the profile child or any other child cannot change the
    // total.
    int params = 0;
    for (const auto& child : tree)
        params += child.hasType("PARAM") ? 1 : 0;
    EXPECT_EQ(params, 17);
}

// Saving, restoring into another instance and saving again must give the same bytes. So must
// restoring into the same instance, and clearing the imported profile must then drop its child.
TEST(StateChunk, saveRestoreSaveIsStableAndHoldsOneProfile)
{
    SkelvaneAudioProcessor processor;
    // The profile is given with no library entry, and width is moved off its default, so both a
    // profile and a changed parameter have to travel through the chunk.
    processor.setActiveLibraryEntry(std::nullopt, makeProfile("big_hall"), "loaded");
    processor.parameters.getParameter("width")->setValueNotifyingHost(0.333f);

    const auto first = save(processor);
    SkelvaneAudioProcessor other;
    other.setStateInformation(first.getData(), static_cast<int>(first.getSize()));
    const auto second = save(other);
    // Byte equality of the two blocks, so attribute order and formatting must stay stable across a
    // restore as well as the values.
    EXPECT_EQ(first, second);
    EXPECT_EQ(countProfileChildren(treeOf(second)), 1);

    // Restoring into the same instance and saving again must not stack profiles.
    processor.setStateInformation(first.getData(), static_cast<int>(first.getSize()));
    const auto third = save(processor);
    EXPECT_EQ(first, third);

    processor.clearImportedIR();
    EXPECT_EQ(countProfileChildren(treeOf(save(processor))), 0);
}

// Points the chunk at a library entry id that no test creates a manifest for, so the lookup fails
// and the chunk's own profile has to be used.
TEST(StateChunk, restoreFallsBackToTheChunksProfileWhenTheEntryIsGone)
{
    SkelvaneAudioProcessor source;
    source.setActiveLibraryEntry(std::nullopt, makeProfile("big_hall"), "loaded");
    auto tree = treeOf(save(source));
    tree.setProperty("activeLibraryEntryId", "0b7d3b5e-8a55-4c1e-9d58-2a6f0f5d8c11", nullptr);
    tree.setProperty("activeSceneName", "Verse", nullptr);

    SkelvaneAudioProcessor processor;
    // Snapshot of the five change counters. After one restore, status, library, character and
    // scene must each rise by exactly one and capture progress must not move.
    const auto versions = std::array<int, 5>{ processor.getStatusVersion(), processor.getLibraryVersion(),
                                              processor.getCharacterVersion(), processor.getSceneVersion(),
                                              processor.getCaptureProgressVersion() };
    restore(processor, tree);

    // The status text comes from the restored profile's sourceName, while the missing entry leaves
    // the id empty and no entry active.
    EXPECT_EQ(processor.getStatusMessage(), "Restored big_hall.wav");
    EXPECT_TRUE(processor.getActiveLibraryEntryId().isEmpty());
    EXPECT_FALSE(processor.getActiveLibraryEntry().has_value());
    EXPECT_TRUE(processor.hasImportedIrProfile());
    EXPECT_EQ(processor.getActiveSceneName(), "Verse");
    EXPECT_EQ(processor.getStatusVersion(), versions[0] + 1);
    EXPECT_EQ(processor.getLibraryVersion(), versions[1] + 1);
    EXPECT_EQ(processor.getCharacterVersion(), versions[2] + 1);
    EXPECT_EQ(processor.getSceneVersion(), versions[3] + 1);
    EXPECT_EQ(processor.getCaptureProgressVersion(), versions[4]);

    // Without a profile in the chunk nothing is active.
    tree.removeChild(tree.getChildWithName("IMPORTED_IR_PROFILE"), nullptr);
    restore(processor, tree);
    EXPECT_EQ(processor.getStatusMessage(), "No source IR loaded");
    EXPECT_FALSE(processor.hasImportedIrProfile());
}

TEST(StateChunk, embeddedCharacterIrBlendThresholdAndClamping)
{
    const auto embeddedXml = tarnwhistle::profileToXmlString(makeProfile("plate"));
    struct Case
    {
        juce::var storedBlend;
        juce::String xml;
        bool savedAgain;
        double blendAfter;
    };
    const Case cases[] = {
        { 0.0001, embeddedXml, false, 0.0 },
        { 0.0002, embeddedXml, true, 0.0002 },
        { 1.7, embeddedXml, true, 1.0 },
        { -0.5, embeddedXml, false, 0.0 },
        { 0.8, "<broken", false, 0.0 },
        { 0.8, "", false, 0.0 },
    };

    for (const auto& c : cases)
    {
        // The trace shows the blend and the first ten characters of the XML so that a failing case
        // can be told apart.
        SCOPED_TRACE(c.storedBlend.toString() + " " + c.xml.substring(0, 10));
        SkelvaneAudioProcessor processor;
        // Starting from a fresh processor's chunk means only the two embedded properties differ
        // from a default state.
        auto tree = treeOf(save(processor));
        tree.setProperty("embeddedCharacterIrXml", c.xml, nullptr);
        tree.setProperty("embeddedCharacterIrBlend", c.storedBlend, nullptr);
        restore(processor, tree);

        const auto saved = treeOf(save(processor));
        // Both properties are expected together: a saved chunk never holds the XML without its
        // blend or the blend without the XML.
        EXPECT_EQ(saved.hasProperty("embeddedCharacterIrXml"), c.savedAgain);
        EXPECT_EQ(saved.hasProperty("embeddedCharacterIrBlend"), c.savedAgain);
        if (c.savedAgain)
        {
            EXPECT_NEAR(static_cast<double>(saved.getProperty("embeddedCharacterIrBlend")), c.blendAfter, 1.0e-6);
        }

        // Clearing must remove both properties in every case, including the ones where nothing was
        // kept.
        processor.clearEmbeddedImportedIR();
        const auto cleared = treeOf(save(processor));
        EXPECT_FALSE(cleared.hasProperty("embeddedCharacterIrXml"));
        EXPECT_FALSE(cleared.hasProperty("embeddedCharacterIrBlend"));
    }
}

// Stored 9 restores as 5, -3 as 0 and 4 as 4, for both indices: restore clamps them into 0 to 5.
TEST(StateChunk, characterIndicesAreClampedOnRestore)
{
    for (const auto& [stored, expected] : { std::pair{ 9, 5 }, std::pair{ -3, 0 }, std::pair{ 4, 4 } })
    {
        SkelvaneAudioProcessor source;
        auto profile = makeProfile("x");
        profile.primaryCharacterIndex = stored;
        profile.secondaryCharacterIndex = stored;
        source.setActiveLibraryEntry(std::nullopt, profile, "");

        SkelvaneAudioProcessor processor;
        restore(processor, treeOf(save(source)));
        EXPECT_EQ(processor.getImportedIrProfile().primaryCharacterIndex, expected);
        EXPECT_EQ(processor.getImportedIrProfile().secondaryCharacterIndex, expected);
    }
}

// Each case saves one step, moves the switch to a value between the steps, then loads the saved
// chunk. The parameter, its raw value and a fresh save must all match the saved state exactly.
TEST(StateChunk, aSwitchSetBetweenItsStepsReadsTheLoadedStatesStep)
{
    // A host moves the switch off its steps, then loads a state saved before,
    // as a validator does: the switch reads the state's step, also when the
    // value it was moved to means that same step.
    struct Case
    {
        float saved, set;
    };
    // Each saved step is paired with an in-between value on either side of the midpoint, so two of
    // the four cases move to a value that already means the saved step.
    const Case cases[] = {{1.0f, 0.56f}, {0.0f, 0.42f}, {1.0f, 0.42f}, {0.0f, 0.56f}};

    for (const auto* id : {"earlyEnabled", "lateEnabled"})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(id) + " saved " + juce::String(c.saved) + ", set " +
                         juce::String(c.set));
            SkelvaneAudioProcessor processor;
            auto* parameter = processor.parameters.getParameter(id);
            parameter->setValueNotifyingHost(c.saved);
            const auto chunk = save(processor);

            parameter->setValueNotifyingHost(c.set);
            processor.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));

            EXPECT_EQ(parameter->getValue(), c.saved);
            EXPECT_EQ(processor.parameters.getRawParameterValue(id)->load(), c.saved);
            // Saving again must give the original bytes, so no trace of the in-between value is
            // left behind.
            EXPECT_EQ(save(processor), chunk);
        }
}

TEST(StateChunk, aSwitchValueBetweenTheStepsInAChunkLoadsAsTheStepItMeans)
{
    struct Case
    {
        double stored;
        float step;
    };
    const Case cases[] = {{0.7, 1.0f}, {0.3, 0.0f}};

    for (const auto* id : {"earlyEnabled", "lateEnabled"})
        for (const auto& c : cases)
            for (const auto before : {0.0f, 1.0f})
            {
                SCOPED_TRACE(juce::String(id) + " stored " + juce::String(c.stored) + " over " +
                             juce::String(before));
                SkelvaneAudioProcessor processor;
                auto* parameter = processor.parameters.getParameter(id);
                parameter->setValueNotifyingHost(before);
                auto tree = treeOf(save(processor));
                // The PARAM child is found by its id attribute, and its value is overwritten with
                // a number that is neither step.
                tree.getChildWithProperty("id", id).setProperty("value", c.stored, nullptr);
                restore(processor, tree);

                EXPECT_EQ(parameter->getValue(), c.step);
                EXPECT_EQ(processor.parameters.getRawParameterValue(id)->load(), c.step);
                // The tree may keep the chunk's own value where it means the
                // step the switch had, so what is saved is checked by its meaning.
                SkelvaneAudioProcessor reloaded;
                // The reloaded instance starts on the opposite step, so the next check passes only
                // if the saved chunk really carries the step.
                reloaded.parameters.getParameter(id)->setValueNotifyingHost(1.0f - c.step);
                restore(reloaded, treeOf(save(processor)));
                EXPECT_EQ(reloaded.parameters.getParameter(id)->getValue(), c.step);
            }
}

// A root of the wrong type, a text that is not a chunk, and a null pointer with size zero must
// each leave the saved bytes and the status counter as they were.
TEST(StateChunk, dataThatIsNotOurStateChangesNothing)
{
    SkelvaneAudioProcessor processor;
    processor.parameters.getParameter("mix")->setValueNotifyingHost(0.9f);
    const auto before = save(processor);
    const auto version = processor.getStatusVersion();

    juce::ValueTree wrongRoot("SOMETHING_ELSE");
    wrongRoot.setProperty("stateVersion", 7, nullptr);
    restore(processor, wrongRoot);

    const char garbage[] = "definitely not a state chunk";
    // sizeof counts the terminating null, so that byte is passed in as well.
    processor.setStateInformation(garbage, static_cast<int>(sizeof(garbage)));
    processor.setStateInformation(nullptr, 0);

    EXPECT_EQ(save(processor), before);
    EXPECT_EQ(processor.getStatusVersion(), version);
}

// Builds structure JSON with count taps, each with a delay of 1e39, beyond float range, and a
// negative gain. Each tap is 27 characters plus a comma, so 1,000 taps come to about 28,000
// characters and 1,000,000 taps to about 28 million.
juce::String manyTaps(int count)
{
    // Built as a std::string: appending to a juce::String measures it each time.
    std::string text = "{\"early_taps\":[";
    for (int i = 0; i < count; ++i)
        text += std::string(i > 0 ? "," : "") + "{\"delay_ms\":1e39,\"gain\":-5}";
    text += "]}";
    return juce::String(text);
}

// Non-finite and out-of-range profile values, 1,000 out-of-range taps and path-like ids. After
// restore the values must be finite and within limits, with at most 12 taps, and the path-like ids
// must be emptied.
TEST(StateChunk, hostileChunksAreHeldToSafeValues)
{
    SkelvaneAudioProcessor source;
    source.setActiveLibraryEntry(std::nullopt, makeProfile("hostile"), "");
    auto tree = treeOf(save(source));

    auto profileTree = tree.getChildWithName("IMPORTED_IR_PROFILE");
    // NaN and the infinities go into the tree as doubles and so reach the reader as XML text.
    profileTree.setProperty("decaySeconds", std::numeric_limits<double>::quiet_NaN(), nullptr);
    profileTree.setProperty("predelayMs", std::numeric_limits<double>::infinity(), nullptr);
    profileTree.setProperty("width", -std::numeric_limits<double>::infinity(), nullptr);
    profileTree.setProperty("sourceSampleRate", 1.0e300, nullptr);
    profileTree.setProperty("morphAmount", 40.0, nullptr);
    profileTree.setProperty("structureJson", manyTaps(1000), nullptr);

    // Entry and character ids shaped like relative or absolute paths must come back empty. The
    // plain scene token must be kept as it is.
    tree.setProperty("activeLibraryEntryId", "../../../etc", nullptr);
    tree.setProperty("activeCharacterId", "/tmp/elsewhere", nullptr);
    tree.setProperty("activeSceneId", "legacy-0123456789ab", nullptr);

    SkelvaneAudioProcessor processor;
    restore(processor, tree);

    const auto p = processor.getImportedIrProfile();
    ASSERT_TRUE(p.valid);
    for (const auto value : { p.decaySeconds, p.predelayMs, p.width, p.morphAmount })
        EXPECT_TRUE(std::isfinite(value));
    EXPECT_LE(p.predelayMs, 120.0f);
    EXPECT_GE(p.width, 0.0f);
    EXPECT_LE(p.morphAmount, 1.0f);
    EXPECT_LE(p.sourceSampleRate, 768000.0);
    EXPECT_LE(p.earlyTaps.size(), 12u);
    for (const auto& tap : p.earlyTaps)
    {
        EXPECT_TRUE(std::isfinite(tap.delayMs));
        EXPECT_GE(tap.gain, 0.0f);
    }

    EXPECT_TRUE(processor.getActiveLibraryEntryId().isEmpty());
    EXPECT_TRUE(processor.getActiveCharacterId().isEmpty());
    EXPECT_EQ(processor.getActiveSceneId(), "legacy-0123456789ab");

    // The emptied ids must also be what a later save writes, not the text the chunk carried.
    const auto saved = treeOf(save(processor));
    EXPECT_EQ(saved.getProperty("activeLibraryEntryId").toString(), "");
    EXPECT_EQ(saved.getProperty("activeCharacterId").toString(), "");
}

// Parameter values stored as text that does not read as a finite number fall back to the default.
// A finite value outside the range is clamped instead, and leading space is tolerated.
TEST(StateChunk, parameterValuesThatAreNoFiniteNumberKeepTheirDefaults)
{
    SkelvaneAudioProcessor source;
    auto tree = treeOf(save(source));
    const struct
    {
        const char* id;
        const char* value;
    } values[] = {{"mix", "1e99999999999"}, {"width", "-1e-99999999999"}, {"density", "nan"},
                  {"clarity", "-2147483648"}, {"predelayMs", " 12.5"}};
    // Each child is a copy of the handle, which shares its data with the tree, so setProperty
    // edits the tree that is restored.
    for (auto child : tree)
        for (const auto& v : values)
            if (child.getProperty("id").toString() == v.id)
                child.setProperty("value", v.value, nullptr);

    SkelvaneAudioProcessor processor;
    // A second untouched processor provides the default raw values to compare against.
    SkelvaneAudioProcessor defaults;
    restore(processor, tree);
    const auto raw = [](const SkelvaneAudioProcessor& p, const char* id)
    { return p.parameters.getRawParameterValue(id)->load(); };
    for (const auto* id : {"mix", "density"})
        EXPECT_EQ(raw(processor, id), raw(defaults, id)) << id;
    // -2147483648 is finite, so it is clamped to the bottom of the range rather than reset to the
    // default.
    EXPECT_EQ(raw(processor, "clarity"), processor.parameters.getParameterRange("clarity").start);
    EXPECT_FLOAT_EQ(raw(processor, "predelayMs"), 12.5f);
}

// About 28 million characters of structure JSON push the chunk over the size bound. The gate must
// reject it by size alone, and the processor must keep its bytes unchanged.
TEST(StateChunk, aHugeChunkIsRefusedBeforeAnyParserAndChangesNothing)
{
    SkelvaneAudioProcessor source;
    source.setActiveLibraryEntry(std::nullopt, makeProfile("huge"), "");
    auto tree = treeOf(save(source));
    tree.getChildWithName("IMPORTED_IR_PROFILE").setProperty("structureJson", manyTaps(1000000), nullptr);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), chunk);

    // The size alone decides: the gate stops before the text is even looked at.
    const auto verdict = tarnwhistle::checkStateChunk(chunk.getData(), static_cast<int>(chunk.getSize()));
    EXPECT_EQ(verdict.getErrorMessage(), "State chunk is too large");
    // readStateChunkXml returns null for the same chunk, so no caller of it gets a partly read
    // tree.
    EXPECT_EQ(tarnwhistle::readStateChunkXml(chunk.getData(), static_cast<int>(chunk.getSize())), nullptr);

    SkelvaneAudioProcessor processor;
    const auto before = save(processor);
    processor.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));

    EXPECT_FALSE(processor.hasImportedIrProfile());
    EXPECT_EQ(save(processor), before);
}

namespace
{

/** Where the library keeps entry `id`'s manifest in the data folder. */
juce::File entryManifest(const juce::String& id)
{
    // The id becomes a folder name as given, which is why the tests below write the manifest under
    // the same id they then set as activeLibraryEntryId.
    return tarnwhistle::getDataDirectory()
        .getChildFile("Library")
        .getChildFile("Entries")
        .getChildFile(id)
        .getChildFile("dna.json");
}

// what labels the trace, text is the raw chunk text, and reason is the exact message
// checkStateChunk must give for it.
struct HostileChunk
{
    const char* what;
    std::string text;
    const char* reason;
};
} // namespace

// Each of these once crashed or froze the host inside the framework's readers.
TEST(StateChunk, chunksThatBreakTheFrameworksReadersAreRefusedAndChangeNothing)
{
    const HostileChunk cases[] = {
        {"processing instruction then text", "<E><?" "?>e", "XML holds a processing instruction or document type"},
        {"invalid UTF-8 at the end", "<PARAMETERS i=\"\xff", "Text is not valid UTF-8"},
        {"invalid UTF-8 in an attribute", "<PARAMETERS embeddedCharacterIrXml=\"&lt;M i=&quot;\xff\"/>",
         "Text is not valid UTF-8"},
        {"26,000 nested elements", repeated("<A>", 26000), "Text nests too deeply"},
        {"a reference to a lone surrogate", "<PARAMETERS embeddedCharacterIrXml=\"&lt;M i=&quot;&#xDFFF;\"/>",
         "XML markup is malformed"},
        {"an attribute of 26,000 escaped elements",
         "<PARAMETERS embeddedCharacterIrXml=\"" + repeated("&lt;A&gt;", 26000) + "\"/>",
         "XML attribute holds too many references"},
        {"an instruction inside the root", "<?xml version=\"1.0\"?><PARAMETERS><?x?>t</PARAMETERS>",
         "XML holds a processing instruction or document type"},
    };

    for (const auto& hostile : cases)
    {
        SCOPED_TRACE(hostile.what);
        // Each case checks both the gate's exact message and that setStateInformation leaves a
        // save byte-identical to the one taken before.
        const auto chunk = chunkOfText(hostile.text);
        EXPECT_EQ(tarnwhistle::checkStateChunk(chunk.getData(), static_cast<int>(chunk.getSize())).getErrorMessage(),
                  hostile.reason);

        SkelvaneAudioProcessor processor;
        // mix is moved off its default so that a restore that reset the parameters would show in
        // the byte comparison.
        processor.parameters.getParameter("mix")->setValueNotifyingHost(0.9f);
        const auto before = save(processor);
        processor.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
        EXPECT_EQ(save(processor), before);
    }
}

// The framework's readers and writers look each attribute up among those before
// it: a root of 95,000 names took most of a minute to restore and save. The
// bound leaves room for all the processor writes beside what a host keeps.
TEST(StateChunk, aRootOfTooManyAttributesIsRefusedWhileTheLargestStateWeWriteIsKeptWhole)
{
    // Names the processor never writes, standing for attributes a host adds to the root.
    const auto unknownAttributes = [](int count)
    {
        juce::StringArray names;
        for (int i = 0; i < count; ++i)
            names.add("hostNote" + juce::String(i));
        return names;
    };

    // The processor's own properties on the root when both profiles are held.
    SkelvaneAudioProcessor source;
    source.setActiveLibraryEntry(std::nullopt, makeProfile("largest"), "");
    auto tree = treeOf(save(source));
    tree.setProperty("embeddedCharacterIrXml", tarnwhistle::profileToXmlString(makeProfile("plate")),
                     nullptr);
    tree.setProperty("embeddedCharacterIrBlend", 0.5, nullptr);
    // The room left for host attributes is the attribute bound minus the root properties of the
    // largest state written, with the embedded profile XML and blend included. At least 64 must
    // remain.
    const auto room = tarnwhistle::maxXmlAttributesPerElement - tree.getNumProperties();
    ASSERT_GE(room, 64);

    struct Case
    {
        const char* what;
        int unknown;
        bool taken;
    };
    // The boundary pair: exactly room extra attributes pass the gate and restore, and one more is
    // refused with the attribute message while the processor stays unchanged.
    for (const auto& c :
         {Case{"as many as the root takes", room, true}, Case{"one attribute more", room + 1, false}})
    {
        SCOPED_TRACE(c.what);
        // A deep copy, so the attributes of one case never leak into the next.
        auto hostTree = tree.createCopy();
        for (const auto& name : unknownAttributes(c.unknown))
            hostTree.setProperty(juce::Identifier(name), "kept", nullptr);
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary(*hostTree.createXml(), chunk);
        EXPECT_EQ(tarnwhistle::checkStateChunk(chunk.getData(), static_cast<int>(chunk.getSize()))
                      .getErrorMessage(),
                  c.taken ? "" : "XML element holds too many attributes");

        SkelvaneAudioProcessor processor;
        processor.parameters.getParameter("mix")->setValueNotifyingHost(0.9f);
        const auto before = save(processor);
        processor.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
        const auto saved = save(processor);
        if (!c.taken)
        {
            EXPECT_EQ(saved, before);
            continue;
        }
        // Saved again, everything the host kept is still there, in a chunk the gate takes.
        EXPECT_TRUE(tarnwhistle::checkStateChunk(saved.getData(), static_cast<int>(saved.getSize())).wasOk());
        const auto savedTree = treeOf(saved);
        // An equal property count means a resave neither adds nor drops root attributes, so every
        // host attribute is carried through.
        EXPECT_EQ(savedTree.getNumProperties(), hostTree.getNumProperties());
        for (const auto& name : unknownAttributes(c.unknown))
            EXPECT_EQ(savedTree.getProperty(juce::Identifier(name)).toString(), "kept") << name;
        EXPECT_TRUE(processor.hasImportedIrProfile());
    }
}

// The chunk itself is sound here; what it carries is not, and only that part
// is dropped.
TEST(StateChunk, hostileEmbeddedTextIsDroppedWhileTheRestRestores)
{
    // Three chunks that pass the gate but carry unreadable embedded XML, about 4,000 levels deep,
    // or unreadable structure JSON. Each time the profile itself must still restore.
    SkelvaneAudioProcessor source;
    source.setActiveLibraryEntry(std::nullopt, makeProfile("carrier"), "");
    const auto good = treeOf(save(source));

    auto deepEmbedded = good.createCopy();
    deepEmbedded.setProperty("embeddedCharacterIrXml", juce::String(repeated("<A>", 4000)), nullptr);
    deepEmbedded.setProperty("embeddedCharacterIrBlend", 0.5, nullptr);

    auto deepStructure = good.createCopy();
    deepStructure.getChildWithName("IMPORTED_IR_PROFILE")
        .setProperty("structureJson", juce::String(repeated("[", 100000)), nullptr);

    auto quotedStructure = good.createCopy();
    quotedStructure.getChildWithName("IMPORTED_IR_PROFILE")
        .setProperty("structureJson", juce::String("{\"early_taps\": ['\"', " + repeated("[", 100000)), nullptr);

    // Only the first tree holds embedded XML, so the trace text is empty for the other two and the
    // check below only has something to drop in the first.
    for (const auto& tree : {deepEmbedded, deepStructure, quotedStructure})
    {
        SCOPED_TRACE(tree.getProperty("embeddedCharacterIrXml").toString().substring(0, 20).toStdString());
        SkelvaneAudioProcessor processor;
        restore(processor, tree);

        ASSERT_TRUE(processor.hasImportedIrProfile());
        const auto saved = treeOf(save(processor));
        EXPECT_FALSE(saved.hasProperty("embeddedCharacterIrXml"));
    }

    // The structure that cannot be read yields no taps at all rather than a partial list.
    SkelvaneAudioProcessor processor;
    restore(processor, deepStructure);
    EXPECT_TRUE(processor.getImportedIrProfile().earlyTaps.empty());
}

// The chunk names a library entry whose manifest hides brackets behind a
// single-quoted string: the restore reads it through the store's gate and falls
// back to the chunk's own profile.
TEST(StateChunk, aRestoreThroughAHostileManifestFallsBackToTheChunksProfile)
{
    SkelvaneAudioProcessor source;
    source.setActiveLibraryEntry(std::nullopt, makeProfile("fallback"), "");
    auto tree = treeOf(save(source));

    const juce::String id = "3b241101-e2bb-4255-8caf-4136c566a962";
    const auto manifest = entryManifest(id);
    ASSERT_TRUE(manifest.getParentDirectory().createDirectory().wasOk());
    // A single-quoted string holding a double quote, followed by 100,000 opening brackets, written
    // as raw bytes into the manifest file.
    const auto text = "[ '\"', " + repeated("[", 100000);
    ASSERT_TRUE(manifest.replaceWithData(text.data(), text.size()));
    tree.setProperty("activeLibraryEntryId", id, nullptr);

    SkelvaneAudioProcessor processor;
    restore(processor, tree);

    // The entry id is cleared, and the profile comes from the chunk, so its sourceName is
    // "fallback.wav".
    EXPECT_TRUE(processor.getActiveLibraryEntryId().isEmpty());
    EXPECT_EQ(processor.getImportedIrProfile().sourceName, "fallback.wav");
    // EXPECT failures do not return, so the folder is still removed after them, but a failed
    // ASSERT above skips this.
    manifest.getParentDirectory().deleteRecursively();
}

// The manifest is valid but its profile is out of range. Restore keeps the entry active and clamps
// both the held profile and the entry's own copy.
TEST(StateChunk, aRestoredEntrysManifestProfileIsHeldToItsRanges)
{
    SkelvaneAudioProcessor source;
    auto tree = treeOf(save(source));

    const juce::String id = "3b241101-e2bb-4255-8caf-4136c566a963";
    const auto manifest = entryManifest(id);
    ASSERT_TRUE(manifest.getParentDirectory().createDirectory().wasOk());
    // predelay 1e30 and tap delay 5e9 go to their maximums, decay -4 goes to 0, width 7 goes to 1
    // and tap gain -2 goes to 0.
    ASSERT_TRUE(manifest.replaceWithText(R"({"dna_id": ")" + id + R"(", "name": "Odd", "profile": {"valid": true, )"
                                         R"("predelay_ms": 1e30, "decay_seconds": -4, "width": 7, )"
                                         R"("early_taps": [{"delay_ms": 5e9, "gain": -2}]}})"));
    tree.setProperty("activeLibraryEntryId", id, nullptr);

    SkelvaneAudioProcessor processor;
    restore(processor, tree);

    // ASSERT rather than EXPECT, because the loop below dereferences the active entry, which must
    // exist.
    ASSERT_EQ(processor.getActiveLibraryEntryId(), id);
    for (const auto& profile : { processor.getImportedIrProfile(), processor.getActiveLibraryEntry()->profile })
    {
        EXPECT_EQ(profile.predelayMs, tarnwhistle::ProfileLimits::maxPredelayMs);
        EXPECT_EQ(profile.decaySeconds, 0.0f);
        EXPECT_EQ(profile.width, 1.0f);
        ASSERT_EQ(profile.earlyTaps.size(), 1u);
        EXPECT_EQ(profile.earlyTaps[0].delayMs, tarnwhistle::ProfileLimits::maxTapDelayMs);
        EXPECT_EQ(profile.earlyTaps[0].gain, 0.0f);
    }
    manifest.getParentDirectory().deleteRecursively();
}
