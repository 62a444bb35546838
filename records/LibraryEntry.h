#pragma once

#include "records/DnaProfile.h"

namespace tarnwhistle
{

/** Where a library entry stands; stored as an int and written as text in files. */
enum class LibraryEntryStatus : int
{
    active = 0,
    review = 1,
    archived = 2
};

/** One captured impulse response in the user's library. */
struct LibraryEntry
{
    juce::String dnaId;
    juce::String name;
    juce::String family;
    LibraryEntryStatus status = LibraryEntryStatus::active;
    juce::int64 createdAt = 0;
    juce::int64 updatedAt = 0;
    juce::String sourceName;
    juce::String sourcePath;
    juce::String sourceHash;
    juce::String featureFingerprint;
    bool favorite = false;
    int duplicateMergeCount = 0;
    juce::StringArray tags;
    juce::StringArray notes;
    DnaProfile profile;
    /** Set when the entry is read from or written to disk; never serialised. */
    juce::String entryDirectory;
};

} // namespace tarnwhistle
