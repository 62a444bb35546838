// Capturing an analysed IR into the library: a new entry, or a merge into the
// entry that already holds the same IR.

#include "library/LibraryStore.h"

#include "library/CheckedFileWrites.h"
#include "library/FeatureFingerprint.h"
#include "library/RecordIds.h"
#include "library/StorePaths.h"
#include "records/DisplayName.h"
#include "records/RegularFile.h"

#include <juce_cryptography/juce_cryptography.h>

namespace tarnwhistle
{

namespace
{
// Takes the caller's name, else the source name, normalised. If that leaves nothing, it uses the
// normalised family plus " Capture" (family Plate, kept as is by the normaliser, gives Plate
// Capture), else Captured DNA.
juce::String captureName(const LibraryEntry& entry)
{
    auto name = makeDisplayName(entry.name.isNotEmpty() ? entry.name : entry.sourceName);
    if (name.isEmpty())
    {
        const auto family = makeDisplayName(entry.profile.familyName);
        name = family.isNotEmpty() ? family + " Capture" : juce::String("Captured DNA");
    }
    return name;
}

LibraryHistoryEvent storeEvent(const juce::String& dnaId, const juce::String& type,
                               const juce::String& summary, juce::int64 time)
{
    LibraryHistoryEvent event;
    event.eventId = createRecordId();
    event.dnaId = dnaId;
    event.type = type;
    event.timestamp = time;
    event.summary = summary;
    return event;
}

// Fills a field only when it is empty, so values the caller or the stored entry already hold
// always win.
void takeIfEmpty(juce::String& field, const juce::String& value)
{
    if (field.isEmpty())
        field = value;
}
} // namespace

juce::Result LibraryStore::captureEntry(const LibraryEntry& entry, const juce::File& sourceFile,
                                        LibraryEntry* storedEntry, bool* wasDuplicate) const
{
    auto capture = entry;
    const auto now = juce::Time::currentTimeMillis();

    // A caller's id becomes a folder name; anything but a plain record id gets a
    // fresh one.
    if (!isRecordId(capture.dnaId))
        capture.dnaId = createRecordId();

    // The name is chosen before the source file can fill in the source name.
    capture.name = captureName(capture);
    takeIfEmpty(capture.family, capture.profile.familyName);

    // Hashing or copying a FIFO or device would block or never end.
    const bool hasSourceFile = isRegularFile(sourceFile);
    if (hasSourceFile)
    {
        takeIfEmpty(capture.sourceName, sourceFile.getFileName());
        takeIfEmpty(capture.sourcePath, sourceFile.getFullPathName());
        // The hash is taken over the whole source file, and only when the caller gave none.
        if (capture.sourceHash.isEmpty())
            capture.sourceHash = juce::MD5(sourceFile).toHexString();
    }

    if (capture.featureFingerprint.isEmpty())
        capture.featureFingerprint = computeFeatureFingerprint(capture);

    // A createdAt of zero or below counts as unset; updatedAt is set to now either way.
    if (capture.createdAt < 1)
        capture.createdAt = now;
    capture.updatedAt = now;

    // The profile is marked valid once it names a source or family, and a valid flag already set
    // is kept.
    capture.profile.valid = capture.profile.valid || capture.profile.sourceName.isNotEmpty() ||
                            capture.profile.familyName.isNotEmpty();

    // The search runs after hash and fingerprint are filled, since those are its only keys.
    if (const auto duplicateId = findDuplicateEntryId(capture); duplicateId.isNotEmpty())
    {
        auto existing = loadEntry(duplicateId);
        if (!existing.has_value())
            return juce::Result::fail("Duplicate entry could not be loaded");

        // A merge keeps the stored entry's name, status, tags, notes and profile figures, bumps
        // its merge count, and only fills its empty source fields. The capture's id and its source
        // file are not stored.
        existing->updatedAt = now;
        ++existing->duplicateMergeCount;
        takeIfEmpty(existing->sourceHash, capture.sourceHash);
        takeIfEmpty(existing->sourcePath, capture.sourcePath);
        takeIfEmpty(existing->sourceName, capture.sourceName);
        takeIfEmpty(existing->profile.sourcePath, capture.profile.sourcePath);
        takeIfEmpty(existing->profile.sourceName, capture.profile.sourceName);

        if (const auto written = writeEntryManifest(*existing); written.failed())
            return written;

        // The history result is not checked, so a merge whose log line fails still succeeds.
        appendHistoryEvent(storeEvent(existing->dnaId, "duplicate_merged",
                                      "Merged duplicate capture from " + capture.sourceName, now));

        if (storedEntry != nullptr)
            *storedEntry = *existing;
        if (wasDuplicate != nullptr)
            *wasDuplicate = true;

        rewriteIndex();
        return juce::Result::ok();
    }

    if (const auto written = writeEntryManifest(capture); written.failed())
        return written;

    // The copy is named source plus the original extension, such as source.wav. Its result is not
    // checked, so the capture succeeds without a copy.
    if (hasSourceFile)
        if (const auto folder = entryDirectoryFor(root, capture.dnaId))
        {
            // Whole or not at all: a cut-off copy would pass for the user's IR.
            copyFileWhole(sourceFile, folder->getChildFile("source" + sourceFile.getFileExtension()));
        }

    appendHistoryEvent(storeEvent(capture.dnaId, "captured", "Captured from " + capture.sourceName, now));

    // Reads the manifest back so the caller sees the name and fields as written; if that read
    // fails, the in-memory capture is returned instead.
    if (storedEntry != nullptr)
        *storedEntry = loadEntry(capture.dnaId).value_or(capture);
    if (wasDuplicate != nullptr)
        *wasDuplicate = false;

    rewriteIndex();
    return juce::Result::ok();
}

// Lists every entry, archived ones too; a failed listing is empty and so finds no duplicate. A
// capture with no id is compared against every candidate; otherwise its own stored copy is
// skipped.
juce::String LibraryStore::findDuplicateEntryId(const LibraryEntry& entry) const
{
    const auto stored = listEntries(true);
    const auto isOther = [&entry](const LibraryEntry& candidate)
    { return entry.dnaId.isEmpty() || candidate.dnaId != entry.dnaId; };

    if (entry.sourceHash.isNotEmpty())
        for (const auto& candidate : stored)
            if (isOther(candidate) && candidate.sourceHash == entry.sourceHash)
                return candidate.dnaId;

    // Fingerprints are searched only when no hash matched, so a hash match on an older entry wins
    // over a fingerprint match on a newer one.
    if (entry.featureFingerprint.isNotEmpty())
        for (const auto& candidate : stored)
            if (isOther(candidate) && candidate.featureFingerprint == entry.featureFingerprint)
                return candidate.dnaId;

    return {};
}

} // namespace tarnwhistle
