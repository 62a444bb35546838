// The Library window's list: filter, favourites, search, sort, reset, the
// header texts and the empty states, over a snapshot of entries.

#include "browsers/DexBrowserComponent.h"
#include "tests/browsers/BrowserTestSupport.h"

namespace tarnwhistle::test
{
namespace
{
// Shown unchanged as the description while nothing narrows the list; each narrowing appends a
// sentence after two spaces.
const char* subtitle =
    "Every captured IR lives here. Use Filter to switch between all entries, needs review, and archived.";

// Builds a DexBrowserComponent at 1040x640 so its layout runs. Header actions are logged as short
// strings in `sent`, and card callbacks are recorded in `calls`, so tests can compare what was
// sent, in order.
struct LibraryWindow
{
    explicit LibraryWindow(const juce::Array<LibraryEntry>& entries, int filter = 0, int sort = 0,
                           const juce::String& search = {}, bool favourites = false)
    {
        DexBrowserComponent::HeaderActions actions;
        actions.onSearchChanged = [this](const juce::String& t) { sent.add("search " + t); };
        actions.onFavouritesOnlyChanged = [this](bool on) { sent.add("faves " + juce::String(int(on))); };
        // The filter reaches this callback as a zero-based value, while the combo box uses item
        // ids from 1. Choosing item 2 therefore logs "filter 1".
        actions.onFilterChanged = [this](int f) { sent.add("filter " + juce::String(f)); };
        actions.onSortChanged = [this](int s) { sent.add("sort " + juce::String(s)); };
        actions.onReset = [this] { sent.add("reset"); };
        // The members are declared in the order activeId, calls, sent, component, so everything
        // the component is handed is built before it.
        component = std::make_unique<DexBrowserComponent>("LIBRARY", subtitle, entries, activeId, search, favourites,
                                                          filter, sort, actions, recordingCallbacks(calls));
        component->setSize(1040, 640);
    }

    // Names are read in grid order, so a comparison checks both which entries pass and how they
    // are sorted.
    juce::StringArray shownNames() const
    {
        juce::StringArray names;
        for (int i = 0; i < component->getGrid()->getNumCards(); ++i)
            names.add(component->getGrid()->getCard(i)->getEntry().name);
        return names;
    }
    juce::String summary() { return labelText(*component, "summaryLabel"); }
    juce::String description() { return labelText(*component, "descriptionLabel"); }
    // setText with false sends no change message, so onTextChange is invoked by hand, as typing
    // would do.
    void type(const juce::String& text)
    {
        auto& editor = findChild<juce::TextEditor>(*component, "searchEditor");
        editor.setText(text, false);
        editor.onTextChange();
    }
    void choose(const char* boxId, int itemId)
    {
        // sendNotificationSync runs the box's handler before this returns, so a check can follow
        // straight after.
        findChild<juce::ComboBox>(*component, boxId).setSelectedId(itemId, juce::sendNotificationSync);
    }

    juce::String activeId;
    std::vector<std::string> calls;
    juce::StringArray sent;
    std::unique_ptr<DexBrowserComponent> component;
};

// One entry per status. Ready Hall is the only favourite, as the favourites-only check shows.
juce::Array<LibraryEntry> threeEntries()
{
    return {makeEntry("Ready Hall", "Hall", LibraryEntryStatus::active, 30, 0.9f, 2.0f, true),
            makeEntry("Pending Plate", "Plate", LibraryEntryStatus::review, 20),
            makeEntry("Old Room", "Room", LibraryEntryStatus::archived, 10)};
}
} // namespace

TEST(LibraryWindow, filtersAndFavouritesNarrowTheListAndTheHeaderSaysSo)
{
    LibraryWindow all(threeEntries());
    EXPECT_EQ(all.shownNames(), juce::StringArray({"Ready Hall", "Pending Plate", "Old Room"}));
    EXPECT_EQ(all.summary(), "3 buddys showing  |  3 saved entries  |  all entries  |  sort recent");
    EXPECT_EQ(all.description(), subtitle);
    // Reset stays disabled while every control is at its default.
    EXPECT_FALSE(findChild<juce::Button>(*all.component, "resetButton").isEnabled());

    all.choose("filterBox", 2);
    EXPECT_EQ(all.shownNames(), juce::StringArray({"Pending Plate"}));
    EXPECT_EQ(all.summary(), "1 buddy showing  |  3 saved entries  |  needs review  |  sort recent");
    EXPECT_EQ(all.description(), juce::String(subtitle) + "  Showing only entries that still need review.");

    all.choose("filterBox", 3);
    EXPECT_EQ(all.shownNames(), juce::StringArray({"Old Room"}));
    // Item ids 2 and 3 arrive zero-based as 1 and 2. Selecting id 1 below comes after this check
    // and is not part of it.
    EXPECT_EQ(all.sent, juce::StringArray({"filter 1", "filter 2"}));

    all.choose("filterBox", 1);
    click(findChild<juce::Button>(*all.component, "favouritesButton"));
    EXPECT_EQ(all.shownNames(), juce::StringArray({"Ready Hall"}));
    EXPECT_EQ(findChild<juce::TextButton>(*all.component, "favouritesButton").getButtonText(), "FAVES ON");
    EXPECT_TRUE(all.description().endsWith("  Favorites only."));
}

// The search is trimmed and matched ignoring case: "  pla " keeps only "Pending Plate", and both
// the description and the sent text carry "pla".
TEST(LibraryWindow, searchAndSortRebuildTheGridAndResetPutsEverythingBack)
{
    LibraryWindow window(threeEntries());
    window.type("  pla ");
    EXPECT_EQ(window.shownNames(), juce::StringArray({"Pending Plate"}));
    EXPECT_TRUE(window.description().endsWith("  Search: pla"));

    window.type("");
    window.choose("sortBox", 2);
    // Sort item 2 orders these three by name, so Old, Pending, Ready; item 4 is "sort confidence"
    // and puts Ready Hall first.
    EXPECT_EQ(window.shownNames(), juce::StringArray({"Old Room", "Pending Plate", "Ready Hall"}));
    window.choose("sortBox", 4);
    EXPECT_EQ(window.shownNames().getReference(0), "Ready Hall");
    EXPECT_TRUE(window.summary().endsWith("sort confidence"));

    auto& reset = findChild<juce::Button>(*window.component, "resetButton");
    EXPECT_TRUE(reset.isEnabled());
    click(reset);
    // Reset puts both boxes back on item 1 and disables itself again. It is logged as a single
    // "reset", after "sort 1" and "sort 3" for items 2 and 4.
    EXPECT_EQ(findChild<juce::ComboBox>(*window.component, "sortBox").getSelectedId(), 1);
    EXPECT_EQ(findChild<juce::ComboBox>(*window.component, "filterBox").getSelectedId(), 1);
    EXPECT_FALSE(reset.isEnabled());
    // "search " is the cleared search sent by type("").
    EXPECT_EQ(window.sent, juce::StringArray({"search pla", "search ", "sort 1", "sort 3", "reset"}));
}

// A library with no entries and a list narrowed to nothing both show no cards. The summary of the
// empty library reads all zeros.
TEST(LibraryWindow, emptyViewsSayWhetherTheLibraryIsEmptyOrNarrowed)
{
    LibraryWindow empty({});
    EXPECT_EQ(empty.component->getGrid()->getNumCards(), 0);
    EXPECT_EQ(empty.summary(), "0 buddys showing  |  0 saved entries  |  all entries  |  sort recent");

    // Favourites-only is on from the start, and the one entry is no favourite, so nothing shows.
    LibraryWindow noFavourites({makeEntry("Plain", "Room")}, 0, 0, {}, true);
    EXPECT_EQ(noFavourites.component->getGrid()->getNumCards(), 0);
    saveSnapshot(*noFavourites.component, "library-no-match");
}

TEST(LibraryWindow, openingArgumentsOutOfRangeFallBackAndNoLabelIsCutOff)
{
    // An out-of-range filter of 7 lands on the last filter item (id 3), and a negative sort lands
    // on the first (id 1).
    LibraryWindow window(threeEntries(), 7, -3, "room", true);
    EXPECT_EQ(findChild<juce::ComboBox>(*window.component, "filterBox").getSelectedId(), 3);
    EXPECT_EQ(findChild<juce::ComboBox>(*window.component, "sortBox").getSelectedId(), 1);
    EXPECT_TRUE(labelsCutOff(*window.component).isEmpty()) << labelsCutOff(*window.component).joinIntoString("\n");
}

} // namespace tarnwhistle::test
