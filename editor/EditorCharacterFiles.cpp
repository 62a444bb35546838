// MERGE, EXPORT and IMPORT of the CHARACTER + IR section.

#include "browsers/CharacterHistoryModel.h"
#include "browsers/FamilyNames.h"
#include "editor/EditorLayout.h"
#include "editor/SkelvaneAudioProcessorEditor.h"
#include "library/RecordIds.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "records/OutsideText.h"

using namespace tarnwhistle;

namespace
{
const juce::String characterExtension(".tarnchar");

// The amount is a fraction. For example, 0.42 becomes "42%".
juce::String percentText(double amount)
{
    return juce::String(juce::roundToInt(amount * 100.0)) + "%";
}
} // namespace

// Gives the active stored character's history as a var. There is no stored id or no such row, so
// the history is an empty array.
juce::var SkelvaneAudioProcessorEditor::currentCharacterLoadState() const
{
    const auto characterId = activeStoredCharacterId();
    if (characterId.isEmpty())
        return juce::var(juce::Array<juce::var>());
    const auto character = audioProcessor.getCharacter(characterId);
    if (!character.has_value())
        return juce::var(juce::Array<juce::var>());

    // A row saved without history still yields a one-entry history, built from the row's own name,
    // IR, blend, source and parameter state.
    if (character->historyNodes.isVoid())
    {
        CharacterHistoryNode node;
        node.characterId = character->characterId;
        node.displayName = character->name;
        node.loadedIrName = character->lastIrName;
        node.blendPercent = character->blendPercent;
        node.dnaId = character->sourceDnaId;
        node.timestampMs = characterLineageTime(*character);
        node.payload = character->parameterState;
        return juce::var(juce::Array<juce::var>{characterHistoryEventToJson(node)});
    }
    return character->historyNodes;
}

// Does nothing for an empty or unknown row id. Unlike afterCharacterSelected, it sends the change
// notification synchronously, so the box's handler runs before this returns.
void SkelvaneAudioProcessorEditor::selectSelectorRow(const juce::String& rowId)
{
    if (rowId.isEmpty())
        return;
    const auto index = selectorRowIds.indexOf(rowId);
    if (index >= 0)
        baseCharacterBox.setSelectedId(index + 1, juce::sendNotificationSync);
}

// Merges the imported IR into a new Character row. It names the result, applies the IR, snapshots
// the sound and appends a history node before saving. The library history entry, the activation
// and the clearing of the imported IR happen only after the save succeeds.
void SkelvaneAudioProcessorEditor::mergeLoadedIrIntoCharacter()
{
    if (!audioProcessor.hasImportedIrProfile())
        return;

    const auto entry = audioProcessor.getActiveLibraryEntry();
    const auto profile = audioProcessor.getImportedIrProfile();
    auto baseName = currentCharacterName();
    if (baseName.isEmpty())
        baseName = "Current Character";
    auto family = currentBaseFamily();
    // With no base family, the family is derived from the character name, which can itself be the
    // "Current Character" fallback.
    if (family.isEmpty())
        family = canonicalFamilyName(baseName);

    const auto activeId = audioProcessor.getActiveCharacterId();
    const auto parent = activeId.isNotEmpty() ? audioProcessor.getCharacter(activeId) : std::nullopt;
    const auto parentId = parent.has_value() ? activeId : juce::String();
    juce::String rowId;
    // The new row joins the parent's manager row when the parent has one. Otherwise it joins the
    // stock row of the canonical family. If neither is available it gets no row id.
    if (parent.has_value() && parent->managerRowId.isNotEmpty())
        rowId = parent->managerRowId;
    else if (canonicalFamilyName(family).isNotEmpty())
        rowId = "stock:" + canonicalFamilyName(family);

    const auto history = currentCharacterLoadState();
    // The merge index counts the earlier history nodes plus this one. Two earlier nodes give 3,
    // and a non-array history gives 1.
    const auto mergeIndex = (history.isArray() ? history.size() : 0) + 1;
    const auto irName =
        entry.has_value() ? (entry->name.isNotEmpty() ? entry->name : entry->sourceName) : profile.sourceName;
    // Family "Brass", index 3 and IR "Hall" give "Brass(3)+Hall". An unnamed IR gives
    // "Brass(3)+IR", and an empty family keeps the base name.
    const auto resultName = family.isNotEmpty() ? family + "(" + juce::String(mergeIndex) + ")+" +
                                                      (irName.isNotEmpty() ? irName : juce::String("IR"))
                                                : baseName;
    // The blend is read and the time taken before the IR is applied. The snapshot at 358 is taken
    // after it.
    const auto blend = shapeSlider(blendAmountSlot).getValue();
    const auto blendPercent = percentText(blend);
    const auto now = juce::Time::currentTimeMillis();

    audioProcessor.applyImportedIrToCharacter();

    auto snapshot = audioProcessor.createSoundSnapshotWithEmbeddedIR(static_cast<float>(blend));
    if (auto* object = snapshot.getDynamicObject())
    {
        object->setProperty("base_character", family);
        object->setProperty("base_character_name", baseName);
        object->setProperty("loaded_ir_name", irName);
        object->setProperty("result_character_name", resultName);
        object->setProperty("merge_index", mergeIndex);
        object->setProperty("blend_amount", static_cast<float>(blend));
        object->setProperty("blend_percent", blendPercent);
        // The id is blanked here and filled at 380, once the node has its new record id.
        object->setProperty("character_id", juce::String());
        object->setProperty("parent_character_id", parentId);
    }

    CharacterHistoryNode node;
    node.characterId = createRecordId();
    node.displayName = resultName;
    node.loadedIrName = irName;
    node.blendPercent = blendPercent;
    node.dnaId = entry.has_value() ? entry->dnaId : juce::String();
    node.timestampMs = now;
    node.payload = snapshot;
    if (auto* object = snapshot.getDynamicObject())
        object->setProperty("character_id", node.characterId);

    juce::Array<juce::var> nodes;
    if (const auto* items = history.getArray())
        nodes.addArray(*items);
    // The new node goes after all the earlier ones, so the history stays in merge order.
    nodes.add(characterHistoryEventToJson(node));

    CharacterRow row;
    row.characterId = node.characterId;
    row.name = resultName;
    row.family = family;
    row.managerRowId = rowId;
    // The row's manager selection points at the new character itself.
    row.managerSelectedCharacterId = node.characterId;
    row.createdAt = row.updatedAt = now;
    row.parentCharacterId = parentId;
    row.sourceDnaId = node.dnaId;
    row.lastIrName = irName;
    row.blendPercent = blendPercent;
    row.mergeCount = mergeIndex;
    row.parameterState = snapshot;
    row.historyNodes = juce::var(nodes);

    CharacterRow saved;
    // The stored row comes back in saved. Activation uses its characterId, not the id proposed in
    // row.
    const auto result = audioProcessor.saveCharacter(row, &saved);
    if (result.failed())
    {
        // Nothing was stored: the loaded IR stays, so the merge can be tried
        // again, and the entry's history tells of no merge.
        showActionFailure("Character", result);
        // Setting the version to -1 forces the status shown in the loaded IR panel to be rebuilt.
        cachedStatusVersion = -1;
        refreshLoadedIrPanel();
        return;
    }

    // The history tells of the merge only once the Character is on disk.
    if (entry.has_value())
    {
        // Only a merge from a library entry is logged. If logging fails, the failure is reported,
        // but the saved Character is still activated.
        const auto logged = audioProcessor.appendLibraryHistoryEvent(
            entry->dnaId, "character_merged", "Merged into " + resultName + " at " + blendPercent, snapshot);
        if (logged.failed())
            showActionFailure("Merge", logged);
    }

    audioProcessor.activateCharacterRow(rowId, saved.characterId);

    cachedSelectorCharacterVersion = -1;
    cachedLineageCharacterVersion = -1;
    refreshCharacterSelector();
    // The selector is rebuilt with the new row before it is selected, because the row may not have
    // been among its ids before.
    selectSelectorRow(rowId);

    // The imported IR is dropped only here, after a successful save.
    audioProcessor.clearImportedIR();
    refreshLoadedIrPanel();
    refreshLibrarySummary();
    repaint(characterSection);
}

//==============================================================================
void SkelvaneAudioProcessorEditor::promptExportCurrentCharacter()
{
    auto name = currentCharacterName();
    if (name.isEmpty())
        name = "Tarnwhistle Character";
    // createLegalFileName can strip a name down to nothing, hence the second fallback.
    auto fileName = juce::File::createLegalFileName(name);
    if (fileName.isEmpty())
        fileName = "Tarnwhistle Character";

    EditorDialogs::FileRequest request;
    request.title = "Export Tarnwhistle Character";
    request.initialFile = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                              .getChildFile(fileName + characterExtension);
    request.patterns = "*.tarnchar";
    request.saving = true;
    // The SafePointer makes a chooser that finishes after the editor is deleted do nothing.
    dialogs->chooseFile(request,
                        [safeThis = juce::Component::SafePointer<SkelvaneAudioProcessorEditor>(this)](
                            const juce::File& chosen)
                        {
                            if (safeThis != nullptr)
                                safeThis->exportCurrentCharacterChosen(chosen);
                        });
}

void SkelvaneAudioProcessorEditor::exportCurrentCharacterChosen(const juce::File& chosen)
{
    // A default File is what a cancelled chooser delivers.
    if (chosen == juce::File())
        return;

    if (chosen.hasFileExtension("tarnchar"))
    {
        // The chooser has asked about replacing this very name.
        exportCharacterTo(chosen);
        return;
    }

    // The chooser asked about the name as typed, not about this one.
    const auto target = chosen.withFileExtension(characterExtension);
    // Only an existing file with the added extension needs its own replace prompt.
    if (!target.exists())
    {
        exportCharacterTo(target);
        return;
    }

    dialogs->confirm(
        *this, "Export Character", target.getFileName() + " already exists. Do you want to replace it?",
        "Replace",
        [safeThis = juce::Component::SafePointer<SkelvaneAudioProcessorEditor>(this), target](bool replace)
        {
            if (safeThis != nullptr && replace)
                safeThis->exportCharacterTo(target);
        });
}

void SkelvaneAudioProcessorEditor::exportCharacterTo(const juce::File& target)
{
    const auto characterId = activeStoredCharacterId();
    // A stored character is exported as its row. Otherwise the export uses the current name and
    // family. In that case the load state is an empty array, because there is no stored id.
    const auto result =
        characterId.isNotEmpty()
            ? audioProcessor.exportCharacterRow(characterId, target)
            : audioProcessor.exportCurrentCharacter(target, currentCharacterName(), currentBaseFamily(),
                                                    currentCharacterLoadState());
    if (result.failed())
        showActionFailure("Export Character", result);
}

void SkelvaneAudioProcessorEditor::promptImportCharacter()
{
    EditorDialogs::FileRequest request;
    request.title = "Import Tarnwhistle Character";
    request.patterns = "*.tarnchar";
    dialogs->chooseFile(request,
                        [safeThis = juce::Component::SafePointer<SkelvaneAudioProcessorEditor>(this)](
                            const juce::File& chosen)
                        {
                            if (safeThis != nullptr)
                                safeThis->importCharacterChosen(chosen);
                        });
}

void SkelvaneAudioProcessorEditor::importCharacterChosen(const juce::File& chosen)
{
    // A name that is not UTF-8 names no file that exists any more; it is
    // refused out loud rather than taken for a cancelled chooser.
    if (chosen != juce::File() && !tarnwhistle::isStrictUtf8Path(chosen.getFullPathName()))
    {
        showActionFailure("Import Character", juce::Result::fail(tarnwhistle::invalidFileNameText));
        return;
    }
    // An empty or missing file ends the import without a message.
    if (!chosen.existsAsFile())
        return;

    CharacterRow imported;
    // The imported row comes back in imported, and its managerRowId is the row selected at 541.
    const auto result = audioProcessor.importCharacterFile(chosen, &imported);
    if (result.failed())
    {
        showActionFailure("Import Character", result);
        return;
    }

    // Both caches are invalidated so that the selector and lineage include the imported character.
    cachedSelectorCharacterVersion = -1;
    cachedLineageCharacterVersion = -1;
    refreshCharacterSelector();
    selectSelectorRow(imported.managerRowId);
    refreshLoadedIrPanel();
    refreshLibrarySummary();
    refreshMorphCaption();
    repaint();
}
