/*
 * Maps free text onto the stock Character family list: the stock resolver gives the name, and a
 * case-insensitive lookup gives its position.
 */
#include "browsers/FamilyNames.h"

#include "voicing/StockCharacters.h"

namespace tarnwhistle
{

juce::String canonicalFamilyName(juce::String text)
{
    return resolveStockCharacterName(text);
}

int familyIndexOf(const juce::String& text)
{
    const auto index = stockCharacterNames().indexOf(canonicalFamilyName(text), true);
    return juce::jmax(0, index);
}

} // namespace tarnwhistle
