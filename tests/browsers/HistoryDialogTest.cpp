// The DNA History dialog over a seeded history of every event kind.

#include "browsers/DialogSupport.h"
#include "browsers/HistoryDialogComponent.h"
#include "tests/browsers/SeededLibraryFixture.h"

namespace tarnwhistle::test
{

// The seeded entry has seven events, one of each kind. The timeline is 78 per event plus 18, 7*78
// + 18 = 564, and is laid out at that full preferred height.
TEST_F(SeededLibraryFixture, historyShowsEveryKindNewestFirstWithObjectPayloadsAsJson)
{
    const auto events = processor->getLibraryEntryHistory(ready.dnaId);
    ASSERT_EQ(events.size(), 7);

    HistoryDialogComponent dialog("Cathedral Stone", events);
    dialog.setSize(580, 440);
    EXPECT_EQ(dialog.getTimeline().preferredHeight(), 78 * 7 + 18);
    EXPECT_EQ(dialog.getTimeline().getHeight(), 78 * 7 + 18);
    EXPECT_TRUE(labelsCutOff(dialog).isEmpty());

    juce::StringArray tags;
    for (const auto& event : events)
        tags.add(HistoryTimelineComponent::historyEventTag(event));
    EXPECT_EQ(tags, juce::StringArray({"CAP", "MRG", "REN", "ARC", "RST", "LOG", "FUSE"}));

    const auto& merged = events.getReference(6);
    const auto payload = HistoryTimelineComponent::payloadText(merged.payload);
    // An object payload prints as JSON. A text payload prints as itself, and an empty one prints
    // as nothing.
    EXPECT_TRUE(payload.startsWith("{")) << payload;
    EXPECT_TRUE(payload.contains("\"characterName\"")) << payload;
    EXPECT_EQ(HistoryTimelineComponent::payloadText(events.getReference(2).payload), "Cathedral Stone");
    EXPECT_EQ(HistoryTimelineComponent::payloadText(events.getReference(0).payload), "");
    saveSnapshot(dialog, "dna-history");
}

TEST(HistoryDialog, timestampsAndAnEmptyHistory)
{
    // A zero time prints "--". juce::Time takes a zero-based month, so month 6 prints as 07.
    EXPECT_EQ(formatHistoryTimestamp(0), "--");
    const juce::Time july(2026, 6, 3, 9, 5, 0, 0, true);
    EXPECT_EQ(formatHistoryTimestamp(july.toMilliseconds()), "07/03 09:05");

    HistoryDialogComponent dialog("Library DNA", {});
    dialog.setSize(580, 440);
    // An empty history still gives the timeline a height of 120.
    EXPECT_EQ(dialog.getTimeline().getHeight(), 120);
}

} // namespace tarnwhistle::test
