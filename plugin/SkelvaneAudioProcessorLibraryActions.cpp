// The windows' actions on library entries: one store change under the store
// lock, then the active entry and its status line brought into line under the
// state lock, then the counters the windows poll. The two locks are never held
// together.

#include "library/ExportFiles.h"
#include "library/JsonFile.h"
#include "library/LibraryEntryJson.h"
#include "library/RecordIds.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "records/FolderLister.h"
#include "records/ProfileSanitiser.h"

namespace
{
using tarnwhistle::LibraryEntry;

juce::String manifestText(const std::optional<LibraryEntry>& entry)
{
    return entry.has_value() ? tarnwhistle::toOneLineJson(tarnwhistle::libraryEntryToJson(*entry))
                             : juce::String();
}

bool addContents(const juce::File& top, const juce::File& folder, juce::StringArray& contents)
{
    const auto listing = tarnwhistle::FolderLister::list(folder);
    bool whole = listing.complete;
    for (const auto& entry : listing.entries)
    {
        contents.add(entry.file.getRelativePathFrom(top) + ":" + juce::String(entry.file.getSize()));
        // A delete removes a link and never what it points to, so nothing behind
        // one can tell whether it removed anything; and a link can lead back up.
        if (entry.isFolder && !entry.isLink)
            whole = addContents(top, entry.file, contents) && whole;
    }
    return whole;
}

/** Every file below an entry folder with its size: enough to tell whether a
    failed delete removed anything. Nothing when the folder could not be read
    whole, which tells nothing either way. */
std::optional<juce::StringArray> folderContents(const juce::File& folder)
{
    juce::StringArray contents;
    if (!folder.isDirectory())
        return contents;
    if (!addContents(folder, folder, contents))
        return std::nullopt;
    contents.sort(false);
    return contents;
}
} // namespace

bool SkelvaneAudioProcessor::publishStoredLibraryEntry(const juce::String& dnaId,
                                                       const std::optional<LibraryEntry>& stored,
                                                       const juce::String& status)
{
    if (dnaId.isEmpty())
        return false;

    // A manifest is outside input: what the windows and the engine see of it is
    // held to its ranges, as everything that becomes active is.
    auto published = stored;
    if (published.has_value())
        tarnwhistle::sanitiseProfile(published->profile);

    DnaProfile previous;
    {
        const juce::ScopedLock lock(stateLock);
        if (dnaId != activeLibraryEntryId)
            return false;

        if (published.has_value())
        {
            activeLibraryEntry = std::move(published);
        }
        else
        {
            // The entry is gone: its profile leaves the engine with it.
            previous = std::exchange(importedProfile, DnaProfile{});
            activeLibraryEntry.reset();
            activeLibraryEntryId.clear();
        }

        if (status.isNotEmpty())
        {
            statusMessage = status;
            ++statusVersion;
        }
    }

    if (!stored.has_value())
        refreshEngineProfileViews();
    return true;
}

juce::Result SkelvaneAudioProcessor::changeLibraryEntry(const juce::String& dnaId,
                                                        const std::function<juce::Result()>& change,
                                                        const juce::String& statusPrefix)
{
    std::optional<LibraryEntry> before;
    auto result = juce::Result::ok();
    {
        const juce::ScopedLock lock(storeLock);
        before = libraryStore.loadEntry(dnaId);
        result = change();
    }

    std::optional<LibraryEntry> reloaded;
    {
        const juce::ScopedLock lock(storeLock);
        reloaded = libraryStore.loadEntry(dnaId);
    }

    if (result.failed())
    {
        // A store change can fail after its manifest was written (a rename whose
        // history line cannot be appended): the windows must then show what the
        // disk holds now, not what it held before. The status line keeps its text:
        // the change did not succeed.
        if (manifestText(before) != manifestText(reloaded))
        {
            publishStoredLibraryEntry(dnaId, reloaded, {});
            ++libraryVersion;
        }
        return result;
    }

    if (reloaded.has_value())
        publishStoredLibraryEntry(dnaId, reloaded, statusPrefix + reloaded->name);

    ++libraryVersion;
    return juce::Result::ok();
}

juce::Result SkelvaneAudioProcessor::activateLibraryEntry(const juce::String& dnaId, bool applyToParameters)
{
    std::optional<LibraryEntry> entry;
    {
        const juce::ScopedLock lock(storeLock);
        entry = libraryStore.loadEntry(dnaId);
    }
    if (!entry.has_value())
        return juce::Result::fail("Library DNA was not found");

    const auto profile = entry->profile;
    const auto status = "Activated from My Library: " + entry->name;
    setActiveLibraryEntry(std::move(entry), profile, status);

    if (applyToParameters && profile.valid)
        applyActiveDnaToParameters();
    return juce::Result::ok();
}

juce::Result SkelvaneAudioProcessor::approveLibraryEntry(const juce::String& dnaId)
{
    return changeLibraryEntry(
        dnaId, [&] { return libraryStore.restoreEntry(dnaId); }, "Approved DNA: ");
}

juce::Result SkelvaneAudioProcessor::archiveLibraryEntry(const juce::String& dnaId)
{
    return changeLibraryEntry(
        dnaId, [&] { return libraryStore.archiveEntry(dnaId); }, "Archived DNA: ");
}

juce::Result SkelvaneAudioProcessor::renameLibraryEntry(const juce::String& dnaId,
                                                        const juce::String& newName)
{
    return changeLibraryEntry(
        dnaId, [&] { return libraryStore.renameEntry(dnaId, newName); }, "Renamed DNA: ");
}

juce::Result SkelvaneAudioProcessor::setLibraryEntryFavourite(const juce::String& dnaId, bool favorite)
{
    return changeLibraryEntry(
        dnaId, [&] { return libraryStore.setEntryFavorite(dnaId, favorite); },
        favorite ? "Favorited DNA: " : "Removed favorite: ");
}

juce::Result SkelvaneAudioProcessor::deleteLibraryEntry(const juce::String& dnaId)
{
    std::optional<LibraryEntry> entry;
    {
        const juce::ScopedLock lock(storeLock);
        entry = libraryStore.loadEntry(dnaId);
    }
    if (!entry.has_value())
        return juce::Result::fail("Library DNA was not found");

    const juce::File folder(entry->entryDirectory);
    const auto contentsBefore = folderContents(folder);
    auto result = juce::Result::ok();
    {
        const juce::ScopedLock lock(storeLock);
        result = libraryStore.deleteEntry(dnaId);
    }
    const auto status = "Deleted DNA: " + entry->name;

    if (result.failed())
    {
        // A delete can stop half way: the manifest gone with the source still
        // there, or the other way round. What is left is published.
        std::optional<LibraryEntry> reloaded;
        {
            const juce::ScopedLock lock(storeLock);
            reloaded = libraryStore.loadEntry(dnaId);
        }
        const auto contentsAfter = folderContents(folder);
        const bool mayHaveChanged =
            !contentsBefore.has_value() || !contentsAfter.has_value() || *contentsAfter != *contentsBefore;
        if (!reloaded.has_value() || mayHaveChanged)
        {
            publishStoredLibraryEntry(dnaId, reloaded, reloaded.has_value() ? juce::String() : status);
            ++libraryVersion;
        }
        return result;
    }

    // Taking the profile out of the engine does not cancel a running capture:
    // the generation stays as it is.
    publishStoredLibraryEntry(dnaId, std::nullopt, status);
    ++libraryVersion;
    return juce::Result::ok();
}

juce::Result SkelvaneAudioProcessor::appendLibraryHistoryEvent(const juce::String& dnaId,
                                                               const juce::String& type,
                                                               const juce::String& summary,
                                                               const juce::var& payload)
{
    if (dnaId.trim().isEmpty())
        return juce::Result::fail("Library DNA was not found");

    bool appended = false;
    auto result = juce::Result::ok();
    {
        // Held across load, append and save, so that a folder capture cannot
        // write the entry in between.
        const juce::ScopedLock lock(storeLock);
        auto entry = libraryStore.loadEntry(dnaId);
        if (!entry.has_value())
            return juce::Result::fail("Library DNA was not found");

        const auto now = juce::Time::currentTimeMillis();
        tarnwhistle::LibraryHistoryEvent event;
        event.eventId = tarnwhistle::createRecordId();
        event.dnaId = dnaId;
        event.type = type.trim().isEmpty() ? juce::String("log") : type;
        event.timestamp = now;
        event.summary = summary;
        event.payload = payload;

        result = libraryStore.appendHistoryEvent(event);
        if (result.wasOk())
        {
            appended = true;
            entry->updatedAt = now;
            result = libraryStore.saveEntryAndIndex(*entry);
        }
    }

    // An event that reached the log stays there even when the entry's time could
    // not be saved: the history windows must see it.
    if (appended)
        ++libraryVersion;
    return result;
}

juce::Result SkelvaneAudioProcessor::exportLibraryEntry(const juce::String& dnaId, const juce::File& target)
{
    std::optional<LibraryEntry> entry;
    {
        const juce::ScopedLock lock(storeLock);
        entry = libraryStore.loadEntry(dnaId);
    }
    if (!entry.has_value())
        return juce::Result::fail("Library DNA was not found");

    // The file is the user's choice, outside the store: no lock is needed.
    return tarnwhistle::writeDnaExport(*entry, target);
}
