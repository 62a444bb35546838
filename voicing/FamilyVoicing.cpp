/*
 * Holds the six family voicing rows and maps family names and SpaceFamily indices to them. Name
 * lookups compare lowercased strings and fall back to room. Index lookups go through rowOfFamily,
 * because the table keeps its own row order, which differs from family order.
 */
#include "voicing/FamilyVoicing.h"

#include <algorithm>

namespace tarnwhistle
{

namespace
{
// clang-format off
const std::array<FamilyVoicingRow, spaceFamilyCount> table{ {
    //                                   predelay decay     size       distance  density   diffusion damping   width     early     late      clarity     transient  modulation tilt
    { "ambience",  "Ambience",  { 0.0f, 0.293687f, 0.05f,      7.04686f, 0.12f,     0.18f,     0.83315f,  0.1f,      0.772847f, 0.05f,     -0.875057f,  -0.280281f, 0.187496f, -3.96061f } },
    { "chamber",   "Chamber",   { 0.0f, 1.13112f,  0.153247f,  11.7484f, 0.354412f, 0.512608f, 0.293522f, 0.800638f, 0.538986f, 0.202634f, 0.319631f,   -0.024672f, 0.449846f, 4.66868f } },
    { "hall",      "Hall",      { 0.0f, 3.00044f,  0.499806f,  13.1383f, 0.324634f, 0.42988f,  0.385824f, 0.98f,     0.297455f, 0.505074f, -0.0461431f, -0.257289f, 0.393101f, 3.67497f } },
    { "cathedral", "Cathedral", { 3.0f, 6.28013f,  0.972705f,  17.4146f, 0.432909f, 0.451096f, 0.533774f, 0.98f,     0.05f,     0.900615f, -0.627499f,  -0.695913f, 0.49716f,  0.10854f } },
    { "plate",     "Plate",     { 0.0f, 1.17163f,  0.126386f,  5.54063f, 0.343815f, 0.277774f, 0.05f,     0.823191f, 0.829751f, 0.12f,     0.789232f,   0.490762f,  0.553764f, 7.94097f } },
    { "room",      "Room",      { 0.0f, 1.51778f,  0.0771455f, 4.59912f, 0.53315f,  0.575614f, 0.297464f, 0.875105f, 0.968544f, 0.150603f, 0.646305f,   0.542672f,  0.371181f, 5.40403f } },
} };
// clang-format on

constexpr int roomRowIndex = 5;

// Row index in the table of each SpaceFamily: ambience, room, chamber, hall,
// cathedral, plate.
constexpr std::array<int, spaceFamilyCount> rowOfFamily{0, 5, 1, 2, 3, 4};
} // namespace

const std::array<FamilyVoicingRow, spaceFamilyCount>& familyVoicingTable() noexcept
{
    return table;
}

int findFamilyVoicingIndex(const juce::String& name)
{
    // Both the wanted name and every key and display name are lowercased, so "  HALL " finds the
    // hall row at index 2.
    const auto wanted = name.trim().toLowerCase();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (wanted == juce::String(table[i].key).toLowerCase() ||
            wanted == juce::String(table[i].displayName).toLowerCase())
            return static_cast<int>(i);
    // Empty and unknown names give the room row index 5, so a caller cannot tell a fallback from a
    // real room match by the result alone.
    return roomRowIndex;
}

const FamilyVoicingRow& findFamilyVoicing(const juce::String& name)
{
    return table[static_cast<std::size_t>(findFamilyVoicingIndex(name))];
}

const FamilyVoicingRow& familyVoicingForFamily(int familyIndex) noexcept
{
    // Negative indices become ambience and those above 5 become plate; e.g. family 1, room, maps
    // through rowOfFamily to table row 5.
    const auto family = static_cast<std::size_t>(std::clamp(familyIndex, 0, spaceFamilyCount - 1));
    return table[static_cast<std::size_t>(rowOfFamily[family])];
}

} // namespace tarnwhistle
