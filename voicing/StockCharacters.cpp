#include "voicing/StockCharacters.h"

#include <algorithm>

namespace tarnwhistle
{

namespace
{
// clang-format off
constexpr std::array<StockCharacter, stockCharacterCount> table{ {
    //  name        decay  eTime eSprd rel  eGain lGain xfeed tapT  oDiff shape iDiff  net   lIn   hiSh  loSh  dScl  damp  mod   comp  bBody bDrv  bSprd pDly  pGain pJit  pDif  pWid
    { "Room",      0.92f, 20.0f, 12.0f, 8.0f, 1.34f, 0.62f, 0.24f, 0.96f, 3.2f, 0.7f,  3.8f, 5.2f,  0.1f,  0.0f,  1.0f, 0.78f, 0.92f, 0.72f, 0.56f, 0.84f, 0.92f, 0.72f, 0.82f, 1.65f, 0.06f, 0.1f,  -0.06f },
    { "Hall",      6.4f,  40.0f, 18.0f, 12.0f, 0.92f, 1.62f, 1.1f, 1.34f, 4.2f, 0.08f, 4.8f, 6.5f,  0.18f, -1.2f, 2.8f, 2.25f, 1.18f, 2.1f,  0.92f, 0.4f,  0.34f, 0.3f,  1.22f, 0.96f, 0.12f, 0.04f, 0.18f },
    { "Plate",     2.45f, 24.0f, 14.0f, 9.0f, 0.62f, 1.08f, 0.44f, 0.68f, 3.6f, 0.94f, 3.0f, 4.5f,  0.18f, 3.4f, -1.5f, 1.08f, 1.72f, 0.88f, 0.44f, 0.24f, 0.28f, 0.18f, 0.72f, 1.18f, 0.04f, 0.22f, 0.04f },
    { "Ambience",  0.38f, 16.0f, 10.0f, 6.0f, 1.28f, 0.22f, 0.06f, 0.6f,  1.6f, 0.2f,  2.2f, 2.8f,  0.02f, -2.2f, 0.2f, 0.66f, 1.28f, 0.48f, 0.34f, 0.18f, 0.16f, 0.12f, 0.64f, 1.28f, 0.03f, 0.06f, -0.1f },
    { "Chamber",   2.25f, 28.0f, 16.0f, 10.0f, 0.88f, 1.02f, 0.68f, 1.14f, 5.0f, 0.42f, 4.8f, 7.2f,  0.14f, -0.8f, 1.3f, 1.26f, 1.02f, 1.02f, 0.72f, 0.74f, 0.78f, 0.56f, 0.96f, 1.34f, 0.1f,  0.1f,  0.06f },
    { "Cathedral", 8.8f,  60.0f, 22.0f, 16.0f, 0.34f, 2.05f, 1.56f, 2.12f, 7.5f, 0.05f, 8.0f, 12.0f, 0.08f, -3.2f, 3.1f, 2.34f, 1.76f, 1.94f, 1.08f, 0.3f,  0.22f, 0.22f, 1.48f, 0.74f, 0.16f, 0.02f, 0.26f },
} };
// clang-format on
} // namespace

const std::array<StockCharacter, stockCharacterCount>& stockCharacterTable() noexcept
{
    return table;
}

const StockCharacter& stockCharacter(int index) noexcept
{
    return table[static_cast<std::size_t>(std::clamp(index, 0, stockCharacterCount - 1))];
}

juce::StringArray stockCharacterNames()
{
    juce::StringArray names;
    for (const auto& row : table)
        names.add(row.name);
    return names;
}

juce::String resolveStockCharacterName(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return {};

    // "Plate (Room Mic)" and "Hall(2)+Big Church" are named by their head; only
    // when the head names nothing may a name inside the text decide ("Bathroom"
    // is a Room).
    const auto head = trimmed.upToFirstOccurrenceOf("+", false, false)
                          .trim()
                          .upToFirstOccurrenceOf("(", false, false)
                          .trim();

    for (const auto& row : table)
        if (head.equalsIgnoreCase(row.name))
            return row.name;

    for (const auto& row : table)
        if (trimmed.containsIgnoreCase(row.name))
            return row.name;

    if (trimmed.containsIgnoreCase("ambient"))
        return "Ambience";

    return {};
}

} // namespace tarnwhistle
