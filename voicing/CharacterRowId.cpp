/*
 * Gives the Character Manager row id of a Character: its stored id when set, else "stock:" plus
 * the stock name its family, or else its name, resolves to.
 */
#include "voicing/CharacterRowId.h"

#include "voicing/StockCharacters.h"

namespace tarnwhistle
{

juce::String characterRowId(const CharacterRow& row)
{
    if (row.managerRowId.isNotEmpty())
        return row.managerRowId;

    const auto stock = resolveStockCharacterName(row.family.isNotEmpty() ? row.family : row.name);
    return stock.isNotEmpty() ? "stock:" + stock : juce::String();
}

} // namespace tarnwhistle
