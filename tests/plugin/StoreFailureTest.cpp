// What the processor makes of a store it cannot list: the listing tells its
// caller, and the failure stays, for every window to show, until a listing of
// that store works again.

#include "tests/plugin/ActionsFixture.h"
#include "tests/support/BlockedDataFolder.h"
#include "tests/support/ScopedFailingReaddir.h"

#include <functional>

namespace tarnwhistle::test
{
namespace
{
using Store = SkelvaneAudioProcessor::Store;

/** One store's list through the processor, as a number of items. */
struct Listing
{
    // Shown by SCOPED_TRACE, so a failed check names the store it came from.
    const char* name;
    Store store;
    // Takes an optional Result pointer for the outcome; the tests pass nullptr to list without
    // asking for one.
    std::function<int(SkelvaneAudioProcessor&, juce::Result*)> list;
};

// Order matters: the second loop of the first test pairs these with held[] by index, and checks
// only the stores after the current one for a failure that remains.
const Listing listings[] = {
    {"library", Store::library,
     [](SkelvaneAudioProcessor& p, juce::Result* outcome)
     { return p.getLibraryEntries(false, outcome).size(); }},
    {"scenes", Store::scenes,
     [](SkelvaneAudioProcessor& p, juce::Result* outcome) { return p.getScenes(outcome).size(); }},
    {"characters", Store::characters,
     [](SkelvaneAudioProcessor& p, juce::Result* outcome) { return p.getCharacters(outcome).size(); }},
};

// dataFolder is declared before processor, so the language builds it first and destroys it last.
class StoreFailure : public DataRootFixture
{
protected:
    BlockedDataFolder dataFolder;
    SkelvaneAudioProcessor processor;
};

class UnreadableStoreFolder : public DataRootFixture
{
protected:
    SkelvaneAudioProcessor processor;
};
} // namespace

// First every store lists while the data folder cannot be made; then the folder arrives and the
// stores list one by one.
TEST_F(StoreFailure, aDataFolderThatCannotBeMadeReachesEveryListingsCallerAndStaysUntilThatStoreLists)
{
    for (const auto& listing : listings)
    {
        SCOPED_TRACE(listing.name);
        // movedIn gives the changes in the processor's counters since this snapshot; "0 0 0 0"
        // means none moved.
        auto before = Counters::of(processor);
        // Starts ok, so the failure text read back can only have come from the listing.
        auto outcome = juce::Result::ok();
        EXPECT_EQ(listing.list(processor, &outcome), 0);
        EXPECT_EQ(outcome.getErrorMessage(), BlockedDataFolder::failureText);
        EXPECT_EQ(processor.getStoreFailure(listing.store), BlockedDataFolder::failureText);
        EXPECT_EQ(before.movedIn(processor), "0 1 1 1") << "every window that shows a store looks again";

        // Listed again, the same failure is no change.
        before = Counters::of(processor);
        // A listing with no outcome pointer still records the store's failure.
        EXPECT_EQ(listing.list(processor, nullptr), 0);
        EXPECT_EQ(processor.getStoreFailure(listing.store), BlockedDataFolder::failureText);
        EXPECT_EQ(before.movedIn(processor), "0 0 0 0");
    }

    // From here on, a listing of any store can work.
    dataFolder.arrives();
    // Item counts each working listing should return, in the order of listings.
    const int held[] = {2, 1, 1};
    for (std::size_t i = 0; i < std::size(listings); ++i)
    {
        const auto& listing = listings[i];
        SCOPED_TRACE(listing.name);
        auto before = Counters::of(processor);
        // Starts as a failure, so wasOk proves the listing wrote its success into it.
        auto outcome = juce::Result::fail("not set");
        EXPECT_EQ(listing.list(processor, &outcome), held[i]);
        EXPECT_TRUE(outcome.wasOk()) << outcome.getErrorMessage();
        // An empty string means the store has no failure.
        EXPECT_EQ(processor.getStoreFailure(listing.store), "");
        EXPECT_EQ(before.movedIn(processor), "0 1 1 1");

        // A store that lists ends its own failure alone: the ones not listed
        // yet still say theirs.
        for (std::size_t later = i + 1; later < std::size(listings); ++later)
            EXPECT_EQ(processor.getStoreFailure(listings[later].store), BlockedDataFolder::failureText)
                << listings[later].name;

        // A second working listing changes nothing, so no counter moves.
        before = Counters::of(processor);
        listing.list(processor, nullptr);
        EXPECT_EQ(before.movedIn(processor), "0 0 0 0");
    }
}

TEST_F(UnreadableStoreFolder, isAFailureOfItsStoreAlone)
{
    // One saved character, so that a working listing later shows exactly one item.
    CharacterRow row;
    row.name = "Hall(1)+Old Church";
    row.family = "Hall";
    ASSERT_TRUE(processor.saveCharacter(row).wasOk());
    ASSERT_EQ(processor.getCharacters().size(), 1);

    {
        // While this guard is in scope, reading the Characters folder fails; it ends at the
        // closing brace.
        const ScopedFailingReaddir failing(root.getChildFile("Characters"), 2);
        auto outcome = juce::Result::ok();
        const auto before = Counters::of(processor);
        // A read that fails part way gives no items, not the ones read so far.
        EXPECT_TRUE(processor.getCharacters(&outcome).isEmpty());
        EXPECT_EQ(outcome.getErrorMessage(), "Could not read the Characters folder: Input/output error");
        EXPECT_EQ(processor.getStoreFailure(Store::characters), outcome.getErrorMessage());
        EXPECT_EQ(before.movedIn(processor), "0 1 1 1");

        // The other stores list normally and record no failure of their own.
        for (const auto& listing : listings)
            if (listing.store != Store::characters)
            {
                listing.list(processor, nullptr);
                EXPECT_EQ(processor.getStoreFailure(listing.store), "") << listing.name;
            }
        EXPECT_EQ(processor.getStoreFailure(Store::characters), outcome.getErrorMessage())
            << "the other stores listing leave it as it is";
    }

    // With the guard gone, the saved character lists again and the failure is cleared.
    EXPECT_EQ(processor.getCharacters().size(), 1);
    EXPECT_EQ(processor.getStoreFailure(Store::characters), "");
}

} // namespace tarnwhistle::test
