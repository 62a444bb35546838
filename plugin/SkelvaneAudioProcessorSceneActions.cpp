// The windows' actions on scenes and Characters: the store call under the store
// lock, then the active scene or Character brought into line under the state
// lock, then the counter the windows poll. Choosing a Character also replaces
// the sound. The two locks are never held together.

#include "library/ExportFiles.h"
#include "library/RecordIds.h"
#include "library/StoreDisplayNames.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "plugin/StateChunkReader.h"
#include "voicing/CharacterRowId.h"
#include "voicing/StockCharacters.h"

using tarnwhistle::CharacterRow;

namespace
{
/** A scene name as the user typed it, in the form the store keeps it; empty
    when nothing is left. */
juce::String cleanedSceneName(const juce::String& name)
{
    return juce::File::createLegalFileName(name.trim());
}

bool isStockRowId(const juce::String& rowId)
{
    return rowId.startsWithIgnoreCase("stock:");
}
} // namespace

//==============================================================================
bool SkelvaneAudioProcessor::isStateChunkOfOurs(const void* data, int sizeInBytes) const
{
    // Through the same gate as setStateInformation, which refuses anything else
    // without a word: a scene or a migrated preset is outside input like a host chunk.
    const auto xml = tarnwhistle::readStateChunkXml(data, sizeInBytes);
    // readStateChunkXml gives null for a blob it cannot read; the root tag must also equal the
    // parameter tree's type, so XML that is readable but foreign is refused too.
    return xml != nullptr && xml->hasTagName(parameters.state.getType());
}

juce::Result SkelvaneAudioProcessor::saveScene(const juce::String& name)
{
    // Leading and trailing spaces go, then characters not allowed in a file name; a name made only
    // of such characters ends empty and is refused here.
    const auto legal = cleanedSceneName(name);
    if (legal.isEmpty())
        return juce::Result::fail("Scene name cannot be empty");

    tarnwhistle::SceneRecord scene;
    scene.name = legal;
    juce::String activeId;
    {
        // The link to the active library entry is copied under the state lock; with no entry
        // active, the name falls back to the imported profile's source name.
        const juce::ScopedLock lock(stateLock);
        activeId = activeSceneId;
        scene.linkedDnaId = activeLibraryEntryId;
        scene.linkedDnaName =
            activeLibraryEntry.has_value() ? activeLibraryEntry->name : importedProfile.sourceName;
    }

    // The active scene is overwritten only when it is saved under its own name;
    // another name makes another scene, so "save as" never loses the one loaded.
    if (activeId.isNotEmpty())
    {
        // The saved name must match the active scene's name, ignoring case, for the active scene
        // to keep its id and creation time.
        const juce::ScopedLock lock(storeLock);
        if (const auto active = sceneStore.loadScene(activeId);
            active.has_value() && active->name.equalsIgnoreCase(legal))
        {
            scene.sceneId = active->sceneId;
            scene.createdAt = active->createdAt;
        }
    }

    if (scene.sceneId.isEmpty())
    {
        const juce::ScopedLock lock(storeLock);
        // A name matching some other stored scene reuses that scene's id and creation time, so it
        // is overwritten; only a name no scene holds gets a fresh id.
        if (const auto sameName = sceneStore.findSceneByName(legal))
        {
            scene.sceneId = sameName->sceneId;
            scene.createdAt = sameName->createdAt;
        }
        else
        {
            scene.sceneId = tarnwhistle::createRecordId();
        }
    }

    // The state is taken after the id is settled and outside both locks.
    getStateInformation(scene.stateBlob);

    {
        const juce::ScopedLock lock(storeLock);
        // On a failed save the active scene stays as it was, and the counter is not bumped.
        if (const auto saved = sceneStore.saveScene(scene); saved.failed())
            return saved;
    }

    {
        const juce::ScopedLock lock(stateLock);
        activeSceneId = scene.sceneId;
        activeSceneName = legal;
    }
    ++sceneVersion;
    return juce::Result::ok();
}

juce::Result SkelvaneAudioProcessor::loadScene(const juce::String& sceneId)
{
    std::optional<tarnwhistle::SceneRecord> scene;
    {
        const juce::ScopedLock lock(storeLock);
        scene = sceneStore.loadScene(sceneId);
    }
    if (!scene.has_value())
        return juce::Result::fail("Scene was not found");

    // The size is capped at 1 << 30 bytes so that the cast to int cannot overflow; a larger blob
    // is passed on cut to its first 1 GiB.
    const auto size = static_cast<int>(juce::jmin(scene->stateBlob.getSize(), size_t(1) << 30));
    // This check runs before setStateInformation, so a foreign blob leaves both the sound and the
    // active scene untouched.
    if (!isStateChunkOfOurs(scene->stateBlob.getData(), size))
        return juce::Result::fail("Scene does not hold a Tarnwhistle state");

    setStateInformation(scene->stateBlob.getData(), size);

    {
        const juce::ScopedLock lock(stateLock);
        activeSceneId = scene->sceneId;
        activeSceneName = scene->name;
    }
    ++sceneVersion;
    return juce::Result::ok();
}

juce::Result SkelvaneAudioProcessor::renameScene(const juce::String& sceneId, const juce::String& newName)
{
    {
        const juce::ScopedLock lock(storeLock);
        if (const auto renamed = sceneStore.renameScene(sceneId, newName); renamed.failed())
            return renamed;
    }

    {
        const juce::ScopedLock lock(stateLock);
        // An empty id never matches here, so an empty active id is left alone; the name shown
        // comes from sceneDisplayName of the new name, not from a reload.
        if (sceneId.isNotEmpty() && activeSceneId == sceneId)
            activeSceneName = tarnwhistle::sceneDisplayName(newName);
    }
    ++sceneVersion;
    return juce::Result::ok();
}

juce::Result SkelvaneAudioProcessor::deleteScene(const juce::String& sceneId)
{
    {
        const juce::ScopedLock lock(storeLock);
        if (const auto deleted = sceneStore.deleteScene(sceneId); deleted.failed())
            return deleted;
    }

    {
        const juce::ScopedLock lock(stateLock);
        // The active scene is cleared only when it is the one deleted; deleting any other scene
        // changes only the counter.
        if (sceneId.isNotEmpty() && activeSceneId == sceneId)
        {
            activeSceneId.clear();
            activeSceneName.clear();
        }
    }
    ++sceneVersion;
    return juce::Result::ok();
}

//==============================================================================
void SkelvaneAudioProcessor::selectStockCharacterAndForgetImportedIR(const juce::String& stockName,
                                                                     bool selectStock)
{
    namespace Id = tarnwhistle::ParameterIds;
    if (selectStock)
    {
        // indexOf gives -1 for a name not in the list, and jlimit turns it into 0: "Unknown"
        // selects index 0, the first stock Character.
        const auto index =
            static_cast<float>(juce::jlimit(0, 5, tarnwhistle::stockCharacterNames().indexOf(stockName)));
        setParameterWithGesture(Id::spaceCharacter, index);
        setParameterWithGesture(Id::morphTargetCharacter, index);
    }
    // The morph goes to 0 even when no stock Character is chosen, so the sound is never left
    // blended.
    setParameterWithGesture(Id::morph, 0.0f);

    // With no analysis and no batch capture running, clearImportedIR does the whole clear and
    // nothing below runs.
    if (!analysisRunning.load() && !batchCaptureRunning.load())
    {
        clearImportedIR();
        return;
    }

    // A capture is running: clearing through clearImportedIR would drop its
    // result without a word while its progress still counted up. The imported
    // profile goes; the job, its progress and its status line stay, and its
    // result arrives as it would after any other change of sound.
    DnaProfile previous;
    {
        const juce::ScopedLock lock(stateLock);
        // The old profile is moved into previous, so it is destroyed when the method returns,
        // after the state lock is released.
        previous = std::exchange(importedProfile, DnaProfile{});
        activeLibraryEntry.reset();
        activeLibraryEntryId.clear();
        setIrActionFailure({});
    }
    refreshEngineProfileViews();
    // The active library entry was dropped, so the library counter moves and the windows re-read
    // it.
    ++libraryVersion;
}

juce::Result SkelvaneAudioProcessor::saveCharacter(CharacterRow row, CharacterRow* saved)
{
    // The order of these defaults matters. The family is resolved from the name before the name is
    // filled in. An empty name then takes the family, or "Imported Character" when the family is
    // empty too.
    if (row.characterId.isEmpty())
        row.characterId = tarnwhistle::createRecordId();
    if (row.family.isEmpty())
        row.family = tarnwhistle::resolveStockCharacterName(row.name);
    if (row.name.isEmpty())
        row.name = row.family.isNotEmpty() ? row.family : juce::String("Imported Character");
    // A row id is made only when the family resolves to a stock Character, as "stock:" plus that
    // name; otherwise managerRowId stays empty.
    if (row.managerRowId.isEmpty())
    {
        const auto stock = tarnwhistle::resolveStockCharacterName(row.family);
        if (stock.isNotEmpty())
            row.managerRowId = "stock:" + stock;
    }
    if (row.managerSelectedCharacterId.isEmpty())
        row.managerSelectedCharacterId = row.characterId;
    if (row.parameterState.isVoid())
        row.parameterState = createSoundSnapshot();
    // Any createdAt below 1 is stamped with the current time; importCharacterFile sets 0 so that
    // this happens.
    if (row.createdAt < 1)
        row.createdAt = juce::Time::currentTimeMillis();

    CharacterRow stored;
    {
        const juce::ScopedLock lock(storeLock);
        if (const auto result = characterStore.saveCharacter(row); result.failed())
            return result;
        // The row is read back inside the same lock hold; if the read fails, the row as it was
        // written stands in.
        stored = characterStore.loadCharacter(row.characterId).value_or(row);
    }
    if (saved != nullptr)
        *saved = stored;

    {
        // The name as the store keeps it, so the windows show what was written.
        const juce::ScopedLock lock(stateLock);
        // Saving makes the Character active, whether it is new or overwrites one.
        activeCharacterId = stored.characterId;
        activeCharacterName = stored.name;
    }
    ++characterVersion;
    return juce::Result::ok();
}

juce::Result SkelvaneAudioProcessor::renameCharacter(const juce::String& characterId,
                                                     const juce::String& newName)
{
    std::optional<CharacterRow> reloaded;
    {
        const juce::ScopedLock lock(storeLock);
        if (const auto renamed = characterStore.renameCharacter(characterId, newName); renamed.failed())
            return renamed;
        // The rename and the read-back share one lock hold, so the name read is the one just
        // written.
        reloaded = characterStore.loadCharacter(characterId);
    }

    // When the read-back fails, the active name keeps its old text, but the counter still moves.
    if (reloaded.has_value())
    {
        const juce::ScopedLock lock(stateLock);
        if (activeCharacterId == characterId)
            activeCharacterName = reloaded->name;
    }
    ++characterVersion;
    return juce::Result::ok();
}

juce::Result SkelvaneAudioProcessor::deleteCharacter(const juce::String& characterId)
{
    const auto notFound = juce::Result::fail("Character was not found");
    if (characterId.isEmpty())
        return notFound;

    juce::Array<CharacterRow> all;
    {
        const juce::ScopedLock lock(storeLock);
        all = characterStore.listCharacters();
    }

    const CharacterRow* deleted = nullptr;
    // On duplicate ids the last match wins; the pointer stays valid because all is not changed
    // afterwards.
    for (const auto& row : all)
        if (row.characterId == characterId)
            deleted = &row;
    if (deleted == nullptr)
        return notFound;

    // The most recently made other Character of the row; on equal times the
    // later in the list.
    const auto rowId = tarnwhistle::characterRowId(*deleted);
    juce::String successor;
    juce::int64 newest = 0;
    // Example: other Characters of the row A (time 10), B (20) and C (20), in that list order. A
    // is taken first, B replaces it since 20 >= 10, and C replaces B since 20 >= 20. With no other
    // Character in the row, the successor stays empty.
    for (const auto& row : all)
        if (row.characterId != characterId && tarnwhistle::characterRowId(row) == rowId &&
            (successor.isEmpty() || tarnwhistle::characterLineageTime(row) >= newest))
        {
            successor = row.characterId;
            newest = tarnwhistle::characterLineageTime(row);
        }

    auto result = juce::Result::ok();
    {
        // Held across the delete and the selection updates, so that nothing else
        // writes the store in between.
        const juce::ScopedLock lock(storeLock);
        // The list was taken in an earlier lock hold. Only rows of the same row id whose selection
        // pointed at the deleted Character are moved to the successor, and the loop stops at the
        // first failure.
        result = characterStore.deleteCharacter(characterId);
        for (const auto& row : all)
        {
            if (result.failed())
                break;
            if (row.characterId != characterId && tarnwhistle::characterRowId(row) == rowId &&
                row.managerSelectedCharacterId == characterId)
                result = characterStore.setManagerSelection(row.characterId, successor);
        }
    }
    if (result.failed())
        return result;

    // This runs only after the store work succeeded; a failure above leaves the active Character
    // as it was.
    forgetActiveCharacterAmong(juce::StringArray(characterId));

    ++characterVersion;
    return juce::Result::ok();
}

void SkelvaneAudioProcessor::forgetActiveCharacterAmong(const juce::StringArray& deletedIds)
{
    bool wasActive = false;
    DnaProfile previous;
    {
        const juce::ScopedLock lock(stateLock);
        // The active Character is cleared only when its id is among those deleted. Its embedded
        // profile leaves with it and the blend drops to 0, and the old profile is destroyed after
        // the lock is released.
        if (activeCharacterId.isNotEmpty() && deletedIds.contains(activeCharacterId))
        {
            wasActive = true;
            activeCharacterId.clear();
            activeCharacterName.clear();
            previous = std::exchange(embeddedCharacterProfile, DnaProfile{});
            embeddedCharacterBlend = 0.0f;
        }
    }
    // The engine views are refreshed only when something was cleared, outside the state lock.
    if (wasActive)
        refreshEngineProfileViews();
}

juce::Result SkelvaneAudioProcessor::deleteCharacterRow(const juce::String& rowId)
{
    // Rows whose id starts with "stock:" (in any case) are refused, like an empty row id.
    if (rowId.isEmpty() || isStockRowId(rowId))
        return juce::Result::fail("Character row could not be deleted");

    juce::StringArray ids;
    {
        const juce::ScopedLock lock(storeLock);
        for (const auto& row : characterStore.listCharacters())
            if (tarnwhistle::characterRowId(row) == rowId)
                ids.add(row.characterId);
    }
    if (ids.isEmpty())
        return juce::Result::fail("Character row was not found");

    {
        const juce::ScopedLock lock(storeLock);
        // All Characters of the row are deleted in one lock hold, and the first failure is
        // returned at once.
        for (const auto& id : ids)
            if (const auto deleted = characterStore.deleteCharacter(id); deleted.failed())
                return deleted;
    }

    forgetActiveCharacterAmong(ids);

    ++characterVersion;
    return juce::Result::ok();
}

juce::Result SkelvaneAudioProcessor::activateCharacterRow(const juce::String& rowId,
                                                          const juce::String& characterId)
{
    if (rowId.isEmpty())
        return juce::Result::fail("Character row was not found");

    juce::Array<CharacterRow> all;
    {
        const juce::ScopedLock lock(storeLock);
        all = characterStore.listCharacters();
    }

    std::optional<CharacterRow> chosen;
    juce::String stockName;
    // A named Character must be in the list. The stock name comes from its family, or its name
    // when the family is empty.
    if (characterId.isNotEmpty())
    {
        for (const auto& row : all)
            if (row.characterId == characterId)
                chosen = row;
        if (!chosen.has_value())
            return juce::Result::fail("Character was not found");
        stockName = tarnwhistle::resolveStockCharacterName(chosen->family.isNotEmpty() ? chosen->family
                                                                                       : chosen->name);
    }
    else if (isStockRowId(rowId))
    {
        // Without a Character, a stock row gives the text after its first colon: "stock:Hall"
        // resolves "Hall". Any other row leaves stockName empty.
        stockName = tarnwhistle::resolveStockCharacterName(rowId.fromFirstOccurrenceOf(":", false, false));
    }

    {
        // Only the Characters whose selection really changes are written, and
        // their update times stay: choosing a node never reorders the lineage.
        const juce::ScopedLock lock(storeLock);
        // The selection written is characterId, which is empty when no Character was named.
        for (const auto& row : all)
            if (tarnwhistle::characterRowId(row) == rowId && row.managerSelectedCharacterId != characterId)
                if (const auto selected = characterStore.setManagerSelection(row.characterId, characterId);
                    selected.failed())
                    return selected;
    }

    // A chosen Character brings its own parameter snapshot; otherwise the embedded imported IR is
    // cleared.
    if (chosen.has_value())
        applySoundSnapshot(chosen->parameterState);
    else
        clearEmbeddedImportedIR();

    // An empty stock name only resets the morph and forgets the imported IR; it chooses no stock
    // Character.
    selectStockCharacterAndForgetImportedIR(stockName, stockName.isNotEmpty());

    {
        const juce::ScopedLock lock(stateLock);
        // With no Character chosen, the active Character is cleared.
        activeCharacterId = chosen.has_value() ? chosen->characterId : juce::String();
        activeCharacterName = chosen.has_value() ? chosen->name : juce::String();
    }
    ++characterVersion;
    return juce::Result::ok();
}

juce::Result SkelvaneAudioProcessor::exportCharacterRow(const juce::String& characterId,
                                                        const juce::File& target)
{
    std::optional<CharacterRow> row;
    {
        const juce::ScopedLock lock(storeLock);
        row = characterStore.loadCharacter(characterId);
    }
    if (!row.has_value())
        return juce::Result::fail("Character was not found");
    return tarnwhistle::writeCharacterExport(*row, target);
}

juce::Result SkelvaneAudioProcessor::exportCurrentCharacter(const juce::File& target,
                                                            const juce::String& name,
                                                            const juce::String& family,
                                                            const juce::var& historyNodes)
{
    // The row is built from the current state, not from the store, so no store lock is taken.
    return tarnwhistle::writeCharacterExport(characterRowFromCurrentState(name, family, historyNodes),
                                             target);
}

juce::Result SkelvaneAudioProcessor::importCharacterFile(const juce::File& source, CharacterRow* imported)
{
    CharacterRow row;
    if (const auto read = tarnwhistle::readCharacterExport(source, row); read.failed())
        return read;

    // A Character of its own in a row of its own, however often the file comes in.
    row.characterId = tarnwhistle::createRecordId();
    row.managerRowId = tarnwhistle::createRecordId();
    row.managerSelectedCharacterId = row.characterId;
    row.createdAt = 0;
    row.updatedAt = 0;

    CharacterRow stored;
    // saveCharacter fills in the remaining defaults, makes the Character active and bumps the
    // Character counter.
    if (const auto saved = saveCharacter(row, &stored); saved.failed())
        return saved;
    if (imported != nullptr)
        *imported = stored;

    // The snapshot applied is the one read back from the store.
    applySoundSnapshot(stored.parameterState);
    const auto stockName =
        tarnwhistle::resolveStockCharacterName(stored.family.isNotEmpty() ? stored.family : stored.name);
    // A family that names no stock Character selects the first one.
    selectStockCharacterAndForgetImportedIR(stockName, true);
    return juce::Result::ok();
}
