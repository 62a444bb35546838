#include "browsers/FamilyNames.h"

#include "voicing/StockCharacters.h"

namespace tarnwhistle
{

juce::String canonicalFamilyName(juce::String text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return {};

    auto head = trimmed.upToFirstOccurrenceOf("+", false, false).trim();
    head = head.upToFirstOccurrenceOf("(", false, false).trim();

    const auto names = stockCharacterNames();
    for (const auto& name : names)
        if (head.equalsIgnoreCase(name))
            return name;

    for (const auto& name : names)
        if (trimmed.containsIgnoreCase(name))
            return name;

    if (trimmed.containsIgnoreCase("ambient"))
        return "Ambience";

    return {};
}

int familyIndexOf(const juce::String& text)
{
    const auto index = stockCharacterNames().indexOf(canonicalFamilyName(text), true);
    return juce::jmax(0, index);
}

} // namespace tarnwhistle
