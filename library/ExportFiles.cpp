/*
 * Writes and reads files at places the user picked. A DNA export wraps the entry's JSON in an
 * object with a format version and a kind, while a Character export is the row's JSON alone. Both
 * writers refuse a path that is not strict UTF-8 before making its folder, then give a copy a
 * fresh record id when it has none. Only the Character export goes through writeReadableJsonFile's
 * size and nesting gate.
 */
#include "library/ExportFiles.h"

#include "library/CharacterJson.h"
#include "library/DataDirectories.h"
#include "library/JsonFile.h"
#include "library/LibraryEntryJson.h"
#include "library/RecordIds.h"
#include "records/OutsideText.h"

namespace tarnwhistle
{

juce::Result writeDnaExport(const LibraryEntry& entry, const juce::File& target)
{
    // A chooser's answer that is not UTF-8 names another file: nothing is
    // created there, not even its folder.
    if (!isStrictUtf8Path(target.getFullPathName()))
        return juce::Result::fail(invalidFileNameText);

    const auto ensured = ensureTargetDirectory(target);
    if (ensured.failed())
        return ensured;

    // The id is set on a copy, so the caller's entry is never changed and an empty id stays empty
    // there.
    LibraryEntry copy = entry;
    if (copy.dnaId.isEmpty())
        copy.dnaId = createRecordId();

    // The juce::var built from this object holds it by reference count and frees it.
    auto* object = new juce::DynamicObject();
    object->setProperty("format_version", 1);
    object->setProperty("kind", "tarndna");
    object->setProperty("dna", libraryEntryToJson(copy));

    return writeJsonFile(target, juce::var(object)) ? juce::Result::ok()
                                                    : juce::Result::fail("Could not write DNA export");
}

juce::Result writeCharacterExport(const CharacterRow& row, const juce::File& target)
{
    if (!isStrictUtf8Path(target.getFullPathName()))
        return juce::Result::fail(invalidFileNameText);

    const auto ensured = ensureTargetDirectory(target);
    if (ensured.failed())
        return ensured;

    CharacterRow copy = row;
    if (copy.characterId.isEmpty())
        copy.characterId = createRecordId();

    // When the text would not pass the gate that reading it back applies, nothing is written and
    // the result is a failure.
    return writeReadableJsonFile(target, characterRowToJson(copy))
               ? juce::Result::ok()
               : juce::Result::fail("Could not write Character export");
}

juce::Result readCharacterExport(const juce::File& source, CharacterRow& out)
{
    if (!isStrictUtf8Path(source.getFullPathName()))
        return juce::Result::fail(invalidFileNameText);

    auto row = readCharacterFile(source);
    if (!row.has_value())
        return juce::Result::fail("File is not a Tarnwhistle Character export");

    // out is assigned only here, after a successful read, so every failure leaves it as it was.
    out = std::move(*row);
    return juce::Result::ok();
}

} // namespace tarnwhistle
