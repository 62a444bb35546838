/*
 * Orders stored lists by updatedAt descending, then by name in natural, case-ignoring order. All
 * three overloads share this one rule, so entries, scenes and character rows sort alike.
 */
#include "library/NewestFirst.h"

namespace tarnwhistle
{

namespace
{
bool newestFirst(juce::int64 updatedA, const juce::String& nameA, juce::int64 updatedB,
                 const juce::String& nameB)
{
    if (updatedA != updatedB)
        return updatedA > updatedB;
    return nameA.compareNatural(nameB, false) < 0;
}
} // namespace

bool compareNewestFirst(const LibraryEntry& a, const LibraryEntry& b)
{
    return newestFirst(a.updatedAt, a.name, b.updatedAt, b.name);
}

bool compareNewestFirst(const SceneSummary& a, const SceneSummary& b)
{
    return newestFirst(a.updatedAt, a.name, b.updatedAt, b.name);
}

bool compareNewestFirst(const CharacterRow& a, const CharacterRow& b)
{
    return newestFirst(a.updatedAt, a.name, b.updatedAt, b.name);
}

} // namespace tarnwhistle
