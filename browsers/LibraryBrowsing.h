#pragma once

#include "records/LibraryEntry.h"

#include <juce_graphics/juce_graphics.h>

namespace tarnwhistle
{

/** The Library's sort orders. */
enum LibrarySortMode
{
    librarySortRecent,
    librarySortName,
    librarySortFamily,
    librarySortConfidence
};

/** The IR Library's sort orders. */
enum IrLibrarySortMode
{
    irSortRecent,
    irSortTailLength,
    irSortFamily,
    irSortTraits,
    irSortFavourite,
    irSortConfidence
};

/** True when the trimmed, lower-cased search occurs as one piece in the entry's
    name, family, source name, profile family, analysis notes or tags. */
bool entryMatchesSearch(const LibraryEntry& entry, juce::String search);

/** The Library's order: true when a goes before b. */
bool librarySortLess(int sortMode, const LibraryEntry& a, const LibraryEntry& b);

/** The IR Library's order: true when a goes before b. */
bool irLibrarySortLess(int sortMode, const LibraryEntry& a, const LibraryEntry& b);

/** Sorts in place with one of the two orders above; entries equal under it keep
    their order. */
void sortEntries(juce::Array<LibraryEntry>& entries, bool (*less)(int, const LibraryEntry&, const LibraryEntry&),
                 int sortMode);

/** A card's accent: by status first, then by the family it names. */
juce::Colour familyColourForEntry(const LibraryEntry& entry);

/** The entry can be loaded as an IR: a valid profile, a family, enough confidence. */
bool isUsableCapture(const LibraryEntry& entry);

} // namespace tarnwhistle
