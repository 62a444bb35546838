/*
 * Converts an imported impulse-response profile to and from the value-tree and XML forms that the
 * host state chunk carries. The structural parts, the early taps and the tail, travel inside the
 * tree as one JSON text property. On the way out, XML is first written whole and, if it would not
 * pass its own reader's gate, written again with the texts shortened. On the way in, each text
 * passes a size-capped gate before any parser runs, and each number is read with a fallback, so a
 * missing or bad value never stops a profile from loading.
 */
#include "plugin/ProfileState.h"

#include "library/ProfileJson.h"
#include "records/OutsideNumbers.h"
#include "records/OutsideText.h"

#include <limits>

namespace tarnwhistle
{

namespace
{
// The tree type that profileFromValueTree looks for among a parent's children.
const juce::Identifier profileType{ "IMPORTED_IR_PROFILE" };
// The XML form wraps the profile in this container, because profileFromValueTree reads a child of
// the tree it is given, not the tree itself.
const juce::Identifier containerType{ "IMPORTED_IR_CONTAINER" };

// A profile's XML or structure text is a few kilobytes; it arrives inside a host
// chunk that is itself capped.
constexpr std::size_t maxEmbeddedProfileBytes = 1u << 20;

// The eighteen measured numbers, in the order they are written.
struct FloatField
{
    const char* name;
    // A pointer to a member, so one table drives both writing and reading. A field added here is
    // saved and restored under the same name with no other change.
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

// Every measured number falls back to 0 unless a fallback is given.
float readFloat(const juce::var& value, float fallback = 0.0f)
{
    return outsideFloat(value, fallback);
}

juce::String containerXml(const DnaProfile& profile)
{
    juce::ValueTree container(containerType);
    // No undo manager is given, so the append is not recorded for undo.
    container.appendChild(profileToValueTree(profile), nullptr);
    return container.toXmlString();
}

} // namespace

juce::ValueTree profileToValueTree(const DnaProfile& profile)
{
    juce::ValueTree tree(profileType);
    // The flag is written as it stands; the reader rejects any tree whose flag is not true.
    tree.setProperty("valid", profile.valid, nullptr);
    tree.setProperty("sourcePath", profile.sourcePath, nullptr);
    tree.setProperty("sourceName", profile.sourceName, nullptr);
    tree.setProperty("familyName", profile.familyName, nullptr);
    tree.setProperty("analysisNotes", profile.analysisNotes, nullptr);
    // Floats are stored as doubles, which hold any float exactly, so a value read back with
    // readFloat is unchanged.
    tree.setProperty("analysisConfidence", static_cast<double>(profile.analysisConfidence), nullptr);
    tree.setProperty("sourceSampleRate", profile.sourceSampleRate, nullptr);
    tree.setProperty("sourceChannelCount", profile.sourceChannelCount, nullptr);
    for (const auto& f : floatFields)
        tree.setProperty(f.name, static_cast<double>(profile.*(f.field)), nullptr);
    // The taps and tail go in as a single JSON string property, not as child trees.
    tree.setProperty("structureJson", structureToJson(profile), nullptr);
    tree.setProperty("primaryCharacterIndex", profile.primaryCharacterIndex, nullptr);
    tree.setProperty("secondaryCharacterIndex", profile.secondaryCharacterIndex, nullptr);
    tree.setProperty("morphAmount", static_cast<double>(profile.morphAmount), nullptr);
    return tree;
}

std::optional<DnaProfile> profileFromValueTree(const juce::ValueTree& parent)
{
    // Only the first child of this type is read; any others are ignored.
    const auto tree = parent.getChildWithName(profileType);
    if (!tree.isValid() || !outsideBool(tree.getProperty("valid"), false))
        return std::nullopt;

    DnaProfile profile;
    // Reaching here means the stored flag read true, so the flag is set directly.
    profile.valid = true;
    profile.sourcePath = tree.getProperty("sourcePath").toString();
    profile.sourceName = tree.getProperty("sourceName").toString();
    profile.familyName = tree.getProperty("familyName").toString();
    profile.analysisNotes = tree.getProperty("analysisNotes").toString();
    profile.analysisConfidence = readFloat(tree.getProperty("analysisConfidence"));
    profile.sourceSampleRate = outsideNumber(tree.getProperty("sourceSampleRate"), 0.0);
    for (const auto& f : floatFields)
        profile.*(f.field) = readFloat(tree.getProperty(f.name));
    // The whole int range is accepted here; a value that cannot be read becomes 0.
    profile.sourceChannelCount = outsideInt(tree.getProperty("sourceChannelCount"), std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max(), 0);

    // An empty or unreadable structure text leaves the default taps and tail of a new profile.
    parseStructureJson(profile, tree.getProperty("structureJson").toString());

    // Character indices are held to 0–5, with 0 and 1 as their defaults, which keeps a stored
    // index within that range of character slots.
    profile.primaryCharacterIndex = outsideInt(tree.getProperty("primaryCharacterIndex"), 0, 5, 0);
    profile.secondaryCharacterIndex =
        outsideInt(tree.getProperty("secondaryCharacterIndex"), 0, 5, 1);
    profile.morphAmount = readFloat(tree.getProperty("morphAmount"));
    return profile;
}

DnaProfile withShortenedTexts(DnaProfile profile)
{
    // substring keeps a text that is already short as it is; a longer one keeps its first 1024
    // characters.
    for (auto* text : {&profile.sourcePath, &profile.sourceName, &profile.familyName, &profile.analysisNotes})
        *text = text->substring(0, maxShortenedTextLength);
    return profile;
}

juce::String profileToXmlString(const DnaProfile& profile)
{
    // An invalid profile gives empty text, which profileFromXmlString reads as no profile.
    if (!profile.valid)
        return {};

    // The framework's writer escapes a quote into six characters and any other
    // character outside plain ASCII into a numeric reference, so a name that
    // came in raw can come out past the gate its reader applies.
    const auto text = containerXml(profile);
    // The same gate and byte cap that profileFromXmlString applies on reading, so text that passes
    // here will be readable there.
    if (checkOutsideText(text, OutsideTextKind::xml, maxEmbeddedProfileBytes).wasOk())
        return text;
    // The second attempt is not checked again: with each text cut to 1024 characters the result
    // stays far below the cap.
    return containerXml(withShortenedTexts(profile));
}

std::optional<DnaProfile> profileFromXmlString(const juce::String& text)
{
    // Empty text, which profileToXmlString gives for an invalid profile, is no profile.
    if (text.isEmpty())
        return std::nullopt;

    const auto xml = parseOutsideXml(text, maxEmbeddedProfileBytes);
    if (xml == nullptr)
        return std::nullopt;

    // The parsed element is the container, and profileFromValueTree finds the profile child within
    // it.
    return profileFromValueTree(juce::ValueTree::fromXml(*xml));
}

juce::String structureToJson(const DnaProfile& profile)
{
    // The same keys as the profile object of the library's files.
    auto* object = new juce::DynamicObject();
    object->setProperty("early_taps", earlyTapsToJson(profile.earlyTaps));
    object->setProperty("tail_structure", tailStructureToJson(profile.tailStructure));
    // The var takes shared ownership of the new object, so nothing deletes it by hand. The text is
    // laid out over several lines, with up to 15 decimal places per number.
    return juce::JSON::toString(juce::var(object), false, 15);
}

void parseStructureJson(DnaProfile& profile, const juce::String& text)
{
    // An empty text leaves the taps and tail as they are, the same as a text that is not an
    // object.
    if (text.isEmpty())
        return;

    // The text comes from a host chunk: it passes the gate before the parser.
    const auto parsed = parseOutsideJson(text, maxEmbeddedProfileBytes);
    // The framework counts arrays as objects too; only a real JSON object will do.
    if (parsed.getDynamicObject() == nullptr)
        return;

    // Both are replaced together; a key missing from the object is handed on as a void var.
    profile.earlyTaps = earlyTapsFromJson(parsed["early_taps"]);
    profile.tailStructure = tailStructureFromJson(parsed["tail_structure"]);
}

} // namespace tarnwhistle
