#pragma once

#include "records/LibraryEntry.h"

#include <optional>

namespace tarnwhistle
{

/** "active", "review" or "archived"; any other value is written as "active". */
juce::String libraryEntryStatusToText(LibraryEntryStatus status);

/** "review" and "archived" in any letter case; everything else is active. */
LibraryEntryStatus libraryEntryStatusFromText(const juce::String& text);

juce::var stringArrayToJson(const juce::StringArray& strings);

/** The manifest object of dna.json. */
/** The most tags, and the most notes, one entry holds. Tags and notes are short
    lists typed by the user; the cap only keeps a crafted manifest from growing
    them without bound. A manifest with more is damaged and not read; an entry
    with more is not written. */
inline constexpr int maxStoredEntryStrings = 1024;

/** False when the entry's tags, notes or profile lists are longer than their caps. */
bool libraryEntryFitsStoredLimits(const LibraryEntry& entry);

juce::var libraryEntryToJson(const LibraryEntry& entry);

/** An entry from a manifest object read in entryFolder; nothing when the value is
    not an object. A missing family falls back to the profile's, a missing
    fingerprint is computed. */
std::optional<LibraryEntry> libraryEntryFromJson(const juce::var& value, const juce::File& entryFolder);

/** libraryEntryFromJson of a manifest file; nothing when it is missing or unreadable. */
std::optional<LibraryEntry> readLibraryEntryFile(const juce::File& manifest);

/** The index object over the given entries, in the given order. */
juce::var libraryIndexToJson(const juce::Array<LibraryEntry>& entries);

} // namespace tarnwhistle
