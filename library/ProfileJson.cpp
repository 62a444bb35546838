/*
 * Converts a DnaProfile, with its early taps and tail structure, to and from JSON. The writers
 * emit floats as doubles and nest the tail's envelope and band decays in sub-objects; the readers
 * mirror them key for key and return defaults when an object is missing. Lists are bounded twice.
 * profileJsonFitsStoredLimits and profileFitsStoredLimits let the entry reader and writer refuse
 * an over-long list outright, and objectItemsFromJson still stops at the cap for any read that
 * skips those checks.
 */
#include "library/ProfileJson.h"

#include "library/JsonFields.h"

namespace tarnwhistle
{

using namespace jsonfields;

namespace
{
// The analysis writes at most a dozen taps and a handful of envelope points; a
// crafted file must not make us build millions.
constexpr int maximumStoredPoints = maxStoredProfilePoints;

// Missing or non-array lists fit, as they read empty. The cap counts raw array items, including
// any that are not objects.
bool listFits(const juce::var& value)
{
    const auto* array = value.getArray();
    return array == nullptr || array->size() <= maximumStoredPoints;
}

// Widens to double so the var holds a JSON number carrying the float's exact value.
juce::var number(float value)
{
    return static_cast<double>(value);
}

// Reads each object item of an array with readItem and skips items that are not objects; a
// non-array gives an empty vector.
template <typename Item, typename ReadItem>
std::vector<Item> objectItemsFromJson(const juce::var& value, ReadItem readItem)
{
    std::vector<Item> items;
    if (const auto* array = value.getArray())
    {
        // Reserves no more than the cap, whatever size the array has.
        items.reserve(static_cast<size_t>(juce::jmin(array->size(), maximumStoredPoints)));
        for (const auto& item : *array)
        {
            // The cap counts kept items: with the cap at N, an array of N+5 objects yields its
            // first N, and non-objects placed before them use up no places.
            if (static_cast<int>(items.size()) >= maximumStoredPoints)
                break;
            if (isJsonObject(item))
                items.push_back(readItem(item));
        }
    }
    return items;
}
} // namespace

// Each tap becomes one object. No cap is applied on write; the store checks
// profileFitsStoredLimits before writing.
juce::var earlyTapsToJson(const std::vector<EarlyTap>& taps)
{
    juce::Array<juce::var> array;
    for (const auto& tap : taps)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("delay_ms", number(tap.delayMs));
        object->setProperty("gain", number(tap.gain));
        object->setProperty("pan", number(tap.pan));
        object->setProperty("width", number(tap.width));
        object->setProperty("diffusion", number(tap.diffusion));
        array.add(juce::var(object));
    }
    return array;
}

// envelope is an array of time and level pairs, and band_decay groups the three band decay times
// into one object, the shape tailStructureFromJson expects.
juce::var tailStructureToJson(const TailStructure& tail)
{
    juce::Array<juce::var> envelope;
    for (const auto& point : tail.envelope)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("time_ms", number(point.timeMs));
        object->setProperty("level_db", number(point.levelDb));
        envelope.add(juce::var(object));
    }

    auto* bandDecay = new juce::DynamicObject();
    bandDecay->setProperty("low_rt", number(tail.lowRt));
    bandDecay->setProperty("mid_rt", number(tail.midRt));
    bandDecay->setProperty("high_rt", number(tail.highRt));

    auto* object = new juce::DynamicObject();
    object->setProperty("envelope", envelope);
    object->setProperty("band_decay", juce::var(bandDecay));
    object->setProperty("stereo_width", number(tail.stereoWidth));
    object->setProperty("modulation_hint", number(tail.modulationHint));
    return juce::var(object);
}

// Writes every profile field, taps and tail included, under snake_case keys that
// dnaProfileFromJson reads back one for one.
juce::var dnaProfileToJson(const DnaProfile& profile)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("valid", profile.valid);
    object->setProperty("source_path", profile.sourcePath);
    object->setProperty("source_name", profile.sourceName);
    object->setProperty("family_name", profile.familyName);
    object->setProperty("analysis_notes", profile.analysisNotes);
    object->setProperty("analysis_confidence", number(profile.analysisConfidence));
    object->setProperty("source_sample_rate", profile.sourceSampleRate);
    object->setProperty("source_channel_count", profile.sourceChannelCount);
    object->setProperty("input_peak", number(profile.inputPeak));
    object->setProperty("predelay_ms", number(profile.predelayMs));
    object->setProperty("decay_seconds", number(profile.decaySeconds));
    object->setProperty("direct_energy_ratio", number(profile.directEnergyRatio));
    object->setProperty("early_energy_ratio", number(profile.earlyEnergyRatio));
    object->setProperty("late_energy_ratio", number(profile.lateEnergyRatio));
    object->setProperty("density", number(profile.density));
    object->setProperty("diffusion", number(profile.diffusion));
    object->setProperty("width", number(profile.width));
    object->setProperty("ms_balance", number(profile.msBalance));
    object->setProperty("clarity", number(profile.clarity));
    object->setProperty("transient_focus", number(profile.transientFocus));
    object->setProperty("damping", number(profile.damping));
    object->setProperty("spectral_tilt", number(profile.spectralTilt));
    object->setProperty("distance_reference_meters", number(profile.distanceReferenceMeters));
    object->setProperty("space_size", number(profile.spaceSize));
    object->setProperty("early_mix", number(profile.earlyMix));
    object->setProperty("late_mix", number(profile.lateMix));
    object->setProperty("early_taps", earlyTapsToJson(profile.earlyTaps));
    object->setProperty("tail_structure", tailStructureToJson(profile.tailStructure));
    object->setProperty("primary_character_index", profile.primaryCharacterIndex);
    object->setProperty("secondary_character_index", profile.secondaryCharacterIndex);
    object->setProperty("morph_amount", number(profile.morphAmount));
    return juce::var(object);
}

std::vector<EarlyTap> earlyTapsFromJson(const juce::var& value)
{
    return objectItemsFromJson<EarlyTap>(value,
                                         [](const juce::var& item)
                                         {
                                             EarlyTap tap;
                                             tap.delayMs = readFloat(item, "delay_ms");
                                             tap.gain = readFloat(item, "gain");
                                             tap.pan = readFloat(item, "pan");
                                             tap.width = readFloat(item, "width");
                                             tap.diffusion = readFloat(item, "diffusion");
                                             return tap;
                                         });
}

// A non-object gives a default TailStructure. A missing or non-object band_decay leaves the three
// decay times at their defaults while the rest is still read.
TailStructure tailStructureFromJson(const juce::var& value)
{
    TailStructure tail;
    if (!isJsonObject(value))
        return tail;

    tail.envelope = objectItemsFromJson<EnvelopePoint>(value["envelope"],
                                                       [](const juce::var& item)
                                                       {
                                                           EnvelopePoint point;
                                                           point.timeMs = readFloat(item, "time_ms");
                                                           point.levelDb = readFloat(item, "level_db");
                                                           return point;
                                                       });

    const auto bandDecay = value["band_decay"];
    if (isJsonObject(bandDecay))
    {
        tail.lowRt = readFloat(bandDecay, "low_rt");
        tail.midRt = readFloat(bandDecay, "mid_rt");
        tail.highRt = readFloat(bandDecay, "high_rt");
    }

    tail.stereoWidth = readFloat(value, "stereo_width");
    tail.modulationHint = readFloat(value, "modulation_hint");
    return tail;
}

// A non-object gives a default DnaProfile. Values are taken as stored, with no range checks, so a
// later rewrite keeps them unchanged.
DnaProfile dnaProfileFromJson(const juce::var& value)
{
    DnaProfile profile;
    if (!isJsonObject(value))
        return profile;

    profile.valid = readBool(value, "valid");
    profile.sourcePath = readString(value, "source_path");
    profile.sourceName = readString(value, "source_name");
    profile.familyName = readString(value, "family_name");
    profile.analysisNotes = readString(value, "analysis_notes");
    profile.analysisConfidence = readFloat(value, "analysis_confidence");
    profile.sourceSampleRate = readDouble(value, "source_sample_rate");
    profile.sourceChannelCount = readInt(value, "source_channel_count");
    profile.inputPeak = readFloat(value, "input_peak");
    profile.predelayMs = readFloat(value, "predelay_ms");
    profile.decaySeconds = readFloat(value, "decay_seconds");
    profile.directEnergyRatio = readFloat(value, "direct_energy_ratio");
    profile.earlyEnergyRatio = readFloat(value, "early_energy_ratio");
    profile.lateEnergyRatio = readFloat(value, "late_energy_ratio");
    profile.density = readFloat(value, "density");
    profile.diffusion = readFloat(value, "diffusion");
    profile.width = readFloat(value, "width");
    profile.msBalance = readFloat(value, "ms_balance");
    profile.clarity = readFloat(value, "clarity");
    profile.transientFocus = readFloat(value, "transient_focus");
    profile.damping = readFloat(value, "damping");
    profile.spectralTilt = readFloat(value, "spectral_tilt");
    profile.distanceReferenceMeters = readFloat(value, "distance_reference_meters");
    profile.spaceSize = readFloat(value, "space_size");
    profile.earlyMix = readFloat(value, "early_mix");
    profile.lateMix = readFloat(value, "late_mix");
    profile.earlyTaps = earlyTapsFromJson(value["early_taps"]);
    profile.tailStructure = tailStructureFromJson(value["tail_structure"]);
    // The only reads given a third argument: the character indices take 0 and 1 as their fallback
    // values.
    profile.primaryCharacterIndex = readInt(value, "primary_character_index", 0);
    profile.secondaryCharacterIndex = readInt(value, "secondary_character_index", 1);
    profile.morphAmount = readFloat(value, "morph_amount");
    return profile;
}

// Checks the raw JSON before dnaProfileFromJson runs. A missing tail_structure or envelope gives a
// void value, which fits.
bool profileJsonFitsStoredLimits(const juce::var& value)
{
    return listFits(value["early_taps"]) && listFits(value["tail_structure"]["envelope"]);
}

// The in-memory twin of the check above, applied before writing, so a written profile passes that
// check when read back.
bool profileFitsStoredLimits(const DnaProfile& profile)
{
    return profile.earlyTaps.size() <= static_cast<std::size_t>(maximumStoredPoints) &&
           profile.tailStructure.envelope.size() <= static_cast<std::size_t>(maximumStoredPoints);
}

} // namespace tarnwhistle
