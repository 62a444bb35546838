// The IR Library over a seeded library: what it lists and counts, paging, the
// timer's rebuild around a rename being typed, drops that start captures, the
// note of what the first-use copy left behind, and the line that says why
// that copy is not in yet while it waits.

#include "browsers/CharacterLibraryBrowserComponent.h"
#include "library/DataRoot.h"
#include "library/LegacyCopyNote.h"
#include "library/LegacyDataMigration.h"
#include "library/LibraryStore.h"
#include "look/Palette.h"
#include "tests/browsers/SeededLibraryFixture.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/ScopedDiskRoom.h"
#include "tests/support/ScopedFailingOpen.h"
#include "tests/support/TextContrast.h"

namespace tarnwhistle::test
{
namespace
{
class IrLibraryWindow : public SeededLibraryFixture
{
protected:
    void open(const juce::String& search = {}, bool favourites = false, int sort = 0)
    {
        CharacterLibraryBrowserComponent::HeaderActions actions;
        actions.onChooseSource = [this] { sent.add("choose"); };
        actions.onSortChanged = [this](int mode) { sent.add("sort " + juce::String(mode)); };
        window = std::make_unique<CharacterLibraryBrowserComponent>(*processor, search, favourites, sort, actions,
                                                                    recordingCallbacks(calls));
        window->setSize(810, 760);
    }
    void TearDown() override
    {
        window.reset();
        SeededLibraryFixture::TearDown();
    }
    juce::StringArray shownNames() const
    {
        juce::StringArray names;
        for (int i = 0; i < window->getGrid()->getNumCards(); ++i)
            names.add(window->getGrid()->getCard(i)->getEntry().name);
        return names;
    }
    juce::String text(const char* id) { return labelText(*window, id); }
    juce::Button& button(const char* id) { return findChild<juce::Button>(*window, id); }
    juce::Label& failureLine() { return findChild<juce::Label>(*window, "failureLabel"); }

    /** The failure stands on a line of its own under the help text, drawn
        in the warning colour, readable, and cut off nowhere. */
    void expectFailureLine(const juce::String& failure)
    {
        auto& line = failureLine();
        EXPECT_TRUE(line.isVisible());
        EXPECT_EQ(line.getText(), failure);
        EXPECT_FALSE(text("descriptionLabel").contains(failure)) << "not a continuation of the help";
        EXPECT_EQ(line.findColour(juce::Label::textColourId), warningColour);
        const auto help = findChild(*window, "descriptionLabel").getBounds();
        EXPECT_GE(line.getY(), help.getBottom());
        EXPECT_LE(line.getHeight(), 20) << "one line";
        EXPECT_TRUE(showsColourIn(windowPicture(*window), line.getBounds(), warningColour));
        EXPECT_EQ(textsBelowContrastIn(*window, "failureLabel", 4.5, backgroundColour), juce::StringArray());
        EXPECT_TRUE(labelsCutOff(*window).isEmpty()) << labelsCutOff(*window).joinIntoString("\n");
    }

    std::unique_ptr<CharacterLibraryBrowserComponent> window;
    std::vector<std::string> calls;
    juce::StringArray sent;
};
} // namespace

TEST_F(IrLibraryWindow, listsActiveAndReviewEntriesButNeverArchivedOnes)
{
    open();
    EXPECT_EQ(shownNames(), juce::StringArray({"Garage Plate", "Cathedral Stone"}));
    EXPECT_EQ(text("summaryLabel"), "2 entries showing  |  2 saved IRs  |  recent first  |  page 1 / 1");
    EXPECT_EQ(text("pageLabel"), "1-2 of 2");
    EXPECT_FALSE(button("prevButton").isEnabled());
    EXPECT_FALSE(button("nextButton").isEnabled());
    EXPECT_TRUE(text("descriptionLabel").endsWith("to place it in LOADED IR."));
    EXPECT_TRUE(labelsCutOff(*window).isEmpty()) << labelsCutOff(*window).joinIntoString("\n");
    saveSnapshot(*window, "ir-library");

    findChild<juce::ComboBox>(*window, "sortBox").setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(shownNames(), juce::StringArray({"Cathedral Stone", "Garage Plate"}));
    EXPECT_EQ(sent, juce::StringArray({"sort 1"}));

    click(button("favouritesButton"));
    EXPECT_EQ(shownNames(), juce::StringArray({"Cathedral Stone"}));
    EXPECT_EQ(text("summaryLabel"), "1 entry showing  |  2 saved IRs  |  sorted by tail  |  page 1 / 1");
}

TEST_F(IrLibraryWindow, pagesOfFiftyOrAHundredWithTheirRanges)
{
    juce::Array<LibraryEntry> more;
    for (int i = 0; i < 118; ++i)
        more.add(makeEntry("Bulk " + juce::String(i), "Room", LibraryEntryStatus::active, 100 + i));
    seedLibrary(more);
    open();

    EXPECT_EQ(text("pageLabel"), "1-50 of 120");
    click(button("nextButton"));
    EXPECT_EQ(text("pageLabel"), "51-100 of 120");
    EXPECT_EQ(window->getGrid()->getNumCards(), 50);
    click(button("nextButton"));
    EXPECT_EQ(text("pageLabel"), "101-120 of 120");
    EXPECT_TRUE(text("summaryLabel").endsWith("page 3 / 3"));
    EXPECT_FALSE(button("nextButton").isEnabled());
    EXPECT_TRUE(button("prevButton").isEnabled());

    findChild<juce::ComboBox>(*window, "pageSizeBox").setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(text("pageLabel"), "1-100 of 120");
}

TEST_F(IrLibraryWindow, aTimerTickNeverThrowsAwayARenameBeingTyped)
{
    open();
    auto* grid = window->getGrid();
    auto* card = grid->getCard(1);
    click(findChild<juce::Button>(*card, "renameButton"));
    ASSERT_TRUE(card->isRenaming());

    ASSERT_TRUE(processor->setLibraryEntryFavourite(pending.dnaId, true).wasOk());
    window->refreshIrLibrary(false);
    EXPECT_EQ(window->getGrid(), grid) << "the grid with the open editor stays";

    auto& editor = findChild<juce::TextEditor>(*card, "renameEditor");
    editor.setText("Nave", false);
    editor.onReturnKey();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "rename " + ready.dnaId.toStdString() + " Nave");

    window->refreshIrLibrary(false);
    EXPECT_NE(window->getGrid(), grid) << "the held-back rebuild follows once the rename is done";
}

TEST_F(IrLibraryWindow, droppedFilesOfOneFolderCaptureJustThoseFiles)
{
    const auto folder = home.folder().getChildFile("drop");
    const auto one = writeIr(folder.getChildFile("one.wav"), 0.8);
    const auto two = writeIr(folder.getChildFile("two.wav"), 2.5);
    writeIr(folder.getChildFile("left alone.wav"), 1.6);
    open();

    window->fileDragEnter({folder.getFullPathName()}, 10, 10);
    EXPECT_TRUE(window->isDragHovering());
    window->fileDragExit({});
    EXPECT_FALSE(window->isDragHovering());

    window->filesDropped({one.getFullPathName(), two.getFullPathName()}, 10, 10);
    EXPECT_TRUE(processor->isBatchCaptureRunning());
    waitForCapture();
    const auto progress = processor->getCaptureProgress();
    EXPECT_EQ(progress.total, 2);
    EXPECT_EQ(progress.folder, "drop");
    for (const auto& row : processor->getCaptureRows())
        EXPECT_NE(row.fileName, "left alone.wav");

    window->refreshIrLibrary(false);
    EXPECT_TRUE(text("descriptionLabel").contains("Latest drop: 2 analysed"));
}

// A single source leaves no counts behind; the header line says what became
// of it in place of the first-use hint, until the next capture.
TEST_F(IrLibraryWindow, aSingleSourceDropSaysWhatBecameOfIt)
{
    const auto drops = singleSourceDrops();
    open();
    const juce::String intro =
        "Choose a Base Character in the main view, then load, capture, and sort IR here for "
        "audition and merge.\n  ";
    EXPECT_EQ(
        text("descriptionLabel"),
        intro + "Click or drop IRs above to capture new IR, or use a saved entry to place it in LOADED IR.");
    for (const auto& drop : drops)
    {
        SCOPED_TRACE(drop.outcome);
        saveSnapshot(*window, "ir-library-" + drop.picture + "-before");
        window->filesDropped({drop.dropped}, 10, 10);
        waitForCapture();
        window->refreshIrLibrary(false);
        saveSnapshot(*window, "ir-library-" + drop.picture + "-after");
        if (drop.failed)
            expectFailureLine(drop.outcome);
        else
            EXPECT_EQ(text("descriptionLabel"), intro + drop.outcome);
        EXPECT_EQ(failureLine().isVisible(), drop.failed);
        EXPECT_TRUE(labelsCutOff(*window).isEmpty()) << labelsCutOff(*window).joinIntoString("\n");
    }
}

// The next IR action that succeeds ends the failure here as in every other
// window, and what lies below takes the failure line's room back.
TEST_F(IrLibraryWindow, aFailureEndsWithTheNextIrActionThatSucceeds)
{
    const auto successes = irActionSuccesses();
    open();
    const auto searchTop = findChild(*window, "searchEditor").getY();
    for (const auto& success : successes)
    {
        SCOPED_TRACE(success.picture);
        failAnIrAction();
        window->refreshIrLibrary(false);
        saveSnapshot(*window, "ir-library-failed-then-" + success.picture + "-before");
        expectFailureLine(irActionFailureText);

        success.act();
        window->refreshIrLibrary(false);
        saveSnapshot(*window, "ir-library-failed-then-" + success.picture + "-after");
        EXPECT_FALSE(failureLine().isVisible());
        EXPECT_FALSE(text("descriptionLabel").contains(irActionFailureText));
        EXPECT_EQ(findChild(*window, "searchEditor").getY(), searchTop);
        EXPECT_FALSE(showsColourIn(windowPicture(*window), window->getLocalBounds(), warningColour));
        EXPECT_TRUE(labelsCutOff(*window).isEmpty()) << labelsCutOff(*window).joinIntoString("\n");
    }
}

// The note of the first-use copy lies in a folder the user never looks at:
// the summary line names it, and how much it lists, while it is there, and
// looks at its file now and then, never reading it at every tick.
TEST_F(IrLibraryWindow, theSummaryLineNamesTheCopysNoteUntilTheUserRemovesIt)
{
    const auto root = getDataDirectory();
    const auto older = legacyDataDirectoryFor(root);
    const auto note = root.getChildFile(legacyCopyNoteFileName);
    const auto writeNote = [&](const juce::String& lines)
    { return note.replaceWithText(legacyCopyNoteText(older, lines), false, false, "\n"); };
    const auto counts = "2 entries showing  |  2 saved IRs  |  recent first  |  page 1 / 1";
    const auto ticks = [this](int count)
    {
        for (int tick = 0; tick < count; ++tick)
            window->refreshIrLibrary(false);
    };
    open();
    const auto searchTop = findChild(*window, "searchEditor").getY();
    window.reset();

    ASSERT_TRUE(writeNote("feed: is a named pipe\nlive: is a named pipe\n"
                          "Old IRs/hall.wav: could not be read whole (Input/output error)\n"));
    open();
    saveSnapshot(*window, "ir-library-copy-note");
    auto& summary = findChild<juce::Label>(*window, "summaryLabel");
    EXPECT_EQ(summary.getText(), "3 items of the older data folder were not copied: they are listed in " +
                                     note.getFullPathName());
    EXPECT_EQ(summary.findColour(juce::Label::textColourId), warningColour);
    EXPECT_TRUE(showsColourIn(windowPicture(*window), summary.getBounds(), warningColour));
    EXPECT_EQ(textsBelowContrastIn(*window, "summaryLabel", 4.5, backgroundColour), juce::StringArray());
    EXPECT_TRUE(labelsCutOff(*window).isEmpty()) << labelsCutOff(*window).joinIntoString("\n");
    EXPECT_GE(findChild(*window, "descriptionLabel").getY(), summary.getBottom());
    EXPECT_GT(findChild(*window, "searchEditor").getY(), searchTop) << "all below moves down";
    EXPECT_EQ(text("pageLabel"), "1-2 of 2") << "the counts stay";

    {
        const ScopedFailingOpen watched(note);
        ticks(2 * CharacterLibraryBrowserComponent::noteCheckTicks);
        EXPECT_EQ(watched.failures(), 0) << "an unchanged note is never read again";
    }
    EXPECT_TRUE(text("summaryLabel").startsWith("3 items"));

    // The user brings two items over by hand and takes their lines out.
    ASSERT_TRUE(writeNote("feed: is a named pipe\n"));
    ticks(CharacterLibraryBrowserComponent::noteCheckTicks);
    EXPECT_EQ(text("summaryLabel"),
              "1 item of the older data folder was not copied: it is listed in " + note.getFullPathName());

    ASSERT_TRUE(note.deleteFile());
    ticks(CharacterLibraryBrowserComponent::noteCheckTicks);
    saveSnapshot(*window, "ir-library-copy-note-removed");
    EXPECT_EQ(text("summaryLabel"), counts);
    EXPECT_EQ(summary.findColour(juce::Label::textColourId), mutedTextColour.withAlpha(0.92f));
    EXPECT_EQ(findChild(*window, "searchEditor").getY(), searchTop);
    EXPECT_FALSE(showsColourIn(windowPicture(*window), window->getLocalBounds(), warningColour));
}

namespace
{
juce::StringArray cardNames(const CharacterLibraryBrowserComponent& window)
{
    juce::StringArray names;
    for (int i = 0; i < window.getGrid()->getNumCards(); ++i)
        names.add(window.getGrid()->getCard(i)->getEntry().name);
    return names;
}

/** Every two parts of the window that overlap, as "one / other": its
    visible children and the drop zone it paints. */
juce::StringArray overlappingParts(CharacterLibraryBrowserComponent& window)
{
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> parts{{"drop zone", window.getDropZoneArea()}};
    for (auto* child : window.getChildren())
        if (child->isVisible() && !child->getBounds().isEmpty())
            parts.emplace_back(child->getComponentID(), child->getBounds());
    juce::StringArray overlapping;
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            if (parts[i].second.intersects(parts[j].second))
                overlapping.add(parts[i].first + " / " + parts[j].first);
    return overlapping;
}

/** A first use whose copy of the older data folder waits for room: the
    older folder holds two library entries, one with its source, more than
    the disk under the data folder has left, while the user's own entries
    still fit there. */
class IrLibraryWhileTheCopyWaits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The older folder's own older folder is not there, so writing it
        // through the store copies nothing.
        LibraryStore olderLibrary(older);
        for (const auto& entry : {cathedral, garage})
            ASSERT_TRUE(olderLibrary.saveEntryAndIndex(entry).wasOk()) << entry.name;
        juce::MemoryBlock source(64 << 10);
        juce::Random(7).fillBitsRandomly(source.getData(), source.getSize());
        ASSERT_TRUE(older.getChildFile("Library/Entries")
                        .getChildFile(cathedral.dnaId)
                        .getChildFile("source.wav")
                        .replaceWithData(source.getData(), source.getSize()));
    }

    void TearDown() override
    {
        window.reset();
        processor.reset();
    }

    /** The disk shows 16 KiB left; the user captures an entry, the first use
        of the data folder, where the copy is tried and waits for room; then
        the IR Library opens. */
    void captureOnADiskShortOfRoom()
    {
        shortDisk = std::make_unique<ScopedDiskRoom>(root.getParentDirectory(), 16 << 10);
        seedLibrary({booth});
        processor = std::make_unique<SkelvaneAudioProcessor>();
        window = std::make_unique<CharacterLibraryBrowserComponent>(
            *processor, juce::String(), false, 0, CharacterLibraryBrowserComponent::HeaderActions{},
            DexCardComponent::Callbacks{});
        window->setSize(810, 760);
    }

    juce::Label& summary() { return findChild<juce::Label>(*window, "summaryLabel"); }

    TemporaryHome home;
    const juce::File root = getDataDirectory();
    const juce::File older = legacyDataDirectoryFor(root);
    const LibraryEntry cathedral =
        makeEntry("Cathedral Stone", "Cathedral", LibraryEntryStatus::active, 1000);
    const LibraryEntry garage = makeEntry("Garage Plate", "Plate", LibraryEntryStatus::active, 2000);
    const LibraryEntry booth =
        makeEntry("Vocal Booth", "Room", LibraryEntryStatus::active, juce::Time::currentTimeMillis());
    std::unique_ptr<ScopedDiskRoom> shortDisk;
    std::unique_ptr<SkelvaneAudioProcessor> processor;
    std::unique_ptr<CharacterLibraryBrowserComponent> window;
};

const juce::String noSpace = "The older data folder is not copied yet: No space left on device";
} // namespace

// The copy that waits holds up nothing: the window lists what the data folder
// holds, and says why the copy is not in where its counts would be, until its
// own timer finds the copy in.
TEST_F(IrLibraryWhileTheCopyWaits, saysWhyTheCopyIsNotInInPlaceOfItsCountsUntilItIs)
{
    // A host of its own with this plug-in in it, begun before any store
    // operation: it knows nothing of the tries made here. It lists its
    // library when let go.
    ChildProcesses anotherHost;
    anotherHost.start(
        [this]
        {
            const juce::StringArray everyEntry{"Vocal Booth", "Garage Plate", "Cathedral Stone"};
            auto listed = juce::Result::fail("not listed");
            const auto names = namesIn(LibraryStore(root).listEntries(false, &listed));
            return listed.wasOk() && names == everyEntry ? 0 : 1;
        });

    captureOnADiskShortOfRoom();
    EXPECT_EQ(summary().getText(), noSpace);
    EXPECT_EQ(summary().findColour(juce::Label::textColourId), warningColour);
    EXPECT_TRUE(showsColourIn(windowPicture(*window), summary().getBounds(), warningColour));
    EXPECT_EQ(textsBelowContrastIn(*window, "summaryLabel", 4.5, backgroundColour), juce::StringArray());
    EXPECT_EQ(processor->getStoreFailure(SkelvaneAudioProcessor::Store::library), "");
    EXPECT_EQ(labelText(*window, "pageLabel"), "1-1 of 1") << "the counts stay in the page line";
    EXPECT_EQ(cardNames(*window), juce::StringArray{"Vocal Booth"});

    // The user makes room, and the other host's listing, on the disk as it
    // is now, brings the copy in.
    shortDisk.reset();
    anotherHost.go();
    EXPECT_EQ(anotherHost.wait(), std::vector<int>{0});
    for (int tick = 0; tick < CharacterLibraryBrowserComponent::noteCheckTicks; ++tick)
        window->refreshIrLibrary(false);
    saveSnapshot(*window, "ir-library-copy-due-ended");
    EXPECT_EQ(summary().getText(), "3 entries showing  |  3 saved IRs  |  recent first  |  page 1 / 1");
    EXPECT_EQ(summary().findColour(juce::Label::textColourId), mutedTextColour.withAlpha(0.92f));
    EXPECT_EQ(labelText(*window, "pageLabel"), "1-3 of 3");
    EXPECT_EQ(cardNames(*window), juce::StringArray({"Vocal Booth", "Garage Plate", "Cathedral Stone"}));
    EXPECT_FALSE(showsColourIn(windowPicture(*window), window->getLocalBounds(), warningColour));
}

// The window is made for the line to fit; where it is narrower, the line
// wraps whole, and all below moves down.
TEST_F(IrLibraryWhileTheCopyWaits, theLineWrapsWhereItDoesNotFitAndOverlapsNothing)
{
    captureOnADiskShortOfRoom();
    struct Case
    {
        const char* picture;
        int width;
        bool wraps;
    };
    const Case cases[] = {{"ir-library-copy-due", 810, false}, {"ir-library-copy-due-narrow", 420, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        window->setSize(c.width, 760);
        saveSnapshot(*window, c.picture);
        EXPECT_EQ(summary().getText(), noSpace);
        EXPECT_TRUE(labelTextFits(summary()));
        EXPECT_EQ(summary().getHeight() >= 2 * summary().getFont().getHeight(), c.wraps);
        EXPECT_EQ(linesDrawn(summary()), c.wraps ? 2 : 1) << "on the lines its box was made for";
        EXPECT_TRUE(showsColourIn(windowPicture(*window), summary().getBounds(), warningColour));
        EXPECT_GE(findChild(*window, "descriptionLabel").getY(), summary().getBottom());
        EXPECT_EQ(overlappingParts(*window), juce::StringArray());
    }
}

} // namespace tarnwhistle::test
