#include "library/CharacterStore.h"

#include "library/CharacterJson.h"
#include "library/DataDirectories.h"
#include "library/JsonFile.h"
#include "library/NewestFirst.h"
#include "library/RecordIds.h"
#include "library/StoreDisplayNames.h"
#include "library/StoreFiles.h"
#include "library/StorePaths.h"
#include "records/DisplayName.h"
#include "records/FolderLister.h"

namespace tarnwhistle
{

namespace
{
const juce::String notFoundText = "Character was not found";

/** A stored Character counts only when the id inside names the file it is in, so
    a copied file cannot list twice under one id, and a delete by the listed id
    removes the file that was listed. */
std::optional<CharacterRow> readStoredCharacter(const juce::File& file)
{
    const auto stem = file.getFileNameWithoutExtension();
    if (!isRecordId(stem))
        return std::nullopt;

    auto row = readCharacterFile(file);
    if (!row.has_value() || row->characterId != stem)
        return std::nullopt;
    return row;
}

/** True only once the stored copy reads back: a Character that is written but
    never listed would be lost without a word. */
bool writeCharacterFile(const juce::File& root, CharacterRow row)
{
    const auto file = characterFileFor(root, row.characterId);
    if (file == juce::File())
        return false;
    row.file = file.getFullPathName();
    return writeReadableJsonFile(file, characterRowToJson(row)) && readStoredCharacter(file).has_value();
}
} // namespace

CharacterStore::CharacterStore(juce::File dataRoot) : root(std::move(dataRoot)) {}

juce::Result CharacterStore::saveCharacter(const CharacterRow& row) const
{
    const auto ensured = ensureCharactersDirectory(root);
    if (ensured.failed())
        return ensured;

    CharacterRow copy = row;
    if (copy.characterId.isEmpty())
        copy.characterId = createRecordId();

    copy.family = makeDisplayName(copy.family);
    copy.name = typedCharacterName(copy.name, copy.family);

    const auto now = juce::Time::currentTimeMillis();
    if (copy.createdAt < 1)
        copy.createdAt = now;
    copy.updatedAt = now;

    return writeCharacterFile(root, copy) ? juce::Result::ok()
                                          : juce::Result::fail("Could not write Character file");
}

std::optional<CharacterRow> CharacterStore::loadCharacter(const juce::String& characterId) const
{
    if (characterId.isEmpty() || ensureCharactersDirectory(root).failed())
        return std::nullopt;

    const auto file = characterFileFor(root, characterId);
    if (file == juce::File())
        return std::nullopt;
    return readStoredCharacter(file);
}

juce::Array<CharacterRow> CharacterStore::listCharacters(juce::Result* outcome) const
{
    auto result = ensureCharactersDirectory(root);
    juce::Array<CharacterRow> rows;
    if (result.wasOk())
    {
        const auto listing = FolderLister::list(root.getChildFile("Characters"));
        if (!listing.complete)
            result = unreadFolderFailure("Characters", listing);
        else
            // The extension exactly as characterFileFor writes it: the actions
            // find a Character by that name alone, so "<id>.TARNCHAR" could be
            // listed but never renamed or deleted.
            for (const auto& entry : listing.entries)
                if (!entry.isFolder && entry.name.endsWith(".tarnchar"))
                    if (auto row = readStoredCharacter(entry.file))
                        rows.add(std::move(*row));
    }

    if (outcome != nullptr)
        *outcome = result;
    sortNewestFirst(rows);
    return rows;
}

juce::Result CharacterStore::renameCharacter(const juce::String& characterId,
                                             const juce::String& newName) const
{
    auto row = loadCharacter(characterId);
    if (!row.has_value())
        return juce::Result::fail(notFoundText);

    row->name = typedCharacterName(newName, row->family);
    return saveCharacter(*row);
}

juce::Result CharacterStore::deleteCharacter(const juce::String& characterId) const
{
    if (characterId.isEmpty())
        return juce::Result::fail(notFoundText);

    const auto file = characterFileFor(root, characterId);
    if (file == juce::File() || !file.existsAsFile())
        return juce::Result::fail(notFoundText);

    return file.deleteFile() ? juce::Result::ok() : juce::Result::fail("Could not delete Character file");
}

juce::Result CharacterStore::setManagerSelection(const juce::String& characterId,
                                                 const juce::String& selectedCharacterId) const
{
    auto row = loadCharacter(characterId);
    if (!row.has_value())
        return juce::Result::fail(notFoundText);

    if (row->managerSelectedCharacterId == selectedCharacterId)
        return juce::Result::ok();

    row->managerSelectedCharacterId = selectedCharacterId;
    return writeCharacterFile(root, *row) ? juce::Result::ok()
                                          : juce::Result::fail("Could not write Character file");
}

} // namespace tarnwhistle
