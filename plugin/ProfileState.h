#pragma once

#include "records/DnaProfile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace tarnwhistle
{

/** The tree, XML and structure-JSON forms of a profile that the host state chunk
    and the sound snapshots carry. */

/** Every profile, valid or not, is written with all its fields. */
juce::ValueTree profileToValueTree(const DnaProfile& profile);

/** Reads the first "IMPORTED_IR_PROFILE" child of the parent; nothing when it is
    missing or not marked valid. */
std::optional<DnaProfile> profileFromValueTree(const juce::ValueTree& parent);

/** What a text of a profile, or a name beside it in a state chunk, keeps when
    written whole it would break the limits of its reader: far more than any
    name the plug-in makes, far less than what escaping can make of a crafted one. */
inline constexpr int maxShortenedTextLength = 1024;

/** The profile with its source path and name, family and notes each cut to
    maxShortenedTextLength characters. */
DnaProfile withShortenedTexts(DnaProfile profile);

/** An "IMPORTED_IR_CONTAINER" around the profile tree as XML text; empty for an
    invalid profile. Always a text that profileFromXmlString reads back: when the
    profile's texts, escaped, would break its reader's limits, they are written
    shortened. */
juce::String profileToXmlString(const DnaProfile& profile);
std::optional<DnaProfile> profileFromXmlString(const juce::String& text);

/** The early taps and tail structure as one JSON object. */
juce::String structureToJson(const DnaProfile& profile);
/** Fills the taps and the tail from the JSON text; text that is empty or not an
    object leaves the profile as it is. */
void parseStructureJson(DnaProfile& profile, const juce::String& text);

} // namespace tarnwhistle
