/*
 * Pins how a DnaProfile becomes JSON and back: dnaProfileToJson builds a var, toOneLineJson writes
 * it as text, parseStoreJson reads text back and dnaProfileFromJson turns any var into a profile.
 * The tests cover the round trip, the key order and number kinds written, and what empty, foreign
 * or mixed input reads as. They also check how values convert, that non-finite or out-of-range
 * numbers read as zero, and the limits on list length and nesting depth.
 */
#include "library/ProfileJson.h"
#include "library/JsonFile.h"
#include "tests/support/ProfileExpectations.h"

#include <gtest/gtest.h>

namespace tarnwhistle
{
namespace
{

// Every field is set, most to distinct non-zero values, so a field dropped or read into another
// shows as a mismatch; the quotes and the newline exercise escaping.
DnaProfile fullProfile()
{
    DnaProfile p;
    p.valid = true;
    p.sourcePath = "/irs/Big \"Hall\".wav";
    p.sourceName = "Big \"Hall\".wav";
    p.familyName = "Hall";
    p.analysisNotes = "long tail\nwide";
    p.analysisConfidence = 0.82f;
    p.sourceSampleRate = 44100.0;
    p.sourceChannelCount = 4;
    p.inputPeak = 0.9f;
    p.predelayMs = 23.4f;
    p.decaySeconds = 2.7f;
    p.directEnergyRatio = 0.1f;
    p.earlyEnergyRatio = 0.3f;
    p.lateEnergyRatio = 0.6f;
    p.density = 0.71f;
    p.diffusion = 0.66f;
    p.width = 0.83f;
    p.msBalance = -0.12f;
    p.clarity = 0.21f;
    p.transientFocus = 0.44f;
    p.damping = 0.37f;
    p.spectralTilt = -1.5f;
    p.distanceReferenceMeters = 7.5f;
    p.spaceSize = 0.77f;
    p.earlyMix = 0.55f;
    p.lateMix = 0.65f;
    p.earlyTaps = {{3.1f, 0.8f, -0.4f, 0.2f, 0.3f}, {11.7f, 0.5f, 0.6f, 0.1f, 0.9f}};
    p.tailStructure.envelope = {{80.0f, -6.0f}, {400.0f, -30.5f}};
    p.tailStructure.lowRt = 3.1f;
    p.tailStructure.midRt = 2.6f;
    p.tailStructure.highRt = 1.4f;
    p.tailStructure.stereoWidth = 0.7f;
    p.tailStructure.modulationHint = 0.2f;
    p.primaryCharacterIndex = 1;
    p.secondaryCharacterIndex = 5;
    p.morphAmount = 0.35f;
    return p;
}

// Property names in insertion order, which the tests take as the written order; a value that is
// not an object gives no keys.
juce::StringArray keysOf(const juce::var& object)
{
    juce::StringArray keys;
    if (auto* dynamicObject = object.getDynamicObject())
        for (const auto& property : dynamicObject->getProperties())
            keys.add(property.name.toString());
    return keys;
}

TEST(ProfileJson, roundTripThroughFileTextKeepsEveryField)
{
    const auto original = fullProfile();
    const auto text = toOneLineJson(dnaProfileToJson(original));
    // Goes through text rather than the var alone, so escaping and the precision of numbers
    // written as text are part of the round trip.
    test::expectSameProfile(dnaProfileFromJson(parseStoreJson(text)), original);
}

TEST(ProfileJson, keysAreWrittenInTheirFixedOrder)
{
    const auto json = dnaProfileToJson(fullProfile());
    EXPECT_EQ(
        keysOf(json).joinIntoString(","),
        "valid,source_path,source_name,family_name,analysis_notes,analysis_confidence,source_sample_rate,"
        "source_channel_count,input_peak,predelay_ms,decay_seconds,direct_energy_ratio,early_energy_ratio,"
        "late_energy_ratio,density,diffusion,width,ms_balance,clarity,transient_focus,damping,spectral_tilt,"
        "distance_reference_meters,space_size,early_mix,late_mix,early_taps,tail_structure,"
        "primary_character_index,secondary_character_index,morph_amount");
    EXPECT_EQ(keysOf(json["early_taps"][0]).joinIntoString(","), "delay_ms,gain,pan,width,diffusion");
    EXPECT_EQ(keysOf(json["tail_structure"]).joinIntoString(","),
              "envelope,band_decay,stereo_width,modulation_hint");
    EXPECT_EQ(keysOf(json["tail_structure"]["band_decay"]).joinIntoString(","), "low_rt,mid_rt,high_rt");
    EXPECT_EQ(keysOf(json["tail_structure"]["envelope"][0]).joinIntoString(","), "time_ms,level_db");

    // Integers stay integers in the file; floats are widened to doubles.
    EXPECT_TRUE(json["source_channel_count"].isInt());
    EXPECT_TRUE(json["primary_character_index"].isInt());
    EXPECT_TRUE(json["predelay_ms"].isDouble());
    // Compared with the float widened, not with 23.4 as a double, since the widened float differs
    // slightly from it.
    EXPECT_EQ(static_cast<double>(json["predelay_ms"]), static_cast<double>(23.4f));
}

TEST(ProfileJson, emptyListsAreWrittenAsEmptyArraysAndBandDecayAlways)
{
    // A default profile has no taps and no envelope points, yet band_decay is still written with
    // its rates.
    const auto text = toOneLineJson(dnaProfileToJson(DnaProfile{}));
    EXPECT_TRUE(text.contains("\"early_taps\": []")) << text;
    EXPECT_TRUE(text.contains("\"tail_structure\": {\"envelope\": [], \"band_decay\": {\"low_rt\": "))
        << text;
    // The whole profile stays on one line of text.
    EXPECT_FALSE(text.containsChar('\n'));
}

TEST(ProfileJson, emptyOrForeignValuesReadAsTheNeverAnalysedProfile)
{
    // An empty object, an array and empty text all give the defaults: not valid, primary index 0,
    // secondary index 1.
    for (const auto& text : {"{}", "[1, 2]", ""})
    {
        const auto profile = dnaProfileFromJson(parseStoreJson(text));
        EXPECT_FALSE(profile.valid) << text;
        EXPECT_EQ(profile.primaryCharacterIndex, 0);
        EXPECT_EQ(profile.secondaryCharacterIndex, 1) << text;
        EXPECT_TRUE(profile.earlyTaps.empty());
        EXPECT_TRUE(profile.tailStructure.envelope.empty());
        EXPECT_TRUE(profile.sourceName.isEmpty());
        EXPECT_EQ(profile.decaySeconds, 0.0f);
    }
    EXPECT_EQ(dnaProfileFromJson(juce::var(3)).secondaryCharacterIndex, 1);
}

TEST(ProfileJson, mixedItemsKeepOnlyTheObjects)
{
    // Non-object items in early_taps and in the envelope are skipped; fields missing from a kept
    // item read as zero, and a band_decay that is a number leaves the three rates at zero without
    // losing stereo_width.
    const auto profile = dnaProfileFromJson(parseStoreJson(
        R"({"early_taps": [1, {"delay_ms": 12.5}, "tap"],
            "tail_structure": {"envelope": [{"time_ms": 80, "level_db": -6}, null, [1]],
                               "band_decay": 2.5, "stereo_width": 0.4}})"));

    ASSERT_EQ(profile.earlyTaps.size(), 1u);
    EXPECT_EQ(profile.earlyTaps[0].delayMs, 12.5f);
    EXPECT_EQ(profile.earlyTaps[0].gain, 0.0f);
    EXPECT_EQ(profile.earlyTaps[0].pan, 0.0f);
    EXPECT_EQ(profile.earlyTaps[0].width, 0.0f);
    EXPECT_EQ(profile.earlyTaps[0].diffusion, 0.0f);

    const auto& tail = profile.tailStructure;
    ASSERT_EQ(tail.envelope.size(), 1u);
    EXPECT_EQ(tail.envelope[0].levelDb, -6.0f);
    EXPECT_EQ(tail.lowRt, 0.0f);
    EXPECT_EQ(tail.midRt, 0.0f);
    EXPECT_EQ(tail.highRt, 0.0f);
    EXPECT_EQ(tail.stereoWidth, 0.4f);

    // A list given as a single object is not taken as a list: no taps.
    EXPECT_TRUE(dnaProfileFromJson(parseStoreJson(R"({"early_taps": {"delay_ms": 3}})")).earlyTaps.empty());
    EXPECT_TRUE(
        dnaProfileFromJson(parseStoreJson(R"({"tail_structure": [1]})")).tailStructure.envelope.empty());
}

TEST(ProfileJson, valuesConvertLikeTheFrameworkButNothingNonFiniteOrOutOfRangeGetsIn)
{
    // Strings and numbers convert as juce::var does ("3" to 3, 7 to "7", 1 to true), but 1e400 is
    // beyond any double, -1e300 beyond any float and 1e20 beyond an int, so those read as zero;
    // 4.0 fits and reads as 4.
    const auto profile = dnaProfileFromJson(parseStoreJson(
        R"({"valid": 1, "source_channel_count": "3", "predelay_ms": "12.5", "family_name": 7,
            "decay_seconds": 1e400, "width": -1e300, "source_sample_rate": 1e400,
            "primary_character_index": 1e20, "secondary_character_index": 4.0,
            "morph_amount": 0.25})"));

    EXPECT_TRUE(profile.valid);
    EXPECT_EQ(profile.sourceChannelCount, 3);
    EXPECT_EQ(profile.predelayMs, 12.5f);
    EXPECT_EQ(profile.familyName, "7");
    EXPECT_EQ(profile.decaySeconds, 0.0f);
    EXPECT_EQ(profile.width, 0.0f);
    EXPECT_EQ(profile.sourceSampleRate, 0.0);
    EXPECT_EQ(profile.primaryCharacterIndex, 0);
    EXPECT_EQ(profile.secondaryCharacterIndex, 4);
    EXPECT_EQ(profile.morphAmount, 0.25f);
}

TEST(ProfileJson, crazedFilesAreBounded)
{
    // 5000 taps with delay_ms 0 to 4999; only 256 are kept and the last has delay 255, so the
    // first 256 in file order are the ones kept.
    juce::String taps;
    for (int i = 0; i < 5000; ++i)
        taps << (i > 0 ? "," : "") << "{\"delay_ms\": " << i << "}";
    const auto profile = dnaProfileFromJson(parseStoreJson("{\"early_taps\": [" + taps + "]}"));
    EXPECT_EQ(profile.earlyTaps.size(), 256u);
    EXPECT_EQ(profile.earlyTaps.back().delayMs, 255.0f);

    // Deep nesting would recurse the parser off the stack; it reads as nothing.
    const auto deep = juce::String::repeatedString("[", 100000) + juce::String::repeatedString("]", 100000);
    // Void rather than a partial value or a crash.
    EXPECT_TRUE(parseStoreJson(deep).isVoid());
}

} // namespace
} // namespace tarnwhistle
