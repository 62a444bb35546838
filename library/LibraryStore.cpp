/*
 * Stores library entries as one dna.json manifest per entry folder, plus an index.json over all of
 * them; entry folders are found from a record id through entryDirectoryFor. Most operations run
 * the ensure step first, then read or write a manifest. Every change writes the manifest before
 * the index, and rewriteIndex rebuilds the index from a fresh listing. Edits other than favorite
 * go through changeEntry: load, apply the change, stamp updatedAt, save, then append a history
 * event. readStoredEntries is shared by the store and by rebuildLibraryIndex, which skips the
 * ensure step.
 */
#include "library/LibraryStore.h"

#include "library/DataDirectories.h"
#include "library/FeatureFingerprint.h"
#include "library/JsonFile.h"
#include "library/LibraryEntryJson.h"
#include "library/NewestFirst.h"
#include "library/RecordIds.h"
#include "library/StoreFiles.h"
#include "library/StorePaths.h"
#include "records/DisplayName.h"
#include "records/FolderLister.h"

namespace tarnwhistle
{

LibraryStore::LibraryStore(juce::File dataRoot) : root(std::move(dataRoot)) {}

// A failed read gives an empty array, never a partial one. outcome is written only when it is not
// null.
juce::Array<LibraryEntry> LibraryStore::listEntries(bool includeArchived, juce::Result* outcome) const
{
    auto result = juce::Result::ok();
    auto entries = readEntries(includeArchived, result).value_or(juce::Array<LibraryEntry>());
    if (outcome != nullptr)
        *outcome = result;
    return entries;
}

std::optional<juce::Array<LibraryEntry>> readStoredEntries(const juce::File& root, bool includeArchived,
                                                           juce::Result& outcome)
{
    outcome = juce::Result::ok();
    const auto listing = FolderLister::list(libraryEntriesDirectory(root));
    // A listing that could not read the whole folder fails the call instead of returning the
    // entries it did see, so an index is never rewritten from part of the library.
    if (!listing.complete)
    {
        outcome = unreadFolderFailure("Library", listing);
        return std::nullopt;
    }

    juce::Array<LibraryEntry> entries;
    for (const auto& folder : listing.entries)
    {
        // Every action finds an entry's folder by its id; a folder named
        // otherwise (a copy, "...") could be listed but never renamed or deleted.
        if (!folder.isFolder || !isRecordId(folder.name))
            continue;
        // An entry whose manifest is missing or damaged is left out without failing the list and
        // without being reported.
        const auto entry = readLibraryEntryFile(folder.file.getChildFile("dna.json"));
        if (!entry.has_value())
            continue;
        if (entry->status == LibraryEntryStatus::archived && !includeArchived)
            continue;
        entries.add(*entry);
    }

    sortNewestFirst(entries);
    return entries;
}

juce::Result rebuildLibraryIndex(const juce::File& root)
{
    auto outcome = juce::Result::ok();
    // Archived entries are included so the index covers every stored entry. On a failed listing
    // the existing index file is left as it was.
    const auto entries = readStoredEntries(root, true, outcome);
    if (!entries.has_value())
        return outcome;
    return LibraryStore(root).writeIndex(*entries);
}

std::optional<juce::Array<LibraryEntry>> LibraryStore::readEntries(bool includeArchived,
                                                                   juce::Result& outcome) const
{
    outcome = ensureLibraryDirectories(root);
    if (outcome.failed())
        return std::nullopt;
    return readStoredEntries(root, includeArchived, outcome);
}

std::optional<LibraryEntry> LibraryStore::loadEntry(const juce::String& dnaId) const
{
    // An id not in record-id form gives no folder, so it reads as not found before the disk is
    // touched.
    const auto folder = entryDirectoryFor(root, dnaId);
    if (!folder.has_value() || ensureLibraryDirectories(root).failed())
        return std::nullopt;
    return readLibraryEntryFile(folder->getChildFile("dna.json"));
}

juce::Result LibraryStore::writeEntryManifest(const LibraryEntry& entry) const
{
    if (const auto ensured = ensureLibraryDirectories(root); ensured.failed())
        return ensured;

    // What is written must read back whole.
    if (!libraryEntryFitsStoredLimits(entry))
        return juce::Result::fail("Library entry holds too many tags, notes or profile points");

    // Works on a copy, so the caller's entry is untouched. The name is normalised, and an empty
    // result becomes Captured DNA. Family and fingerprint are filled as libraryEntryFromJson fills
    // them on read.
    auto stored = entry;
    stored.name = makeDisplayName(stored.name);
    if (stored.name.isEmpty())
        stored.name = "Captured DNA";
    if (stored.family.isEmpty())
        stored.family = stored.profile.familyName;
    if (stored.featureFingerprint.isEmpty())
        stored.featureFingerprint = computeFeatureFingerprint(stored);

    const auto folder = entryDirectoryFor(root, stored.dnaId);
    if (!folder.has_value() || folder->createDirectory().failed())
        return juce::Result::fail("Could not create Library entry directory");
    stored.entryDirectory = folder->getFullPathName();

    if (!writeReadableJsonFile(folder->getChildFile("dna.json"), libraryEntryToJson(stored)))
        return juce::Result::fail("Could not write Library entry manifest");
    return juce::Result::ok();
}

juce::Result LibraryStore::writeIndex(const juce::Array<LibraryEntry>& entries) const
{
    // Runs no ensure step of its own and relies on the Library folder already existing.
    if (!writeJsonFile(root.getChildFile("Library").getChildFile("index.json"), libraryIndexToJson(entries)))
        return juce::Result::fail("Could not write Library index");
    return juce::Result::ok();
}

// The index is derived data that nothing reads back; once an entry itself is
// written, failing to refresh the index must not turn the change into a failure.
// It is rewritten in full at the next change, and never from a listing that
// could not read the whole folder.
void LibraryStore::rewriteIndex() const
{
    auto outcome = juce::Result::ok();
    if (const auto entries = readEntries(true, outcome))
        writeIndex(*entries);
}

juce::Result LibraryStore::saveEntryAndIndex(const LibraryEntry& entry) const
{
    // The index is touched only after the manifest is written. Any index failure is absorbed by
    // rewriteIndex, and the call still succeeds.
    if (const auto written = writeEntryManifest(entry); written.failed())
        return written;
    rewriteIndex();
    return juce::Result::ok();
}

juce::Result LibraryStore::changeEntry(const juce::String& dnaId,
                                       const std::function<void(LibraryEntry&)>& change,
                                       const juce::String& eventType, const juce::String& summaryPrefix) const
{
    auto entry = loadEntry(dnaId);
    if (!entry.has_value())
        return juce::Result::fail("Library entry was not found");

    // One timestamp serves both updatedAt and the history event. updatedAt is set after change
    // runs, so a change cannot choose its own.
    const auto now = juce::Time::currentTimeMillis();
    change(*entry);
    entry->updatedAt = now;

    if (const auto written = saveEntryAndIndex(*entry); written.failed())
        return written;

    LibraryHistoryEvent event;
    event.eventId = createRecordId();
    event.dnaId = entry->dnaId;
    event.type = eventType;
    event.timestamp = now;
    // Uses the name after the change, so renaming to Hall logs "Renamed to Hall". A history
    // failure is returned even though the manifest and index are already written.
    event.summary = summaryPrefix + entry->name;
    return appendHistoryEvent(event);
}

juce::Result LibraryStore::renameEntry(const juce::String& dnaId, const juce::String& newName) const
{
    // Loading first makes a missing entry report not found ahead of an empty-name error;
    // changeEntry then loads the entry again.
    if (!loadEntry(dnaId).has_value())
        return juce::Result::fail("Library entry was not found");

    const auto name = makeDisplayName(newName);
    if (name.isEmpty())
        return juce::Result::fail("Library entry name cannot be empty");

    return changeEntry(
        dnaId, [&name](LibraryEntry& entry) { entry.name = name; }, "renamed", "Renamed to ");
}

juce::Result LibraryStore::archiveEntry(const juce::String& dnaId) const
{
    return changeEntry(
        dnaId, [](LibraryEntry& entry) { entry.status = LibraryEntryStatus::archived; }, "archived",
        "Archived ");
}

juce::Result LibraryStore::restoreEntry(const juce::String& dnaId) const
{
    // Sets active from any status, so an entry under review also becomes active.
    return changeEntry(
        dnaId, [](LibraryEntry& entry) { entry.status = LibraryEntryStatus::active; }, "restored",
        "Restored ");
}

juce::Result LibraryStore::setEntryFavorite(const juce::String& dnaId, bool favorite) const
{
    auto entry = loadEntry(dnaId);
    if (!entry.has_value())
        return juce::Result::fail("Library entry was not found");

    // Unlike the changeEntry paths, a favorite toggle writes no history event.
    entry->favorite = favorite;
    entry->updatedAt = juce::Time::currentTimeMillis();
    return saveEntryAndIndex(*entry);
}

juce::Result LibraryStore::deleteEntry(const juce::String& dnaId) const
{
    // Deletion runs no ensure step and removes the entire folder, history log included. The index
    // is then rebuilt without the entry, and an index failure does not fail the delete.
    const auto folder = entryDirectoryFor(root, dnaId);
    if (!folder.has_value() || !folder->isDirectory())
        return juce::Result::fail("Library entry was not found");

    if (!FolderLister::removeTree(*folder))
        return juce::Result::fail("Could not delete Library entry");

    rewriteIndex();
    return juce::Result::ok();
}

} // namespace tarnwhistle
