/*
 * Converts library entries to and from JSON: the full manifest object of one entry, and a slim
 * index object over many. Both writers go through setSummaryHead, so the manifest and each index
 * record share key names and order up to updated_at. Reading checks every list against its cap
 * before any field is read. It then fills a missing family and fingerprint the same way the
 * store's writer does. The entry's directory comes from the folder the manifest was read in, not
 * from the file.
 */
#include "library/LibraryEntryJson.h"

#include "library/FeatureFingerprint.h"
#include "library/JsonFields.h"
#include "library/JsonFile.h"
#include "library/ProfileJson.h"
#include "library/StoreFiles.h"
#include "library/StoreTime.h"

namespace tarnwhistle
{

using namespace jsonfields;

namespace
{
// A value that is not an array yields an empty list. Each item goes through toString, so a number
// in the list comes back as its text. No cap is applied here, which is why the reader checks
// stringListFits first.
juce::StringArray stringArrayFromJson(const juce::var& value)
{
    juce::StringArray strings;
    if (const auto* array = value.getArray())
        for (const auto& item : *array)
            strings.add(item.toString());
    return strings;
}

// A missing or non-array value fits, since it reads as an empty list; an array of
// maxStoredEntryStrings items fits, and one more item does not.
bool stringListFits(const juce::var& value)
{
    const auto* array = value.getArray();
    return array == nullptr || array->size() <= maxStoredEntryStrings;
}

// The keys that the manifest and the index share, in their written order up to
// "updated_at".
void setSummaryHead(juce::DynamicObject& object, const LibraryEntry& entry)
{
    object.setProperty("dna_id", entry.dnaId);
    object.setProperty("name", entry.name);
    object.setProperty("family", entry.family);
    object.setProperty("status", libraryEntryStatusToText(entry.status));
    object.setProperty("favorite", entry.favorite);
    object.setProperty("created_at", timeToText(entry.createdAt));
    object.setProperty("updated_at", timeToText(entry.updatedAt));
}
} // namespace

juce::String libraryEntryStatusToText(LibraryEntryStatus status)
{
    if (status == LibraryEntryStatus::review)
        return "review";
    if (status == LibraryEntryStatus::archived)
        return "archived";
    return "active";
}

// An empty or unknown status, such as a missing key, reads as active; "ARCHIVED" reads as archived
// and is written back in lower case.
LibraryEntryStatus libraryEntryStatusFromText(const juce::String& text)
{
    if (text.equalsIgnoreCase("review"))
        return LibraryEntryStatus::review;
    if (text.equalsIgnoreCase("archived"))
        return LibraryEntryStatus::archived;
    return LibraryEntryStatus::active;
}

juce::var stringArrayToJson(const juce::StringArray& strings)
{
    juce::Array<juce::var> array;
    for (const auto& text : strings)
        array.add(text);
    return array;
}

// Writes the whole entry except entryDirectory, which the reader rebuilds from the folder the
// manifest sits in. The new object is handed to the returned var, which keeps it alive.
juce::var libraryEntryToJson(const LibraryEntry& entry)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("format_version", 1);
    setSummaryHead(*object, entry);
    object->setProperty("source_name", entry.sourceName);
    object->setProperty("source_path", entry.sourcePath);
    object->setProperty("source_hash", entry.sourceHash);
    object->setProperty("feature_fingerprint", entry.featureFingerprint);
    object->setProperty("duplicate_merge_count", entry.duplicateMergeCount);
    object->setProperty("tags", stringArrayToJson(entry.tags));
    object->setProperty("notes", stringArrayToJson(entry.notes));
    object->setProperty("profile", dnaProfileToJson(entry.profile));
    return juce::var(object);
}

std::optional<LibraryEntry> libraryEntryFromJson(const juce::var& value, const juce::File& entryFolder)
{
    if (!isJsonObject(value))
        return std::nullopt;

    // Reading part of an over-long list would lose the rest at the next rewrite;
    // such a manifest is damaged and is not read at all.
    if (!stringListFits(value["tags"]) || !stringListFits(value["notes"]) ||
        !profileJsonFitsStoredLimits(value["profile"]))
        return std::nullopt;

    LibraryEntry entry;
    entry.dnaId = readString(value, "dna_id");
    entry.name = readString(value, "name");
    entry.family = readString(value, "family");
    entry.status = libraryEntryStatusFromText(readString(value, "status"));
    entry.favorite = readBool(value, "favorite");
    entry.createdAt = readTime(value, "created_at");
    entry.updatedAt = readTime(value, "updated_at");
    entry.sourceName = readString(value, "source_name");
    entry.sourcePath = readString(value, "source_path");
    entry.sourceHash = readString(value, "source_hash");
    entry.featureFingerprint = readString(value, "feature_fingerprint");
    entry.duplicateMergeCount = readInt(value, "duplicate_merge_count");
    entry.tags = stringArrayFromJson(value["tags"]);
    entry.notes = stringArrayFromJson(value["notes"]);
    // Read as stored: a later rewrite must keep what the file held. The
    // processor makes a profile safe where it starts to steer the sound.
    entry.profile = dnaProfileFromJson(value["profile"]);

    // The same fallbacks writeEntryManifest applies, so a manifest lacking these keys reads as if
    // the store had filled them. The fingerprint is computed last, once the profile and every
    // other field are in place.
    if (entry.family.isEmpty())
        entry.family = entry.profile.familyName;
    if (entry.featureFingerprint.isEmpty())
        entry.featureFingerprint = computeFeatureFingerprint(entry);

    entry.entryDirectory = entryFolder.getFullPathName();
    return entry;
}

// The same caps the reader enforces, checked on the in-memory entry, so a manifest that passes
// here is not refused for length when read back.
bool libraryEntryFitsStoredLimits(const LibraryEntry& entry)
{
    return entry.tags.size() <= maxStoredEntryStrings && entry.notes.size() <= maxStoredEntryStrings &&
           profileFitsStoredLimits(entry.profile);
}

// The entry folder is the manifest's parent. Whatever readJsonFile returns that is not an object
// gives nothing.
std::optional<LibraryEntry> readLibraryEntryFile(const juce::File& manifest)
{
    return libraryEntryFromJson(readJsonFile(manifest), manifest.getParentDirectory());
}

// Each record carries only the summary keys and the merge count, not the source, tags, notes or
// profile. Archived entries appear whenever the caller passes them in.
juce::var libraryIndexToJson(const juce::Array<LibraryEntry>& entries)
{
    juce::Array<juce::var> records;
    for (const auto& entry : entries)
    {
        auto* record = new juce::DynamicObject();
        setSummaryHead(*record, entry);
        record->setProperty("duplicate_merge_count", entry.duplicateMergeCount);
        records.add(juce::var(record));
    }

    auto* object = new juce::DynamicObject();
    object->setProperty("format_version", 1);
    object->setProperty("entries", records);
    return juce::var(object);
}

} // namespace tarnwhistle
