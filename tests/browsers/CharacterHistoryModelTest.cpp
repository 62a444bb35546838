#include "browsers/CharacterHistoryModel.h"

#include <gtest/gtest.h>

namespace tarnwhistle
{
namespace
{
// Builds a row with only the fields the model reads; sourceDnaId is always "dna-" plus the id, so
// the expected latest DNA id follows from the Character id, and createdAt keeps its default unless
// a test sets it.
CharacterRow character(const juce::String& id, const juce::String& name, juce::int64 updatedAt,
                       const juce::String& rowId = {}, const juce::String& selectedId = {},
                       const juce::String& family = {})
{
    CharacterRow row;
    row.characterId = id;
    row.name = name;
    row.family = family;
    row.managerRowId = rowId;
    row.managerSelectedCharacterId = selectedId;
    row.updatedAt = updatedAt;
    row.sourceDnaId = "dna-" + id;
    return row;
}

// Throws when no row has the id, so a missing row fails the test with that id instead of reading
// past the vector.
const CharacterHistorySlot& rowOf(const std::vector<CharacterHistorySlot>& rows, const juce::String& rowId)
{
    for (const auto& row : rows)
        if (row.rowId == rowId)
            return row;
    throw std::runtime_error(("no row " + rowId).toStdString());
}

TEST(CharacterHistoryModel, withoutCharactersTheSixStockRowsHoldOnlyTheirBuiltInNode)
{
    // With an empty list and no selection or active id, only the six stock rows appear.
    const auto rows = buildCharacterHistorySlots(juce::Array<CharacterRow>(), "hall", {}, {});

    ASSERT_EQ(rows.size(), 6u);
    const char* const names[] = {"Room", "Hall", "Plate", "Ambience", "Chamber", "Cathedral"};
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(rows[i].rowId, "stock:" + juce::String(names[i]));
        EXPECT_EQ(rows[i].displayName, names[i]);
        ASSERT_EQ(rows[i].nodes.size(), 1u);
        EXPECT_TRUE(rows[i].nodes[0].isBuiltIn);
        EXPECT_TRUE(rows[i].builtInSelected);
        EXPECT_EQ(rows[i].mergeNodeCount, 0);
        EXPECT_EQ(rows[i].isCurrentBase, i == 1); // base family matched ignoring case
    }

    // An active Character means no stock row is the current base.
    for (const auto& row : buildCharacterHistorySlots(juce::Array<CharacterRow>(), "Hall", {}, "some-id"))
        EXPECT_FALSE(row.isCurrentBase);
}

TEST(CharacterHistoryModel, aStockRowListsItsCharactersOldestFirstAndSelectsTheNewestSelection)
{
    // The store lists newest first.
    const juce::Array<CharacterRow> characters{character("new", "Hall(2)+Church", 200, "stock:Hall", "new"),
                                               character("old", "Hall(1)+Church", 100, "stock:Hall", "new")};
    // The base family is "Room", so the Hall row is not the current base here.
    const auto rows = buildCharacterHistorySlots(characters, "Room", {}, {});

    const auto& hall = rowOf(rows, "stock:Hall");
    // One built-in node plus two Characters, reversing the input's newest-first order.
    ASSERT_EQ(hall.nodes.size(), 3u);
    EXPECT_TRUE(hall.nodes[0].isBuiltIn);
    EXPECT_EQ(hall.nodes[1].characterId, "old");
    EXPECT_EQ(hall.nodes[2].characterId, "new");
    EXPECT_EQ(hall.selectedCharacterId, "new");
    EXPECT_FALSE(hall.builtInSelected);
    // Counts only the Character nodes, not the built-in one.
    EXPECT_EQ(hall.mergeNodeCount, 2);
    EXPECT_EQ(hall.displayName, "Hall");
    EXPECT_EQ(hall.latestCharacterName, "Hall(2)+Church");
    EXPECT_EQ(hall.latestDnaId, "dna-new");
}

TEST(CharacterHistoryModel, aLineageKeepsTheOrderItsCharactersWereMadeInWhenOneIsSavedAgain)
{
    // "first" was renamed after "second" was merged: its update time is the
    // newest, but it stays the first node and "second" stays the latest.
    auto first = character("first", "Renamed First", 300, "stock:Hall", "second");
    // Order follows createdAt: "first" was created at 100, before "second" at 200, even though its
    // update time of 300 is the newest.
    first.createdAt = 100;
    auto second = character("second", "Hall(2)+Church", 200, "stock:Hall", "second");
    second.createdAt = 200;
    const auto rows = buildCharacterHistorySlots(juce::Array<CharacterRow>{first, second}, "Room", {}, {});

    const auto& hall = rowOf(rows, "stock:Hall");
    ASSERT_EQ(hall.nodes.size(), 3u);
    EXPECT_EQ(hall.nodes[1].characterId, "first");
    EXPECT_EQ(hall.nodes[2].characterId, "second");
    EXPECT_EQ(hall.latestCharacterName, "Hall(2)+Church");
    EXPECT_EQ(hall.latestDnaId, "dna-second");
}

TEST(CharacterHistoryModel, selectionsFallBackAsTheRowsSay)
{
    struct Case
    {
        const char* what;
        juce::Array<CharacterRow> characters;
        const char* rowId;
        const char* selected;
    };
    // Each case names the row to check and its expected selection, where empty means the built-in
    // node; in the second case "gone" names no Character, so the newer one, "b" at 300, is
    // selected.
    const Case cases[] = {
        {"a stock Character without a selection selects the built-in node",
         {character("a", "Plate(1)+X", 100, "stock:Plate", "")},
         "stock:Plate",
         ""},
        {"a selection naming a deleted Character falls to the newest node",
         {character("b", "Room(2)+Y", 300, "stock:Room", "gone"),
          character("a", "Room(1)+Y", 100, "stock:Room", "gone")},
         "stock:Room",
         "b"},
        {"a family named only in the name lands in the stock row",
         {character("c", "Plate (Room Mic)", 100, "", "c")},
         "stock:Plate",
         "c"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto rows = buildCharacterHistorySlots(c.characters, "Room", {}, {});
        const auto& row = rowOf(rows, c.rowId);
        EXPECT_EQ(row.selectedCharacterId, c.selected);
        // builtInSelected holds exactly when no Character is selected.
        EXPECT_EQ(row.builtInSelected, juce::String(c.selected).isEmpty());
    }
}

TEST(CharacterHistoryModel, importedLineagesAreTitledByTheirNewestCharacterAndOrderedOldestFirst)
{
    // row-x and row-y are not stock rows, and "z" has neither a row id nor a selection.
    const juce::Array<CharacterRow> characters{
        character("y2", "Garage Two", 500, "row-y", "y2"),
        character("x1", "Studio One", 300, "row-x", "x1"),
        character("y1", "Garage One", 100, "row-y", "y2"),
        character("z", "Nothing Known", 50, "", ""),
    };
    const auto rows = buildCharacterHistorySlots(characters, "Room", {}, "x1");

    // Six stock rows plus three imported ones, keyed "", "row-x" and "row-y".
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[6].rowId, ""); // newest time 50
    EXPECT_EQ(rows[6].displayName, "Nothing Known");
    EXPECT_EQ(rows[7].rowId, "row-x"); // 300
    EXPECT_EQ(rows[7].displayName, "Studio One");
    EXPECT_EQ(rows[8].rowId, "row-y"); // 500
    EXPECT_EQ(rows[8].displayName, "Garage Two");
    // Imported rows get no built-in node, so row-y holds just its two Characters, oldest first.
    ASSERT_EQ(rows[8].nodes.size(), 2u);
    EXPECT_FALSE(rows[8].isStock);
    EXPECT_EQ(rows[8].nodes[0].characterId, "y1");
    EXPECT_EQ(rows[8].selectedCharacterId, "y2");
    // The active Character id given to the builder is copied onto every row, including the stock
    // ones.
    for (const auto& row : rows)
        EXPECT_EQ(row.activeCharacterId, "x1");
}

TEST(CharacterHistoryModel, aNodeBecomesTheObjectCharacterFilesKeep)
{
    CharacterHistoryNode node;
    node.characterId = "id";
    node.displayName = "Hall(1)+Church";
    node.loadedIrName = "Church";
    node.blendPercent = "25%";
    node.dnaId = "dna";
    // This value is beyond the 32-bit range, so reading it back checks that the timestamp is kept
    // whole.
    node.timestampMs = 1700000000123;
    node.isBuiltIn = true;

    const auto json = characterHistoryEventToJson(node);
    auto* object = json.getDynamicObject();
    ASSERT_NE(object, nullptr);
    const auto& properties = object->getProperties();
    // The exact key order is checked, and isBuiltIn has no key of its own.
    const char* const keys[] = {"character_id", "display_name", "loaded_ir_name", "blend_percent",
                                "dna_id",       "timestamp_ms", "payload"};
    ASSERT_EQ(properties.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(properties.getName(i).toString(), keys[i]);
    EXPECT_EQ(static_cast<juce::int64>(json["timestamp_ms"]), 1700000000123);
    // The payload key is present but void, and it prints as null in the JSON text.
    EXPECT_TRUE(json["payload"].isVoid());
    EXPECT_EQ(juce::JSON::toString(json, true).contains("\"payload\": null"), true);
}

TEST(CharacterHistoryModel, findOrAddNamesANewRowFromWhatItHas)
{
    std::vector<CharacterHistorySlot> rows;
    // With neither a name nor a family given, the new row falls back to "Imported Character" and
    // is not stock.
    auto& first = findOrAddCharacterSlot(rows, "row-a", {}, {});
    EXPECT_EQ(first.displayName, "Imported Character");
    EXPECT_FALSE(first.isStock);
    // The upper-case "STOCK:" prefix still makes a stock row, named from the family argument.
    EXPECT_EQ(findOrAddCharacterSlot(rows, "STOCK:Hall", {}, "Hall").displayName, "Hall");
    EXPECT_TRUE(rows.back().isStock);
    // A row id that is already present returns that same row, whatever the other arguments say,
    // and adds nothing.
    EXPECT_EQ(&findOrAddCharacterSlot(rows, "row-a", "other", {}), &rows.front());
    EXPECT_EQ(rows.size(), 2u);
}
} // namespace
} // namespace tarnwhistle
