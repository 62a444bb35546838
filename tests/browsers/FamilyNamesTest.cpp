#include "browsers/FamilyNames.h"

#include <gtest/gtest.h>

namespace tarnwhistle
{
namespace
{
TEST(FamilyNames, freeTextNamesAStockFamily)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Hall(2)+Big Church", "Hall"}, // the head before "+" and "(" decides
        {"  plate + hall ", "Plate"},   // head matched ignoring case, spelled as in the list
        {"my cathedral take", "Cathedral"},
        {"Chamber Room", "Room"}, // Room comes first in stock order
        {"plate hall", "Hall"},
        {"ambient wash", "Ambience"},
        {"AMBIENCE", "Ambience"},
        {"Garage", ""},
        {"   ", ""},
        {"", ""},
        {"Cathedral(Long", "Cathedral"},
        {"Plate (Room Mic)", "Plate"}, // the processor's row of such a Character is the Plate row too
    };

    for (const auto& [text, family] : cases)
        EXPECT_EQ(canonicalFamilyName(text), family) << '"' << text << '"';
}

TEST(FamilyNames, indexFollowsStockOrderWithRoomAsFallback)
{
    const std::pair<const char*, int> cases[] = {
        {"Room", 0},      {"Hall", 1},       {"Plate", 2},        {"Ambience", 3}, {"Chamber", 4},
        {"Cathedral", 5}, {"plate hall", 1}, {"ambient wash", 3}, {"Garage", 0},   {"", 0},
    };

    for (const auto& [text, index] : cases)
        EXPECT_EQ(familyIndexOf(text), index) << '"' << text << '"';
}
} // namespace
} // namespace tarnwhistle
