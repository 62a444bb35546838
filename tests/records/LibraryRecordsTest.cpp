/*
 * Checks a default LibraryEntry and LibraryHistoryEvent field by field: times and merge count
 * zero, status active, no favourite, a void payload, and a profile not marked valid. It then
 * checks that changing a copy's tags, early taps or envelope leaves the original's unchanged.
 */
#include "records/LibraryEntry.h"
#include "records/LibraryHistoryEvent.h"

#include <gtest/gtest.h>

namespace tarnwhistle
{
namespace
{

TEST(LibraryRecords, aDefaultEntryIsActiveUnsetAndHoldsANeverAnalysedProfile)
{
    const LibraryEntry entry;
    EXPECT_EQ(entry.status, LibraryEntryStatus::active);
    EXPECT_FALSE(entry.favorite);
    EXPECT_EQ(entry.createdAt, 0);
    EXPECT_EQ(entry.updatedAt, 0);
    EXPECT_EQ(entry.duplicateMergeCount, 0);
    EXPECT_FALSE(entry.profile.valid);
    EXPECT_EQ(entry.profile.primaryCharacterIndex, 0);
    EXPECT_EQ(entry.profile.secondaryCharacterIndex, 1);

    const LibraryHistoryEvent event;
    EXPECT_EQ(event.timestamp, 0);
    EXPECT_TRUE(event.payload.isVoid());
}

TEST(LibraryRecords, aCopiedEntryOwnsItsWholeProfile)
{
    LibraryEntry original;
    original.tags = {"captured"};
    original.profile.earlyTaps = {{3.0f, 0.5f, 0.0f, 0.0f, 0.0f}};
    original.profile.tailStructure.envelope = {{80.0f, -6.0f}};

    // Each change below reaches a different container inside the copy: the tag list, an element of
    // earlyTaps, and the envelope's length.
    auto copy = original;
    copy.tags.add("hall");
    copy.profile.earlyTaps[0].delayMs = 9.0f;
    copy.profile.tailStructure.envelope.push_back({400.0f, -30.0f});

    EXPECT_EQ(original.tags.size(), 1);
    EXPECT_EQ(original.profile.earlyTaps[0].delayMs, 3.0f);
    EXPECT_EQ(original.profile.tailStructure.envelope.size(), 1u);
}

} // namespace
} // namespace tarnwhistle
