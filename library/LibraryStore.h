#pragma once

#include "library/LibraryEntry.h"
#include "library/LibraryHistoryEvent.h"

#include <optional>

namespace tarnwhistle
{

/** The DNA library on disk. Holds only its data root; every operation reads and
    writes the disk when it runs. Callers serialise access with the processor's
    store lock. */
class LibraryStore
{
public:
    explicit LibraryStore(juce::File dataRoot);

    juce::Array<LibraryEntry> listEntries(bool includeArchived) const;
    juce::Array<LibraryHistoryEvent> readHistory(const juce::String& dnaId) const;
    std::optional<LibraryEntry> loadEntry(const juce::String& dnaId) const;

    juce::File root;
};

} // namespace tarnwhistle
