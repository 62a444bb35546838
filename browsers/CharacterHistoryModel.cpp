/*
 * Groups stored Characters into Character Manager rows. One row per stock family comes first, in
 * getStockCharacterNames order, then imported lineages ordered by their latest merge, oldest
 * first. Each Character becomes a node in the row named by its manager row id, or else in its
 * family's stock row. finishRow then orders each row's nodes by time, puts a built-in card first
 * in stock rows, settles the selection and marks the current base. characterHistoryEventToJson
 * writes one node as a JSON object.
 */
#include "browsers/CharacterHistoryModel.h"

#include "browsers/FamilyNames.h"
#include "plugin/SkelvaneAudioProcessor.h"

#include <algorithm>

namespace tarnwhistle
{
namespace
{
bool isStockRowId(const juce::String& rowId)
{
    // The prefix test ignores case, so an id starting "STOCK:" also counts as stock.
    return rowId.startsWithIgnoreCase("stock:");
}

juce::String familyOf(const CharacterRow& character)
{
    // An empty family falls back to the Character's name.
    return canonicalFamilyName(character.family.isNotEmpty() ? character.family : character.name);
}

void finishRow(CharacterHistorySlot& row, const juce::String& baseFamily,
               const juce::String& activeCharacterId)
{
    // The stable sort keeps nodes with equal times in the order they were added.
    std::stable_sort(row.nodes.begin(), row.nodes.end(),
                     [](const CharacterHistoryNode& a, const CharacterHistoryNode& b)
                     { return a.timestampMs < b.timestampMs; });

    if (row.isStock)
    {
        // The built-in card has no Character id and is inserted after the sort, so it always comes
        // first.
        CharacterHistoryNode builtIn;
        builtIn.displayName = row.displayName;
        builtIn.isBuiltIn = true;
        row.nodes.insert(row.nodes.begin(), std::move(builtIn));
    }

    // Only a stored node can match the selection; the built-in card never does.
    const auto found = row.selectedCharacterId.isNotEmpty() &&
                       std::any_of(row.nodes.begin(), row.nodes.end(),
                                   [&row](const CharacterHistoryNode& node) {
                                       return !node.isBuiltIn && node.characterId == row.selectedCharacterId;
                                   });

    // When no Character in a stock row carries a manager selection, the built-in card stays
    // selected.
    if (row.isStock && row.stockHasCustom && !row.hasSelection)
    {
        row.selectedCharacterId = {};
    }
    else if (!found)
    {
        // A selection that names a deleted Character falls to the newest node.
        for (auto node = row.nodes.rbegin(); node != row.nodes.rend(); ++node)
        {
            if (node->isBuiltIn)
                continue;
            row.selectedCharacterId = node->characterId;
            break;
        }
    }

    if (row.isStock)
        row.builtInSelected = row.selectedCharacterId.isEmpty();
    row.activeCharacterId = activeCharacterId;
    // Only a stock row can be the current base, and only when no Character is active and its name
    // matches baseFamily, ignoring case.
    row.isCurrentBase =
        row.isStock && activeCharacterId.isEmpty() && row.displayName.equalsIgnoreCase(baseFamily);
    // The count leaves out the built-in card.
    row.mergeNodeCount =
        static_cast<int>(std::count_if(row.nodes.begin(), row.nodes.end(),
                                       [](const CharacterHistoryNode& node) { return !node.isBuiltIn; }));
}
} // namespace

CharacterHistorySlot& findOrAddCharacterSlot(std::vector<CharacterHistorySlot>& rows,
                                             const juce::String& rowId, const juce::String& displayName,
                                             const juce::String& family)
{
    // Row ids match exactly, with case, unlike the prefix test in isStockRowId.
    for (auto& row : rows)
        if (row.rowId == rowId)
            return row;

    CharacterHistorySlot row;
    row.rowId = rowId;
    row.displayName = displayName.isNotEmpty() ? displayName
                      : family.isNotEmpty()    ? family
                                               : juce::String("Imported Character");
    row.isStock = isStockRowId(rowId);
    // The returned reference lasts only until the next row is added, since push_back can move the
    // vector's storage.
    rows.push_back(std::move(row));
    return rows.back();
}

std::vector<CharacterHistorySlot> buildCharacterHistorySlots(const SkelvaneAudioProcessor& processor,
                                                             const juce::String& baseFamily,
                                                             const juce::String& activeLibraryEntryId,
                                                             const juce::String& activeCharacterId)
{
    return buildCharacterHistorySlots(processor.getCharacters(), baseFamily, activeLibraryEntryId,
                                      activeCharacterId);
}

std::vector<CharacterHistorySlot> buildCharacterHistorySlots(const juce::Array<CharacterRow>& characters,
                                                             const juce::String& baseFamily,
                                                             const juce::String& /*activeLibraryEntryId*/,
                                                             const juce::String& activeCharacterId)
{
    std::vector<CharacterHistorySlot> rows;
    rows.reserve(14);

    const auto stockNames = SkelvaneAudioProcessor::getStockCharacterNames();
    for (const auto& name : stockNames)
    {
        CharacterHistorySlot row;
        row.rowId = "stock:" + canonicalFamilyName(name);
        row.displayName = name;
        row.isStock = true;
        rows.push_back(std::move(row));
    }
    const auto stockRowCount = rows.size();

    for (const auto& character : characters)
    {
        // A Character with neither a manager row id nor a family gets an empty id, and every such
        // Character shares one row.
        const auto made = characterLineageTime(character);
        const auto family = familyOf(character);
        const auto rowId = character.managerRowId.isNotEmpty() ? character.managerRowId
                           : family.isNotEmpty()               ? "stock:" + family
                                                               : juce::String();
        // A stock row is titled by the family, any other row by this Character's name.
        const auto title = isStockRowId(rowId) ? family : character.name;
        auto& row = findOrAddCharacterSlot(rows, rowId, title, family);

        CharacterHistoryNode node;
        node.characterId = character.characterId;
        node.displayName = character.name;
        node.loadedIrName = character.lastIrName;
        node.blendPercent = character.blendPercent;
        node.dnaId = character.sourceDnaId;
        node.timestampMs = made;
        node.payload = character.parameterState;
        row.nodes.push_back(std::move(node));

        if (character.managerSelectedCharacterId.isNotEmpty())
        {
            row.hasSelection = true;
            // This check runs before this Character updates latestTimestamp; for example, with
            // times 5 then 3, the second Character (3 < 5) leaves the first one's selection in
            // place.
            if (row.selectedCharacterId.isEmpty() || made >= row.latestTimestamp)
                row.selectedCharacterId = character.managerSelectedCharacterId;
        }
        else if (row.isStock)
        {
            row.stockHasCustom = true;
        }

        // Because the test is >=, a tie goes to the Character later in the list.
        if (made >= row.latestTimestamp)
        {
            row.latestTimestamp = made;
            row.latestDnaId = character.sourceDnaId;
            row.latestCharacterName = character.name;
            // The name of a non-stock row follows its newest Character.
            if (!row.isStock)
                row.displayName = character.name;
        }
    }

    // Stock rows keep their place in front; only the imported rows are reordered.
    std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(stockRowCount), rows.end(),
                     [](const CharacterHistorySlot& a, const CharacterHistorySlot& b)
                     { return a.latestTimestamp < b.latestTimestamp; });

    for (auto& row : rows)
        finishRow(row, baseFamily, activeCharacterId);

    return rows;
}

juce::var characterHistoryEventToJson(const CharacterHistoryNode& node)
{
    // The var takes the DynamicObject and counts references to it, so the object is not deleted
    // here.
    auto* object = new juce::DynamicObject();
    object->setProperty("character_id", node.characterId);
    object->setProperty("display_name", node.displayName);
    object->setProperty("loaded_ir_name", node.loadedIrName);
    object->setProperty("blend_percent", node.blendPercent);
    object->setProperty("dna_id", node.dnaId);
    object->setProperty("timestamp_ms", node.timestampMs);
    object->setProperty("payload", node.payload);
    return juce::var(object);
}

} // namespace tarnwhistle
