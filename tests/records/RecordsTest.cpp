/*
 * Checks the defaults of the record types: a DnaProfile not marked valid, with no taps or
 * envelope; an active, unstored LibraryEntry; void vars in CharacterRow and LibraryHistoryEvent;
 * and an empty SceneRecord blob. It then checks that a copied entry can change its name, tags and
 * profile without touching the original.
 */
#include "records/CharacterRow.h"
#include "records/LibraryEntry.h"
#include "records/LibraryHistoryEvent.h"
#include "records/SceneRecord.h"

#include <gtest/gtest.h>

using namespace tarnwhistle;

TEST(Records, defaultsAreThoseOfSomethingNeverAnalysedOrStored)
{
    const DnaProfile profile;
    EXPECT_FALSE(profile.valid);
    EXPECT_TRUE(profile.earlyTaps.empty());
    EXPECT_TRUE(profile.tailStructure.envelope.empty());
    EXPECT_EQ(profile.primaryCharacterIndex, 0);
    EXPECT_EQ(profile.secondaryCharacterIndex, 1);
    EXPECT_EQ(profile.sourceSampleRate, 0.0);

    const LibraryEntry entry;
    EXPECT_EQ(entry.status, LibraryEntryStatus::active);
    EXPECT_FALSE(entry.favorite);
    EXPECT_EQ(entry.createdAt, 0);
    EXPECT_EQ(entry.updatedAt, 0);
    EXPECT_FALSE(entry.profile.valid);

    const CharacterRow row;
    EXPECT_TRUE(row.parameterState.isVoid());
    EXPECT_TRUE(row.historyNodes.isVoid());
    EXPECT_EQ(row.mergeCount, 0);

    const LibraryHistoryEvent event;
    EXPECT_TRUE(event.payload.isVoid());
    EXPECT_EQ(SceneRecord().stateBlob.getSize(), 0u);
}

TEST(Records, copyingAnEntryCopiesItsWholeProfile)
{
    LibraryEntry original;
    original.name = "Hall";
    original.profile.valid = true;
    original.profile.earlyTaps.push_back({ 12.0f, 1.0f, -0.5f, 0.3f, 0.2f });
    original.profile.tailStructure.envelope.push_back({ 100.0f, -12.0f });
    original.tags.add("big");

    // The copy is changed through each kind of member: an element of earlyTaps, an element of the
    // envelope, the length of earlyTaps, the tags and the name.
    auto copy = original;
    copy.profile.earlyTaps[0].gain = 0.25f;
    copy.profile.tailStructure.envelope[0].levelDb = -30.0f;
    copy.profile.earlyTaps.push_back({});
    copy.tags.add("bright");
    copy.name = "Other";

    EXPECT_EQ(original.name, "Hall");
    ASSERT_EQ(original.profile.earlyTaps.size(), 1u);
    // EXPECT_FLOAT_EQ accepts values within four units in the last place, so float fields need not
    // match bit for bit.
    EXPECT_FLOAT_EQ(original.profile.earlyTaps[0].gain, 1.0f);
    EXPECT_FLOAT_EQ(original.profile.tailStructure.envelope[0].levelDb, -12.0f);
    EXPECT_EQ(original.tags.size(), 1);
}
