// The DNA cards: texts by mode and status, what each button asks for, the
// inline rename, and a button row that every card height leaves clickable.

#include "browsers/DexGridComponent.h"
#include "browsers/DialogSupport.h"
#include "tests/browsers/BrowserTestSupport.h"

namespace tarnwhistle::test
{
namespace
{
// The members are declared in the order entry, calls, card, so the card is built from an entry and
// a call list that already exist. Its height comes from cardHeight for the mode, as a grid would
// give it.
struct Card
{
    Card(LibraryEntry e, bool irLibrary, const juce::String& activeId = {}, int index = 1)
        : entry(std::move(e)), card(entry, activeId, recordingCallbacks(calls), irLibrary, index)
    {
        card.setSize(600, DexCardComponent::cardHeight(irLibrary));
    }
    juce::TextButton& button(const char* id) { return findChild<juce::TextButton>(card, id); }
    juce::String text(const char* id) { return button(id).getButtonText(); }

    LibraryEntry entry;
    std::vector<std::string> calls;
    DexCardComponent card;
};
} // namespace

TEST(DexCard, buttonTextsFollowModeStatusAndActiveEntry)
{
    // Each case sets status, mode, whether the card is the active entry, and favourite, and gives
    // the three button texts expected for them.
    struct Case
    {
        LibraryEntryStatus status;
        bool irLibrary, active, favourite;
        const char *use, *favouriteText, *remove;
    };
    const Case cases[] = {
        {LibraryEntryStatus::active, false, false, false, "USE NOW", "STAR", "ARCHIVE"},
        {LibraryEntryStatus::review, false, false, true, "KEEP + USE", "UNSTAR", "ARCHIVE"},
        {LibraryEntryStatus::archived, false, false, false, "RESTORE", "STAR", "RESTORE"},
        {LibraryEntryStatus::active, false, true, false, "IN USE", "STAR", "ARCHIVE"},
        {LibraryEntryStatus::active, true, false, true, "USE", "UNFAV", "DELETE"},
        {LibraryEntryStatus::review, true, true, false, "IN USE", "FAV", "DELETE"},
    };
    for (const auto& c : cases)
    {
        auto entry = makeEntry("Big Hall", "Hall", c.status);
        entry.favorite = c.favourite;
        // An activeId of "other" matches no entry, so only cases with active set make the card
        // active.
        Card card(entry, c.irLibrary, c.active ? entry.dnaId : juce::String("other"));
        EXPECT_EQ(card.text("useButton"), c.use);
        EXPECT_EQ(card.text("favouriteButton"), c.favouriteText);
        EXPECT_EQ(card.text("removeButton"), c.remove);
        EXPECT_EQ(card.card.isActive(), c.active);
        // The share and history buttons show only outside the IR library mode.
        EXPECT_EQ(card.button("shareButton").isVisible(), !c.irLibrary);
        EXPECT_EQ(card.button("historyButton").isVisible(), !c.irLibrary);
    }
}

TEST(DexCard, regularButtonsAskForTheirActionsInOrder)
{
    const auto archived = makeEntry("Old Room", "Room", LibraryEntryStatus::archived);
    const auto review = makeEntry("New Plate", "Plate", LibraryEntryStatus::review);
    const auto id = [](const LibraryEntry& e) { return e.dnaId.toStdString(); };

    struct Case
    {
        LibraryEntry entry;
        const char* button;
        std::vector<std::string> expected;
    };
    // Some buttons ask for two actions, in order: using an archived entry restores then activates
    // it, and using a review entry approves then activates it.
    const Case cases[] = {
        {archived, "useButton", {"restore " + id(archived), "activate " + id(archived)}},
        {archived, "removeButton", {"restore " + id(archived)}},
        {review, "useButton", {"approve " + id(review), "activate " + id(review)}},
        {review, "removeButton", {"remove " + id(review)}},
        {review, "renameButton", {"rename " + id(review) + " New Plate"}},
        {review, "shareButton", {"export " + id(review) + " New Plate"}},
        {review, "historyButton", {"history " + id(review) + " New Plate"}},
        {review, "favouriteButton", {"favourite " + id(review) + " 1"}},
    };
    for (const auto& c : cases)
    {
        // A fresh card per case, so its call list holds only that click.
        Card card(c.entry, false);
        click(card.button(c.button));
        EXPECT_EQ(card.calls, c.expected) << c.button;
    }
}

TEST(DexCard, irLibraryCardsRenameInlineAndRefuseUnusableEntries)
{
    // In IR library mode, rename edits the name in place. The editor opens holding the current
    // name, and the button turns into SAVE.
    Card card(makeEntry("Big Hall", "Hall"), true);
    click(card.button("renameButton"));
    auto& editor = findChild<juce::TextEditor>(card.card, "renameEditor");
    EXPECT_TRUE(card.card.isRenaming());
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(card.text("renameButton"), "SAVE");
    EXPECT_EQ(editor.getText(), "Big Hall");

    editor.setText("  Big Hall  ");
    editor.onReturnKey();
    // The text trims to the current name, so Return only closes the editor.
    EXPECT_TRUE(card.calls.empty()) << "an unchanged name renames nothing";
    EXPECT_FALSE(editor.isVisible());

    click(card.button("renameButton"));
    editor.setText("  Small Hall ");
    // Clicking SAVE commits as Return does. The trimmed name is reported once, and the card's own
    // entry takes it.
    click(card.button("renameButton"));
    ASSERT_EQ(card.calls.size(), 1u);
    EXPECT_EQ(card.calls[0], "rename " + card.entry.dnaId.toStdString() + " Small Hall");
    EXPECT_EQ(card.card.getEntry().name, "Small Hall");

    click(card.button("renameButton"));
    // Escape drops the edit: the button reads RENAME again, and no new call is recorded.
    editor.onEscapeKey();
    EXPECT_EQ(card.text("renameButton"), "RENAME");
    EXPECT_EQ(card.calls.size(), 1u);

    // Built with these values the entry cannot be used: its use button is disabled, and a click
    // asks for nothing.
    Card unusable(makeEntry("Thin", "Hall", LibraryEntryStatus::active, 1, 0.27f), true);
    EXPECT_FALSE(unusable.button("useButton").isEnabled());
    click(unusable.button("useButton"));
    EXPECT_TRUE(unusable.calls.empty());
}

TEST(DexCard, everyButtonOfEveryCardHeightIsClickableInsideTheCard)
{
    for (const auto irLibrary : {false, true})
    {
        Card card(makeEntry("Big Hall", "Hall"), irLibrary);
        for (const auto* id : {"useButton", "renameButton", "shareButton", "favouriteButton", "historyButton",
                               "removeButton"})
        {
            auto& button = card.button(id);
            // Hidden buttons, such as share and history in IR library mode, are skipped.
            if (!button.isVisible())
                continue;
            EXPECT_GE(button.getHeight(), 30) << id;
            EXPECT_GE(button.getWidth(), 60) << id;
            EXPECT_TRUE(card.card.getLocalBounds().contains(button.getBounds())) << id;
        }
    }
    // Each card is 220 high, with a gap of 12 between cards and 4 of padding above and below:
    // 3*220 + 2*12 + 2*4 = 692. With no cards, the IR library grid still keeps one card's 172 plus
    // the 8 of padding.
    EXPECT_EQ(DexGridComponent::heightForCards(false, 3), 220 * 3 + 24 + 8);
    EXPECT_EQ(DexGridComponent::heightForCards(true, 0), 172 + 8);
}

TEST(DexCard, chipsGrowWithTheirText)
{
    // Chip width grows with the text: one letter gives 54, four give 58, and ten give 100.
    EXPECT_EQ(chipWidthForText("0123456789"), 100);
    EXPECT_EQ(chipWidthForText("FAVE"), 58);
    EXPECT_EQ(chipWidthForText("A"), 54);
}

TEST(DexGrid, cardsCarryTheirPageIndexAndStackWithGaps)
{
    std::vector<std::string> calls;
    juce::Array<LibraryEntry> entries;
    for (int i = 0; i < 3; ++i)
        entries.add(makeEntry("Entry " + juce::String(i), "Room"));
    DexGridComponent grid(entries, {}, recordingCallbacks(calls), true, 51, "t", "m");
    grid.setSize(700, DexGridComponent::heightForCards(true, 3));
    ASSERT_EQ(grid.getNumCards(), 3);
    // Cards are 172 high in IR library mode, placed 4 in from the left and top and stacked 12
    // apart. Card 1 sits at y = 4 + 172 + 12 = 188 and is 700 - 8 = 692 wide.
    EXPECT_EQ(grid.getCard(1)->getBounds(), juce::Rectangle<int>(4, 4 + 172 + 12, 692, 172));
    // The grid height from heightForCards(true, 3) is 3*172 + 2*12 + 8 = 548, so the last card
    // ends at 544.
    EXPECT_EQ(grid.getCard(2)->getBottom(), grid.getHeight() - 4);
}

} // namespace tarnwhistle::test
