#pragma once

#include "records/LibraryEntry.h"
#include "records/LibraryHistoryEvent.h"

#include <functional>
#include <optional>

namespace tarnwhistle
{

/** Every stored entry below root's library, archived ones only when asked,
    newest first, read without any ensure step; nothing, and outcome says why,
    when the entries folder could not be read whole. */
std::optional<juce::Array<LibraryEntry>> readStoredEntries(const juce::File& root, bool includeArchived,
                                                           juce::Result& outcome);

/** Writes root's library index anew over every entry stored there, without
    any ensure step: for a library that entries arrived in from elsewhere. */
juce::Result rebuildLibraryIndex(const juce::File& root);

/** The DNA library on disk: one folder per entry under Library/Entries holding its
    manifest, history log and source copy, plus an index over all entries. Holds
    only its data root; every operation rebuilds its paths and reads and writes the
    disk when it runs. Not thread-safe: callers hold the processor's store lock.

    Ids reach paths only when they have the form of a record id; any other id is
    not found. */
class LibraryStore
{
public:
    explicit LibraryStore(juce::File dataRoot);

    /** Every stored entry, archived ones only when asked, newest first. A list
        that could not be made (the ensure step failed, or the entries folder
        could not be read whole) is empty; outcome, when given, then receives
        why, and success otherwise. */
    juce::Array<LibraryEntry> listEntries(bool includeArchived, juce::Result* outcome = nullptr) const;
    std::optional<LibraryEntry> loadEntry(const juce::String& dnaId) const;

    juce::Result writeEntryManifest(const LibraryEntry& entry) const;
    juce::Result writeIndex(const juce::Array<LibraryEntry>& entries) const;
    juce::Result saveEntryAndIndex(const LibraryEntry& entry) const;

    juce::Result renameEntry(const juce::String& dnaId, const juce::String& newName) const;
    juce::Result archiveEntry(const juce::String& dnaId) const;
    juce::Result restoreEntry(const juce::String& dnaId) const;
    juce::Result setEntryFavorite(const juce::String& dnaId, bool favorite) const;
    juce::Result deleteEntry(const juce::String& dnaId) const;

    juce::Result appendHistoryEvent(const LibraryHistoryEvent& event) const;
    juce::Array<LibraryHistoryEvent> readHistory(const juce::String& dnaId) const;

    /** Stores one analysed IR as a new entry, or merges it into the entry it
        duplicates. Either out-pointer may be null; both are set only on success. */
    juce::Result captureEntry(const LibraryEntry& entry, const juce::File& sourceFile,
                              LibraryEntry* storedEntry, bool* wasDuplicate) const;

    /** The id of the stored entry this capture duplicates (same source hash first,
        else same feature fingerprint; newest first), or empty. */
    juce::String findDuplicateEntryId(const LibraryEntry& entry) const;

    juce::File root;

private:
    /** Every stored entry; nothing, and outcome says why, when the entries
        folder could not be read whole. */
    std::optional<juce::Array<LibraryEntry>> readEntries(bool includeArchived, juce::Result& outcome) const;
    void rewriteIndex() const;
    juce::Result changeEntry(const juce::String& dnaId, const std::function<void(LibraryEntry&)>& change,
                             const juce::String& eventType, const juce::String& summaryPrefix) const;
};

} // namespace tarnwhistle
