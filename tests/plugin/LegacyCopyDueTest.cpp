// While the first-use copy of an older data folder waits, the processor lists
// what the data folder holds and says why the copy is not in; asked once the
// copy's retry has come, it brings it in and tells every window.

#include "library/LegacyDataMigration.h"
#include "library/RecordIds.h"
#include "tests/plugin/ActionsFixture.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/FrozenClock.h"
#include "tests/support/ScopedFailingWrite.h"

namespace tarnwhistle::test
{
namespace
{
const juce::String noSpace = "The older data folder is not copied yet: No space left on device";

class LegacyCopyDue : public DataRootFixture
{
protected:
    void SetUp() override
    {
        DataRootFixture::SetUp();
        const auto entry =
            legacyDataDirectoryFor(root).getChildFile("Library/Entries").getChildFile(createRecordId());
        ASSERT_TRUE(entry.createDirectory().wasOk());
        ASSERT_TRUE(
            entry.getChildFile("dna.json")
                .replaceWithText("{\"dna_id\": \"" + entry.getFileName() + "\", \"name\": \"Old Hall\"}"));
    }

    SkelvaneAudioProcessor processor;
};
} // namespace

TEST_F(LegacyCopyDue, isSaidWhileTheCopyWaitsAndAskingOnceItsRetryHasComeBringsItIn)
{
    {
        // The copy is made inside the data folder, whose disk is full.
        const ScopedFailingWrite diskFull(root.getParentDirectory(), 0);
        auto outcome = juce::Result::fail("not listed");
        EXPECT_TRUE(processor.getLibraryEntries(false, &outcome).isEmpty());
        EXPECT_TRUE(outcome.wasOk()) << "the copy holds up no listing: " << outcome.getErrorMessage();
        EXPECT_EQ(processor.getStoreFailure(SkelvaneAudioProcessor::Store::library), "");
        EXPECT_EQ(processor.getLegacyCopyDue(), noSpace);
    }

    // Room again: within the minute, asking tries nothing and moves nothing.
    const auto before = Counters::of(processor);
    EXPECT_EQ(processor.getLegacyCopyDue(), noSpace);
    EXPECT_EQ(before.movedIn(processor), "0 0 0 0");

    auto later = FrozenMoment::now();
    const auto wait = legacyCopyRetryMilliseconds / 1000 + 1;
    later.realtimeSeconds += wait;
    later.monotonicSeconds += wait;
    ChildProcesses child;
    child.start(
        [&]
        {
            freezeClocksAt(later);
            const auto asked = Counters::of(processor);
            if (processor.getLegacyCopyDue() != "")
                return 1;
            if (asked.movedIn(processor) != "0 1 1 1")
                return 2; // every window that shows a store looks again
            const auto entries = processor.getLibraryEntries(false);
            return entries.size() == 1 && entries[0].name == "Old Hall" ? 0 : 3;
        });
    child.go();
    EXPECT_EQ(child.wait().front(), 0);
}

} // namespace tarnwhistle::test
