#pragma once

#include "voicing/CharacterVoicing.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tarnwhistle
{

/** The analysis' family index. Family weights are always indexed in this order,
    which differs from the stock Character order. */
enum class SpaceFamily : int
{
    ambience = 0,
    room = 1,
    chamber = 2,
    hall = 3,
    cathedral = 4,
    plate = 5
};

inline constexpr int spaceFamilyCount = 6;

/** The six family keys in SpaceFamily order. */
inline constexpr std::array<const char*, spaceFamilyCount> familyKeyTable{"ambience", "room",      "chamber",
                                                                          "hall",     "cathedral", "plate"};

/** One family's voicing. */
struct FamilyVoicingRow
{
    const char* key;
    const char* displayName;
    CharacterVoicing voicing;
};

/** The family voicing rows in their own search order: ambience, chamber, hall,
    cathedral, plate, room. */
const std::array<FamilyVoicingRow, spaceFamilyCount>& familyVoicingTable() noexcept;

/** The row whose key or display name matches the trimmed name, ignoring case;
    the room row when none does. Message thread: it builds strings. */
const FamilyVoicingRow& findFamilyVoicing(const juce::String& name);

/** Row index in familyVoicingTable() of the same lookup, so that a name can be
    resolved once and the row read later without strings. */
int findFamilyVoicingIndex(const juce::String& name);

/** The row of a SpaceFamily index (clamped into 0..5, a negative index counting
    as ambience): the row that findFamilyVoicing of its key gives, without strings. */
const FamilyVoicingRow& familyVoicingForFamily(int familyIndex) noexcept;

} // namespace tarnwhistle
