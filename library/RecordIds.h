#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwhistle
{

/** A fresh random id for a new entry, event, scene or Character: a version-4 UUID
    in its 36-character lower-case dashed form. */
juce::String createRecordId();

/** True for a lower-case dashed UUID: 8-4-4-4-12 hexadecimal digits. */
bool isRecordId(const juce::String& id);

/** True for the id of a scene made from a legacy preset: "legacy-" and 12
    lower-case hexadecimal digits. */
bool isLegacySceneId(const juce::String& id);

/** The file or folder named id + suffix directly inside folder, or nothing when
    the id is not a record id (or, with allowLegacy, a legacy scene id) or the
    result would not lie directly inside folder. Ids come from files, host chunks
    and imports, so nothing else may ever become a path. */
std::optional<juce::File> recordChildOf(const juce::File& folder, const juce::String& id,
                                        const juce::String& suffix = {}, bool allowLegacy = false);

} // namespace tarnwhistle
