/*
 * Search, sort, colour and usability rules for library entries. The two comparators each pick an
 * order by an int sort mode and break ties by name or by update time. sortEntries runs either one
 * through std::stable_sort, so entries still equal under it keep their order. The IR Library
 * comparator hands its family, confidence and default modes to the Library one. Search and family
 * colours test for lower-cased substrings.
 */
#include "browsers/LibraryBrowsing.h"

#include "look/Palette.h"

#include <algorithm>
#include <vector>

namespace tarnwhistle
{

namespace
{
int compareLowerCase(const juce::String& a, const juce::String& b)
{
    // Code point order, so "Item 10" goes before "Item 9".
    return a.toLowerCase().compare(b.toLowerCase());
}

// A larger updatedAt, meaning a more recent update, goes first.
bool newer(const LibraryEntry& a, const LibraryEntry& b)
{
    return a.updatedAt > b.updatedAt;
}

juce::String traitsText(const LibraryEntry& entry)
{
    // Notes are joined with spaces and compared with the analysis notes as one string.
    return entry.profile.analysisNotes + " " + entry.notes.joinIntoString(" ");
}
} // namespace

bool entryMatchesSearch(const LibraryEntry& entry, juce::String search)
{
    // An empty or all-space query matches every entry.
    const auto query = search.trim().toLowerCase();
    if (query.isEmpty())
        return true;

    // Each field is tested for the query as a substring. Tags are joined with spaces, so "warm
    // dark" matches an entry tagged "warm" then "dark".
    for (const auto& text : {entry.name, entry.family, entry.sourceName, entry.profile.familyName,
                             entry.profile.analysisNotes, entry.tags.joinIntoString(" ")})
        if (text.toLowerCase().contains(query))
            return true;
    return false;
}

bool librarySortLess(int sortMode, const LibraryEntry& a, const LibraryEntry& b)
{
    switch (sortMode)
    {
    case librarySortName:
        // Names that match ignoring case fall back to the newest first.
        if (const auto byName = compareLowerCase(a.name, b.name); byName != 0)
            return byName < 0;
        return newer(a, b);
    case librarySortFamily:
        if (const auto byFamily = compareLowerCase(a.family, b.family); byFamily != 0)
            return byFamily < 0;
        if (const auto byName = compareLowerCase(a.name, b.name); byName != 0)
            return byName < 0;
        return newer(a, b);
    case librarySortConfidence:
        // Higher confidence goes first, with names breaking exact ties.
        if (a.profile.analysisConfidence != b.profile.analysisConfidence)
            return a.profile.analysisConfidence > b.profile.analysisConfidence;
        return compareLowerCase(a.name, b.name) < 0;
    // Unknown modes sort like the recent order: newest first, then by name.
    default:
        if (a.updatedAt != b.updatedAt)
            return newer(a, b);
        return compareLowerCase(a.name, b.name) < 0;
    }
}

bool irLibrarySortLess(int sortMode, const LibraryEntry& a, const LibraryEntry& b)
{
    switch (sortMode)
    {
    case irSortTailLength:
        if (a.profile.decaySeconds != b.profile.decaySeconds)
            return a.profile.decaySeconds > b.profile.decaySeconds;
        return newer(a, b);
    case irSortFamily:
        return librarySortLess(librarySortFamily, a, b);
    case irSortTraits:
        if (const auto byTraits = compareLowerCase(traitsText(a), traitsText(b)); byTraits != 0)
            return byTraits < 0;
        return newer(a, b);
    case irSortFavourite:
        // Favourites go first: true only when a is a favourite and b is not.
        if (a.favorite != b.favorite)
            return a.favorite;
        return newer(a, b);
    case irSortConfidence:
        return librarySortLess(librarySortConfidence, a, b);
    default:
        return librarySortLess(librarySortRecent, a, b);
    }
}

void sortEntries(juce::Array<LibraryEntry>& entries, bool (*less)(int, const LibraryEntry&, const LibraryEntry&),
                 int sortMode)
{
    // The copy into a std::vector lets std::stable_sort run. The array is then refilled by moving
    // the sorted entries back.
    std::vector<LibraryEntry> sorted(entries.begin(), entries.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [less, sortMode](const LibraryEntry& a, const LibraryEntry& b) { return less(sortMode, a, b); });
    entries.clearQuick();
    for (auto& entry : sorted)
        entries.add(std::move(entry));
}

juce::Colour familyColourForEntry(const LibraryEntry& entry)
{
    // Status wins over family, so review and archived entries get their status colour whatever
    // family they name.
    if (entry.status == LibraryEntryStatus::review)
        return accentColour;
    if (entry.status == LibraryEntryStatus::archived)
        return mutedTextColour;

    const auto family = entry.family.toLowerCase();
    // Tests run in order, so a family "Plate Hall" gets the plate colour and "Ambient Room" the
    // room colour.
    if (family.contains("plate"))
        return plateColour;
    if (family.contains("hall") || family.contains("cathedral"))
        return titleColour;
    if (family.contains("chamber"))
        return chamberColour;
    if (family.contains("room"))
        return trackColour;
    if (family.contains("ambience") || family.contains("ambient"))
        return accentColour;
    return trackColour;
}

bool isUsableCapture(const LibraryEntry& entry)
{
    // A blank entry family falls back to the profile's family. The confidence bound is inclusive:
    // 0.28 passes.
    const auto family = entry.family.trim().isNotEmpty() ? entry.family : entry.profile.familyName;
    return entry.profile.valid && family.trim().isNotEmpty() && entry.profile.analysisConfidence >= 0.28f;
}

} // namespace tarnwhistle
