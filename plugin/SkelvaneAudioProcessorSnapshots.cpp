// The processor's sound snapshots and the two ways a DNA profile is turned into
// parameter values.

#include "plugin/ProfileState.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "records/OutsideNumbers.h"
#include "records/ProfileSanitiser.h"
#include "voicing/CharacterBlending.h"
#include "voicing/StockCharacters.h"

#include <cmath>

using tarnwhistle::ParameterIndex;

namespace
{
// Rounds to the nearest whole step with ties going to even, then clamps to the six stock
// characters: 2.5 gives 2, 3.5 gives 4, 7.2 gives 5 and -1 gives 0.
int roundedIndex(float value)
{
    // Halves go to the even neighbour, as the choice parameters round.
    return juce::jlimit(0, 5, static_cast<int>(std::nearbyint(value)));
}

float toward(float measured, float character, float weight)
{
    return measured + weight * (character - measured);
}
} // namespace

// The value is in the parameter's own range and is normalised before it reaches the host. The
// begin and end gesture calls make the host treat it as one user edit. An unknown id does nothing.
void SkelvaneAudioProcessor::setParameterWithGesture(const char* id, float value)
{
    if (auto* parameter = parameters.getParameter(id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
    }
}

// The var takes the dynamic object, so the object lives as long as the returned snapshot. Numbers
// are clamped to their ranges, switches are stored as bools and character choices as rounded ints.
juce::var SkelvaneAudioProcessor::createSoundSnapshot() const
{
    auto* object = new juce::DynamicObject();
    juce::var snapshot(object);

    const auto clamped = [this](ParameterIndex index, float low, float high)
    { return static_cast<double>(juce::jlimit(low, high, readRaw(index))); };

    object->setProperty("space_size", clamped(ParameterIndex::spaceSize, 0.0f, 1.0f));
    object->setProperty("density", clamped(ParameterIndex::density, 0.0f, 1.0f));
    object->setProperty("clarity", clamped(ParameterIndex::clarity, -1.0f, 1.0f));
    object->setProperty("transient", clamped(ParameterIndex::transient, -1.0f, 1.0f));
    object->setProperty("early_enabled", isRawOn(ParameterIndex::earlyEnabled));
    object->setProperty("early_level", clamped(ParameterIndex::earlyLevel, 0.0f, 1.0f));
    object->setProperty("late_enabled", isRawOn(ParameterIndex::lateEnabled));
    object->setProperty("late_level", clamped(ParameterIndex::lateLevel, 0.0f, 1.0f));
    object->setProperty("predelay_ms", clamped(ParameterIndex::predelayMs, 0.0f, 120.0f));
    object->setProperty("width", clamped(ParameterIndex::width, 0.0f, 1.0f));
    object->setProperty("mix", clamped(ParameterIndex::mix, 0.0f, 1.0f));
    object->setProperty("ms_balance", clamped(ParameterIndex::msBalance, -1.0f, 1.0f));
    object->setProperty("distance", clamped(ParameterIndex::distance, 0.0f, 20.0f));
    object->setProperty("character_index", roundedIndex(readRaw(ParameterIndex::spaceCharacter)));
    object->setProperty("morph_target_index", roundedIndex(readRaw(ParameterIndex::morphTargetCharacter)));
    object->setProperty("morph_amount", clamped(ParameterIndex::morph, 0.0f, 1.0f));

    // The profile and blend are copied as a pair under the lock, so the XML is written after the
    // lock is released.
    DnaProfile embedded;
    float blend = 0.0f;
    {
        const juce::ScopedLock lock(stateLock);
        embedded = embeddedCharacterProfile;
        blend = embeddedCharacterBlend;
    }

    // Blends of 0.0001 or less count as off and write no IR keys. applySoundSnapshot clears the
    // embedded IR when it finds no such blend.
    if (embedded.valid && blend > 0.0001f)
    {
        object->setProperty("embedded_ir_blend_amount", static_cast<double>(juce::jlimit(0.0f, 1.0f, blend)));
        object->setProperty("embedded_imported_ir_xml", tarnwhistle::profileToXmlString(embedded));
    }

    return snapshot;
}

juce::var SkelvaneAudioProcessor::createSoundSnapshotWithEmbeddedIR(float blend) const
{
    // The base snapshot may already carry the embedded profile's keys. setProperty overwrites them
    // with the imported profile and the caller's blend. If the imported profile is invalid or the
    // blend is too small, the embedded keys stay.
    auto snapshot = createSoundSnapshot();

    DnaProfile imported;
    {
        const juce::ScopedLock lock(stateLock);
        imported = importedProfile;
    }

    if (imported.valid && blend > 0.0001f)
    {
        auto* object = snapshot.getDynamicObject();
        object->setProperty("embedded_ir_blend_amount", static_cast<double>(juce::jlimit(0.0f, 1.0f, blend)));
        object->setProperty("embedded_imported_ir_xml", tarnwhistle::profileToXmlString(imported));
    }

    return snapshot;
}

void SkelvaneAudioProcessor::applySoundSnapshot(const juce::var& snapshot)
{
    const auto* object = snapshot.getDynamicObject();
    // A var that is not an object leaves the processor untouched. A missing key leaves its
    // parameter as it is.
    if (object == nullptr)
        return;

    namespace Id = tarnwhistle::ParameterIds;
    struct NumberKey
    {
        const char* key;
        const char* parameter;
    };
    // Only the plain numbers go through this table. Indices and switches need int and bool
    // reading, so they are handled below.
    static const NumberKey numbers[] = {
        { "distance", Id::distance },       { "space_size", Id::spaceSize },   { "density", Id::density },
        { "clarity", Id::clarity },         { "transient", Id::transient },    { "early_level", Id::earlyLevel },
        { "late_level", Id::lateLevel },    { "predelay_ms", Id::predelayMs }, { "width", Id::width },
        { "mix", Id::mix },                 { "ms_balance", Id::msBalance },   { "morph_amount", Id::morph },
    };

    // Snapshots come from files too: a value that is not a finite number is ignored.
    for (const auto& n : numbers)
        if (object->hasProperty(n.key))
        {
            // NaN is the fallback, so a value that cannot be read fails the finite check and the
            // parameter keeps its value.
            const auto value = tarnwhistle::outsideFloat(object->getProperty(n.key), std::nanf(""));
            if (std::isfinite(value))
                setParameterWithGesture(n.parameter, value);
        }

    // The index is read within 0 to 5 with 0 as fallback, matching the six stock characters.
    if (object->hasProperty("character_index"))
        setParameterWithGesture(Id::spaceCharacter,
                                static_cast<float>(tarnwhistle::outsideInt(object->getProperty("character_index"), 0, 5, 0)));
    if (object->hasProperty("morph_target_index"))
        setParameterWithGesture(
            Id::morphTargetCharacter,
            static_cast<float>(tarnwhistle::outsideInt(object->getProperty("morph_target_index"), 0, 5, 0)));
    if (object->hasProperty("early_enabled"))
        setParameterWithGesture(Id::earlyEnabled, tarnwhistle::outsideBool(object->getProperty("early_enabled"), false) ? 1.0f : 0.0f);
    if (object->hasProperty("late_enabled"))
        setParameterWithGesture(Id::lateEnabled, tarnwhistle::outsideBool(object->getProperty("late_enabled"), false) ? 1.0f : 0.0f);

    // The blend stays 0 when the key is absent, so such a snapshot ends in
    // clearEmbeddedImportedIR.
    float blend = 0.0f;
    if (object->hasProperty("embedded_ir_blend_amount"))
    {
        const auto stored = tarnwhistle::outsideNumber(object->getProperty("embedded_ir_blend_amount"), 0.0);
        blend = static_cast<float>(juce::jlimit(0.0, 1.0, stored));
    }

    // The embedded IR is installed only when the blend is above the threshold and the XML parses.
    // Otherwise control falls through to the clear below.
    if (blend > 0.0001f)
        if (auto embedded = tarnwhistle::profileFromXmlString(object->getProperty("embedded_imported_ir_xml").toString()))
        {
            tarnwhistle::sanitiseProfile(*embedded);
            // The old profile is moved out into previous and destroyed at the end of the function,
            // outside the lock.
            DnaProfile previous;
            {
                const juce::ScopedLock lock(stateLock);
                previous = std::exchange(embeddedCharacterProfile, std::move(*embedded));
                embeddedCharacterBlend = blend;
            }
            // Called after the lock is released, so the engine's views see the new profile and
            // blend together.
            refreshEngineProfileViews();
            return;
        }

    // Stops an embedded IR from an earlier state outliving a snapshot that has none.
    clearEmbeddedImportedIR();
}

// Does nothing when there is no valid imported profile. Stock characters are blended using the
// profile's own measurements. Each measured value then moves only part way toward the blended
// character, by 0.16 to 0.26. For example, spaceSize 0.5 toward 0.7 by 0.24 gives 0.548.
void SkelvaneAudioProcessor::applyActiveDnaToParameters()
{
    DnaProfile p;
    {
        const juce::ScopedLock lock(stateLock);
        p = importedProfile;
    }
    if (!p.valid)
        return;

    const tarnwhistle::VoicingFeatures features{ p.spaceSize, p.distanceReferenceMeters, p.density, p.width,
                                                 p.clarity };
    const auto v = tarnwhistle::blendCharacters(p.primaryCharacterIndex, p.secondaryCharacterIndex, p.morphAmount,
                                                features, &p);

    namespace Id = tarnwhistle::ParameterIds;
    setParameterWithGesture(Id::distance, toward(p.distanceReferenceMeters, v.distanceReferenceMeters, 0.22f));
    setParameterWithGesture(Id::spaceSize, toward(p.spaceSize, v.spaceSize, 0.24f));
    setParameterWithGesture(Id::density, toward(p.density, v.density, 0.26f));
    setParameterWithGesture(Id::clarity, toward(p.clarity, v.clarity, 0.2f));
    setParameterWithGesture(Id::transient, toward(p.transientFocus, v.transientFocus, 0.18f));
    // Character choices, morph amount and msBalance are copied from the profile as they are,
    // without any pull toward the character.
    setParameterWithGesture(Id::spaceCharacter, static_cast<float>(p.primaryCharacterIndex));
    setParameterWithGesture(Id::morphTargetCharacter, static_cast<float>(p.secondaryCharacterIndex));
    setParameterWithGesture(Id::morph, p.morphAmount);
    // The switch uses weight 0.2 and the level 0.24. With earlyMix 0.1 and a character value of
    // 0.5, the switch value is 0.18, which is at least 0.16, so the switch turns on. The level is
    // then 0.196.
    setParameterWithGesture(Id::earlyEnabled, toward(p.earlyMix, v.earlyMix, 0.2f) >= 0.16f ? 1.0f : 0.0f);
    setParameterWithGesture(Id::earlyLevel, juce::jlimit(0.0f, 1.0f, toward(p.earlyMix, v.earlyMix, 0.24f)));
    setParameterWithGesture(Id::lateEnabled, toward(p.lateMix, v.lateMix, 0.2f) >= 0.18f ? 1.0f : 0.0f);
    setParameterWithGesture(Id::lateLevel, juce::jlimit(0.0f, 1.0f, toward(p.lateMix, v.lateMix, 0.24f)));
    setParameterWithGesture(Id::predelayMs, juce::jlimit(0.0f, 120.0f, toward(p.predelayMs, v.predelayMs, 0.16f)));
    setParameterWithGesture(Id::msBalance, p.msBalance);
    // Width has a floor of 0.08 here, unlike the 0 used elsewhere.
    setParameterWithGesture(Id::width, juce::jlimit(0.08f, 1.0f, toward(p.width, v.width, 0.22f)));
}

// Works from the current parameters rather than the profile's measurements. The current character
// is blended with itself and the results are applied in full. The profile then becomes the
// embedded IR, with the old morph amount as its blend.
void SkelvaneAudioProcessor::applyImportedIrToCharacter()
{
    DnaProfile profile;
    {
        const juce::ScopedLock lock(stateLock);
        profile = importedProfile;
    }
    if (!profile.valid)
        return;

    const auto c = roundedIndex(readRaw(ParameterIndex::spaceCharacter));
    const auto m = juce::jlimit(0.0f, 1.0f, readRaw(ParameterIndex::morph));
    const tarnwhistle::VoicingFeatures features{ juce::jlimit(0.0f, 1.0f, readRaw(ParameterIndex::spaceSize)),
                                                 juce::jlimit(0.0f, 20.0f, readRaw(ParameterIndex::distance)),
                                                 juce::jlimit(0.0f, 1.0f, readRaw(ParameterIndex::density)),
                                                 juce::jlimit(0.0f, 1.0f, readRaw(ParameterIndex::width)),
                                                 juce::jlimit(-1.0f, 1.0f, readRaw(ParameterIndex::clarity)) };
    const auto v = tarnwhistle::blendCharacters(c, c, m, features, &profile);

    namespace Id = tarnwhistle::ParameterIds;
    setParameterWithGesture(Id::spaceCharacter, static_cast<float>(c));
    setParameterWithGesture(Id::morphTargetCharacter, static_cast<float>(c));
    setParameterWithGesture(Id::morph, 0.0f);
    setParameterWithGesture(Id::spaceSize, juce::jlimit(0.0f, 1.0f, v.spaceSize));
    setParameterWithGesture(Id::density, juce::jlimit(0.0f, 1.0f, v.density));
    setParameterWithGesture(Id::clarity, juce::jlimit(-1.0f, 1.0f, v.clarity));
    setParameterWithGesture(Id::transient, juce::jlimit(-1.0f, 1.0f, v.transientFocus));
    // Same switch thresholds as applyActiveDnaToParameters, but tested on the blended values
    // directly.
    setParameterWithGesture(Id::earlyEnabled, v.earlyMix >= 0.16f ? 1.0f : 0.0f);
    setParameterWithGesture(Id::earlyLevel, juce::jlimit(0.0f, 1.0f, v.earlyMix));
    setParameterWithGesture(Id::lateEnabled, v.lateMix >= 0.18f ? 1.0f : 0.0f);
    setParameterWithGesture(Id::lateLevel, juce::jlimit(0.0f, 1.0f, v.lateMix));
    setParameterWithGesture(Id::predelayMs, juce::jlimit(0.0f, 120.0f, v.predelayMs));
    setParameterWithGesture(Id::width, juce::jlimit(0.0f, 1.0f, v.width));

    DnaProfile previous;
    {
        const juce::ScopedLock lock(stateLock);
        // The replaced profile goes to previous and is destroyed when the function returns, after
        // the lock is released.
        previous = std::exchange(embeddedCharacterProfile, std::move(profile));
        embeddedCharacterBlend = m;
    }
    refreshEngineProfileViews();
}

tarnwhistle::CharacterRow SkelvaneAudioProcessor::characterRowFromCurrentState(const juce::String& name,
                                                                              const juce::String& family,
                                                                              const juce::var& historyNodes) const
{
    tarnwhistle::CharacterRow row;
    row.name = name.trim();
    // When family is empty, the name is resolved instead. If that gives nothing, the current
    // character choice names the family: a raw value of 1.4 rounds to 1, giving the second stock
    // name.
    row.family = tarnwhistle::resolveStockCharacterName(family.isNotEmpty() ? family : name);
    if (row.family.isEmpty())
        row.family = tarnwhistle::stockCharacterNames()[roundedIndex(readRaw(ParameterIndex::spaceCharacter))];
    // A name that is blank after trimming takes the family name.
    if (row.name.isEmpty())
        row.name = row.family;

    // The snapshot also carries the embedded IR when its blend is above the threshold.
    row.parameterState = createSoundSnapshot();
    row.historyNodes = historyNodes;
    // A history that is not an array counts as no merges.
    row.mergeCount = historyNodes.isArray() ? historyNodes.size() : 0;
    return row;
}
