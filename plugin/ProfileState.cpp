#include "plugin/ProfileState.h"

namespace tarnwhistle
{

namespace
{
const juce::Identifier profileType{ "IMPORTED_IR_PROFILE" };
const juce::Identifier containerType{ "IMPORTED_IR_CONTAINER" };

// The eighteen measured numbers, in the order they are written.
struct FloatField
{
    const char* name;
    float DnaProfile::*field;
};

const FloatField floatFields[] = {
    { "inputPeak", &DnaProfile::inputPeak },
    { "predelayMs", &DnaProfile::predelayMs },
    { "decaySeconds", &DnaProfile::decaySeconds },
    { "directEnergyRatio", &DnaProfile::directEnergyRatio },
    { "earlyEnergyRatio", &DnaProfile::earlyEnergyRatio },
    { "lateEnergyRatio", &DnaProfile::lateEnergyRatio },
    { "density", &DnaProfile::density },
    { "diffusion", &DnaProfile::diffusion },
    { "width", &DnaProfile::width },
    { "msBalance", &DnaProfile::msBalance },
    { "clarity", &DnaProfile::clarity },
    { "transientFocus", &DnaProfile::transientFocus },
    { "damping", &DnaProfile::damping },
    { "spectralTilt", &DnaProfile::spectralTilt },
    { "distanceReferenceMeters", &DnaProfile::distanceReferenceMeters },
    { "spaceSize", &DnaProfile::spaceSize },
    { "earlyMix", &DnaProfile::earlyMix },
    { "lateMix", &DnaProfile::lateMix },
};

// The framework counts arrays as objects too; only a real JSON object will do.
bool isJsonObject(const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

float readFloat(const juce::var& value, float fallback = 0.0f)
{
    return value.isVoid() ? fallback : static_cast<float>(static_cast<double>(value));
}

juce::var makeObject(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        object->setProperty(name, value);
    return juce::var(object);
}
} // namespace

juce::ValueTree profileToValueTree(const DnaProfile& profile)
{
    juce::ValueTree tree(profileType);
    tree.setProperty("valid", profile.valid, nullptr);
    tree.setProperty("sourcePath", profile.sourcePath, nullptr);
    tree.setProperty("sourceName", profile.sourceName, nullptr);
    tree.setProperty("familyName", profile.familyName, nullptr);
    tree.setProperty("analysisNotes", profile.analysisNotes, nullptr);
    tree.setProperty("analysisConfidence", static_cast<double>(profile.analysisConfidence), nullptr);
    tree.setProperty("sourceSampleRate", profile.sourceSampleRate, nullptr);
    tree.setProperty("sourceChannelCount", profile.sourceChannelCount, nullptr);
    for (const auto& f : floatFields)
        tree.setProperty(f.name, static_cast<double>(profile.*(f.field)), nullptr);
    tree.setProperty("structureJson", structureToJson(profile), nullptr);
    tree.setProperty("primaryCharacterIndex", profile.primaryCharacterIndex, nullptr);
    tree.setProperty("secondaryCharacterIndex", profile.secondaryCharacterIndex, nullptr);
    tree.setProperty("morphAmount", static_cast<double>(profile.morphAmount), nullptr);
    return tree;
}

std::optional<DnaProfile> profileFromValueTree(const juce::ValueTree& parent)
{
    const auto tree = parent.getChildWithName(profileType);
    if (!tree.isValid() || !static_cast<bool>(tree.getProperty("valid", false)))
        return std::nullopt;

    DnaProfile profile;
    profile.valid = true;
    profile.sourcePath = tree.getProperty("sourcePath").toString();
    profile.sourceName = tree.getProperty("sourceName").toString();
    profile.familyName = tree.getProperty("familyName").toString();
    profile.analysisNotes = tree.getProperty("analysisNotes").toString();
    profile.analysisConfidence = readFloat(tree.getProperty("analysisConfidence"));
    profile.sourceSampleRate = static_cast<double>(tree.getProperty("sourceSampleRate", 0.0));
    for (const auto& f : floatFields)
        profile.*(f.field) = readFloat(tree.getProperty(f.name));
    profile.sourceChannelCount = static_cast<int>(tree.getProperty("sourceChannelCount", 0));

    parseStructureJson(profile, tree.getProperty("structureJson").toString());

    profile.primaryCharacterIndex = juce::jlimit(0, 5, static_cast<int>(tree.getProperty("primaryCharacterIndex", 0)));
    profile.secondaryCharacterIndex =
        juce::jlimit(0, 5, static_cast<int>(tree.getProperty("secondaryCharacterIndex", 1)));
    profile.morphAmount = readFloat(tree.getProperty("morphAmount"));
    return profile;
}

juce::String profileToXmlString(const DnaProfile& profile)
{
    if (!profile.valid)
        return {};

    juce::ValueTree container(containerType);
    container.appendChild(profileToValueTree(profile), nullptr);
    return container.toXmlString();
}

std::optional<DnaProfile> profileFromXmlString(const juce::String& text)
{
    if (text.isEmpty())
        return std::nullopt;

    const auto xml = juce::parseXML(text);
    if (xml == nullptr)
        return std::nullopt;

    return profileFromValueTree(juce::ValueTree::fromXml(*xml));
}

juce::String structureToJson(const DnaProfile& profile)
{
    juce::Array<juce::var> taps;
    for (const auto& tap : profile.earlyTaps)
        taps.add(makeObject({ { "delay_ms", static_cast<double>(tap.delayMs) },
                              { "gain", static_cast<double>(tap.gain) },
                              { "pan", static_cast<double>(tap.pan) },
                              { "width", static_cast<double>(tap.width) },
                              { "diffusion", static_cast<double>(tap.diffusion) } }));

    const auto& tail = profile.tailStructure;
    juce::Array<juce::var> envelope;
    for (const auto& point : tail.envelope)
        envelope.add(makeObject({ { "time_ms", static_cast<double>(point.timeMs) },
                                  { "level_db", static_cast<double>(point.levelDb) } }));

    const auto bandDecay = makeObject({ { "low_rt", static_cast<double>(tail.lowRt) },
                                        { "mid_rt", static_cast<double>(tail.midRt) },
                                        { "high_rt", static_cast<double>(tail.highRt) } });

    const auto tailObject = makeObject({ { "envelope", envelope },
                                         { "band_decay", bandDecay },
                                         { "stereo_width", static_cast<double>(tail.stereoWidth) },
                                         { "modulation_hint", static_cast<double>(tail.modulationHint) } });

    return juce::JSON::toString(makeObject({ { "early_taps", taps }, { "tail_structure", tailObject } }), false, 15);
}

void parseStructureJson(DnaProfile& profile, const juce::String& text)
{
    if (text.isEmpty())
        return;

    const auto parsed = juce::JSON::parse(text);
    if (!isJsonObject(parsed))
        return;

    profile.earlyTaps.clear();
    if (const auto* taps = parsed["early_taps"].getArray())
        for (const auto& tap : *taps)
            if (isJsonObject(tap))
                profile.earlyTaps.push_back({ readFloat(tap["delay_ms"]), readFloat(tap["gain"]), readFloat(tap["pan"]),
                                              readFloat(tap["width"]), readFloat(tap["diffusion"]) });

    profile.tailStructure = {};
    const auto tail = parsed["tail_structure"];
    if (!isJsonObject(tail))
        return;

    if (const auto* envelope = tail["envelope"].getArray())
        for (const auto& point : *envelope)
            if (isJsonObject(point))
                profile.tailStructure.envelope.push_back({ readFloat(point["time_ms"]), readFloat(point["level_db"]) });

    const auto bandDecay = tail["band_decay"];
    if (isJsonObject(bandDecay))
    {
        profile.tailStructure.lowRt = readFloat(bandDecay["low_rt"]);
        profile.tailStructure.midRt = readFloat(bandDecay["mid_rt"]);
        profile.tailStructure.highRt = readFloat(bandDecay["high_rt"]);
    }
    profile.tailStructure.stereoWidth = readFloat(tail["stereo_width"]);
    profile.tailStructure.modulationHint = readFloat(tail["modulation_hint"]);
}

} // namespace tarnwhistle
