#pragma once

#include "records/CharacterRow.h"
#include "records/LibraryEntry.h"
#include "records/SceneRecord.h"

#include <algorithm>

namespace tarnwhistle
{

/** The order of every stored list: later update first, equal times by name in
    natural order ignoring case (Room 2 before room 10). */
bool compareNewestFirst(const LibraryEntry& a, const LibraryEntry& b);
bool compareNewestFirst(const SceneSummary& a, const SceneSummary& b);
bool compareNewestFirst(const CharacterRow& a, const CharacterRow& b);

/** Sorts a whole list newest first (unstable: items equal on both keys come in no
    defined order). */
template <typename Record> void sortNewestFirst(juce::Array<Record>& records)
{
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return compareNewestFirst(a, b); });
}

} // namespace tarnwhistle
