/*
 * Runs the whole analysis, from a file or from in-memory audio, to a profile. The file entry loads
 * the source and passes it to the audio entry, which measures it. buildProfile then classifies the
 * features, maps them to a voicing, picks stock characters and copies all of that into the
 * profile. A failure at any stage returns a default profile with the reason in message; success
 * puts the load message there.
 */
#include "analysis/ImpulseResponseAnalysis.h"

#include "analysis/AnalysisReport.h"
#include "analysis/CharacterMapping.h"
#include "analysis/IrMeasurement.h"
#include "analysis/IrSourceLoader.h"
#include "analysis/SpaceFamilyClassifier.h"
#include "analysis/StockCharacterChoice.h"
#include "voicing/FamilyVoicing.h"

#include <algorithm>

namespace tarnwhistle
{

namespace
{
const char* const sourceNotFound = "IR source was not found";
const char* const cannotRead = "Could not read IR audio";

/** The tail's measures that came out as nothing take the voicing's values. */
void fillTailFromVoicing(TailStructure& tail, const CharacterVoicing& voicing)
{
    // Zero or negative tail measures count as missing and are filled from the voicing.
    if (tail.stereoWidth <= 0.0f)
        tail.stereoWidth = voicing.width;
    if (tail.modulationHint <= 0.0f)
        tail.modulationHint = voicing.modulation;
    if (tail.midRt <= 0.0f)
        tail.midRt = voicing.decaySeconds;
    // Low decay lengthens and high decay shortens as damping rises; at damping 0.5 and 2 s, low is
    // 2 × 1.25 = 2.5 s and high is 2 × 0.62 = 1.24 s.
    if (tail.lowRt <= 0.0f)
        tail.lowRt = voicing.decaySeconds * std::clamp(1.08f + 0.34f * voicing.damping, 0.72f, 1.55f);
    if (tail.highRt <= 0.0f)
        tail.highRt = voicing.decaySeconds * std::clamp(0.86f - 0.48f * voicing.damping, 0.24f, 1.05f);
}

DnaProfile buildProfile(const IrSourceAudio& source, IrMeasurement& measurement, juce::String& message)
{
    const auto& features = measurement.features;
    const auto classification = classifySpaceFamily(features);
    const auto voicing = mapFeaturesToCharacter(features, classification.family);
    const auto choice = chooseStockCharacters(classification);

    DnaProfile profile;
    profile.valid = true;
    profile.sourcePath = source.sourcePath;
    profile.sourceName = source.sourceName;
    // The family is clamped only for the name lookup; the voicing and the character choice receive
    // the raw value.
    profile.familyName =
        familyVoicingForFamily(std::clamp(classification.family, 0, spaceFamilyCount - 1)).displayName;
    // The notes read measurement.earlyTaps, so they must be built before the taps are moved out
    // below.
    profile.analysisNotes =
        joinAnalysisNotes(makeAnalysisNotes(features, measurement.earlyTaps, classification.confidence));
    profile.analysisConfidence = classification.confidence;
    profile.sourceSampleRate = source.sampleRate;
    profile.sourceChannelCount = measurement.sourceChannelCount;
    profile.inputPeak = features.peak;

    profile.directEnergyRatio = features.directRatio;
    profile.earlyEnergyRatio = features.earlyRatio;
    profile.lateEnergyRatio = features.lateRatio;
    profile.msBalance = features.msBalanceEstimate;

    profile.predelayMs = voicing.predelayMs;
    profile.decaySeconds = voicing.decaySeconds;
    profile.density = voicing.density;
    profile.diffusion = voicing.diffusion;
    profile.width = voicing.width;
    profile.clarity = voicing.clarity;
    profile.transientFocus = voicing.transientFocus;
    profile.damping = voicing.damping;
    profile.distanceReferenceMeters = voicing.distanceReferenceMeters;
    profile.spaceSize = voicing.spaceSize;
    profile.earlyMix = voicing.earlyMix;
    profile.lateMix = voicing.lateMix;
    // Tilt in dB is scaled by one eighth, so ±8 dB maps to ±1.
    profile.spectralTilt = std::clamp(voicing.tiltDb * 0.125f, -1.0f, 1.0f);

    // Taps and tail are moved out of the measurement, which is why it is taken by non-const
    // reference.
    profile.earlyTaps = std::move(measurement.earlyTaps);
    profile.tailStructure = std::move(measurement.tailStructure);
    fillTailFromVoicing(profile.tailStructure, voicing);

    profile.primaryCharacterIndex = choice.primaryCharacterIndex;
    profile.secondaryCharacterIndex = choice.secondaryCharacterIndex;
    profile.morphAmount = choice.morphAmount;

    message = makeAnalysisMessage(profile.sourceName, profile.familyName,
                                  describeSourceLayout(source.isSplitSet, profile.sourceChannelCount),
                                  profile.analysisConfidence, profile.decaySeconds);
    return profile;
}
} // namespace

DnaProfile analyseImpulseResponseAudio(const IrSourceAudio& source, juce::String& message)
{
    // Any exception from measuring or building the profile ends in the read-failure message and a
    // default profile.
    try
    {
        juce::String failure;
        auto measurement = measureImpulseResponse(source, failure);
        if (!measurement.has_value())
        {
            message = failure;
            return {};
        }
        return buildProfile(source, *measurement, message);
    }
    catch (...)
    {
        // Only memory can run out here, on a huge or crafted source.
        message = cannotRead;
        return {};
    }
}

DnaProfile analyseImpulseResponse(const juce::File& source, juce::String& message)
{
    if (!source.exists() && !source.isDirectory())
    {
        message = sourceNotFound;
        return {};
    }

    juce::String failure;
    // The loader's failure reason is passed through unchanged as the message.
    const auto audio = loadIrSource(source, failure);
    if (!audio.has_value())
    {
        message = failure;
        return {};
    }
    return analyseImpulseResponseAudio(*audio, message);
}

} // namespace tarnwhistle
