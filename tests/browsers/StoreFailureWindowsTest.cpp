// The browser windows while the stores cannot be listed, because the data
// folder cannot be made: each says the failure in the warning colour where
// the library's counts, cards or stored Characters would be, never an empty
// library, and shows what the stores hold once the data folder arrives.
// Pictures are saved to TARNWHISTLE_SNAPSHOT_DIR when it names a folder.

#include "browsers/CaptureBrowserComponent.h"
#include "browsers/CharacterHistoryBrowserComponent.h"
#include "browsers/CharacterLibraryBrowserComponent.h"
#include "browsers/DexBrowserComponent.h"
#include "editor/BrowserWindowHost.h"
#include "editor/SkelvaneAudioProcessorEditor.h"
#include "library/LegacyCopyNote.h"
#include "library/LegacyCopyRules.h"
#include "look/Palette.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "tests/browsers/BrowserTestSupport.h"
#include "tests/support/BlockedDataFolder.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScopedFailingReaddir.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TextContrast.h"

namespace tarnwhistle::test
{
namespace
{
const juce::String failure = BlockedDataFolder::failureText;

class StoreFailureWindows : public ::testing::Test
{
protected:
    void TearDown() override
    {
        irLibrary.reset();
        editor.reset();
        processor.reset();
        pumpMessages(20);
    }

    BrowserWindowHost& host() { return editor->getBrowserWindows(); }
    void press(const char* editorButtonId)
    {
        auto& button = findChild<juce::Button>(*editor, editorButtonId);
        ASSERT_TRUE(button.onClick != nullptr) << editorButtonId;
        button.onClick();
    }
    template <typename Content> Content* content()
    {
        auto* window = host().getActiveBrowserDialog();
        return window == nullptr ? nullptr : dynamic_cast<Content*>(window->getContentComponent());
    }

    /** The editor's timer runs until it has asked the failing stores again
        (no longer than its retry ticks). */
    void theTimerAsks()
    {
        for (int tick = 0; tick < SkelvaneAudioProcessorEditor::storeRetryTicks; ++tick)
            editor->refreshPanelsFromProcessor();
        pumpMessages(20);
    }

    /** The data folder arrives, and the editor's timer asks the stores again. */
    void dataFolderArrivesAndTheTimerAsks()
    {
        dataFolder.arrives();
        theTimerAsks();
    }

    void openIrLibrary()
    {
        irLibrary = std::make_unique<CharacterLibraryBrowserComponent>(
            *processor, juce::String(), false, 0, CharacterLibraryBrowserComponent::HeaderActions{},
            DexCardComponent::Callbacks{});
        irLibrary->setSize(810, 760);
    }

    /** A note of the first-use copy in the data folder, naming one item. */
    juce::File placeNote()
    {
        const auto note = dataFolder.root.getChildFile(legacyCopyNoteFileName);
        EXPECT_TRUE(note.replaceWithText(legacyCopyNoteText(dataFolder.older, "feed: is a named pipe\n"),
                                         false, false, "\n"));
        return note;
    }

    /** The IR Library's summary line names the note, in the warning colour,
        and its page line keeps the counts. */
    void expectNoteLine(const juce::File& note)
    {
        EXPECT_EQ(labelText(*irLibrary, "summaryLabel"),
                  "1 item of the older data folder was not copied: it is listed in " +
                      note.getFullPathName());
        EXPECT_EQ(findChild<juce::Label>(*irLibrary, "summaryLabel").findColour(juce::Label::textColourId),
                  warningColour);
        EXPECT_EQ(labelText(*irLibrary, "pageLabel"), "1-2 of 2");
        EXPECT_EQ(irLibrary->getGrid()->getNumCards(), 2);
    }

    /** The label says the failure, readable, in the warning colour. */
    static void expectFailureLabel(juce::Component& window, const juce::String& labelId,
                                   const juce::String& said = failure)
    {
        SCOPED_TRACE(labelId);
        auto& label = findChild<juce::Label>(window, labelId);
        EXPECT_EQ(label.getText(), said);
        EXPECT_EQ(label.findColour(juce::Label::textColourId), warningColour);
        EXPECT_TRUE(showsColourIn(windowPicture(window), label.getBounds(), warningColour));
        EXPECT_EQ(textsBelowContrastIn(window, labelId, 4.5, backgroundColour), juce::StringArray());
        EXPECT_TRUE(labelsCutOff(window).isEmpty()) << labelsCutOff(window).joinIntoString("\n");
    }

    /** An empty grid that says the failure in the warning colour as its title. */
    static void expectFailingGrid(juce::Component& window, DexGridComponent& grid)
    {
        EXPECT_EQ(grid.getNumCards(), 0);
        const auto shown =
            window.getLocalArea(&grid, grid.getLocalBounds()).getIntersection(window.getLocalBounds());
        EXPECT_TRUE(showsColourIn(windowPicture(window), shown, warningColour));
    }

    DesktopWindows desktopWindows;
    TemporaryHome home;
    BlockedDataFolder dataFolder;
    std::unique_ptr<SkelvaneAudioProcessor> processor = std::make_unique<SkelvaneAudioProcessor>();
    std::unique_ptr<SkelvaneAudioProcessorEditor> editor =
        std::make_unique<SkelvaneAudioProcessorEditor>(*processor);
    std::unique_ptr<CharacterLibraryBrowserComponent> irLibrary;
};
} // namespace

TEST_F(StoreFailureWindows, theIrLibrarySaysItInPlaceOfItsCountsAndCards)
{
    openIrLibrary();
    saveSnapshot(*irLibrary, "window-ir-library-store-failure");

    expectFailureLabel(*irLibrary, "summaryLabel");
    EXPECT_EQ(labelText(*irLibrary, "pageLabel"), "") << "no count of a list that could not be read";
    expectFailingGrid(*irLibrary, *irLibrary->getGrid());

    // Its own timer finds the library counter moved once the editor's asked.
    dataFolderArrivesAndTheTimerAsks();
    irLibrary->refreshIrLibrary(false);
    saveSnapshot(*irLibrary, "window-ir-library-store-failure-ended");
    EXPECT_EQ(labelText(*irLibrary, "summaryLabel"),
              "2 entries showing  |  2 saved IRs  |  recent first  |  page 1 / 1");
    EXPECT_EQ(findChild<juce::Label>(*irLibrary, "summaryLabel").findColour(juce::Label::textColourId),
              mutedTextColour.withAlpha(0.92f));
    EXPECT_EQ(labelText(*irLibrary, "pageLabel"), "1-2 of 2");
    EXPECT_EQ(irLibrary->getGrid()->getNumCards(), 2);
}

TEST_F(StoreFailureWindows, theCaptureLabSaysItWhereTheDropsCardsWouldBe)
{
    press("captureLabButton");
    auto* lab = content<CaptureBrowserComponent>();
    ASSERT_NE(lab, nullptr);
    saveSnapshot(*lab, "window-capture-lab-store-failure");
    expectFailingGrid(*lab, *lab->getGrid());
}

TEST_F(StoreFailureWindows, theLibraryIsReopenedOverTheStoreOnceTheDataFolderArrives)
{
    press("libraryButton");
    auto* library = content<DexBrowserComponent>();
    ASSERT_NE(library, nullptr);
    saveSnapshot(*library, "window-library-store-failure");
    expectFailureLabel(*library, "summaryLabel");
    expectFailingGrid(*library, *library->getGrid());

    // Nothing changed: the same window stays.
    editor->refreshPanelsFromProcessor();
    EXPECT_EQ(content<DexBrowserComponent>(), library);

    dataFolderArrivesAndTheTimerAsks();
    library = content<DexBrowserComponent>();
    ASSERT_NE(library, nullptr);
    saveSnapshot(*library, "window-library-store-failure-ended");
    EXPECT_EQ(labelText(*library, "summaryLabel"),
              "2 buddys showing  |  2 saved entries  |  all entries  |  sort recent");
    EXPECT_EQ(library->getGrid()->getNumCards(), 2);
}

TEST_F(StoreFailureWindows, aLibraryClosedByTheUserIsNotOpenedAgainWhenTheDataFolderArrives)
{
    press("libraryButton");
    auto* window = host().getActiveBrowserDialog();
    ASSERT_NE(window, nullptr);
    static_cast<juce::Component&>(*window).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));

    dataFolderArrivesAndTheTimerAsks();
    window = host().getActiveBrowserDialog();
    EXPECT_TRUE(window == nullptr || !window->isVisible());
}

TEST_F(StoreFailureWindows,
       theCharacterManagerSaysItUnderItsTitleAndShowsTheStoredRowsOnceTheDataFolderArrives)
{
    press("characterManagerOverlay");
    auto* manager = content<CharacterHistoryBrowserComponent>();
    ASSERT_NE(manager, nullptr);
    saveSnapshot(*manager, "window-character-manager-store-failure");
    expectFailureLabel(*manager, "subtitleLabel");
    EXPECT_EQ(manager->getNumRows(), 6) << "the stock rows, which need no store";

    dataFolderArrivesAndTheTimerAsks();
    manager = content<CharacterHistoryBrowserComponent>();
    ASSERT_NE(manager, nullptr);
    saveSnapshot(*manager, "window-character-manager-store-failure-ended");
    EXPECT_EQ(labelText(*manager, "subtitleLabel"), "Stock rows plus imported Character rows");
    EXPECT_EQ(findChild<juce::Label>(*manager, "subtitleLabel").findColour(juce::Label::textColourId),
              mutedTextColour.withAlpha(0.9f));
    const auto* hall = manager->getRow(1);
    ASSERT_EQ(hall->getRow().rowId, "stock:Hall");
    EXPECT_EQ(hall->getChain().getNumNodes(), 2) << "the stored Hall Character after the built-in one";
}

TEST_F(StoreFailureWindows, aCardBeingRenamedKeepsTheCharacterManagerUntilItIsDone)
{
    dataFolder.arrives();
    press("characterManagerOverlay");
    auto* manager = content<CharacterHistoryBrowserComponent>();
    ASSERT_NE(manager, nullptr);
    auto* card = manager->getRow(1)->getChain().getNode(1);
    click(findChild<juce::Button>(*card, "renameButton"));
    ASSERT_TRUE(card->isRenaming());

    // The Characters folder stops reading whole, and a listing finds out.
    const ScopedFailingReaddir failing(dataFolder.root.getChildFile("Characters"), 2);
    processor->getCharacters();
    editor->refreshPanelsFromProcessor();
    EXPECT_EQ(content<CharacterHistoryBrowserComponent>(), manager) << "the typed name is not thrown away";

    findChild<juce::TextEditor>(*card, "nameEditor").onEscapeKey();
    editor->refreshPanelsFromProcessor();
    manager = content<CharacterHistoryBrowserComponent>();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(labelText(*manager, "subtitleLabel"),
              "Could not read the Characters folder: Input/output error");
}

// The copy's note does not hide why the library cannot be listed; it shows
// once the library lists, whether it was there before the failure or came
// with the data folder.
TEST_F(StoreFailureWindows, theIrLibrarySaysAStoreFailureBeforeTheCopysNote)
{
    dataFolder.arrives();
    const auto note = placeNote();
    {
        // The note needs a data folder to lie in: here the library's folder
        // is what cannot be read.
        const ScopedFailingReaddir failing(dataFolder.root.getChildFile("Library/Entries"), 2);
        openIrLibrary();
        saveSnapshot(*irLibrary, "window-ir-library-store-failure-with-copy-note");
        expectFailureLabel(*irLibrary, "summaryLabel",
                           "Could not read the Library folder: Input/output error");
    }

    theTimerAsks();
    irLibrary->refreshIrLibrary(false);
    expectNoteLine(note);
}

TEST_F(StoreFailureWindows, theIrLibraryNamesTheNoteThatCameWithTheDataFolder)
{
    openIrLibrary();
    expectFailureLabel(*irLibrary, "summaryLabel");

    dataFolder.arrives();
    const auto note = placeNote();
    theTimerAsks();
    irLibrary->refreshIrLibrary(false);
    expectNoteLine(note);
}

} // namespace tarnwhistle::test
