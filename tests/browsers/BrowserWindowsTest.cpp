// The browser windows as the editor opens them: one at a time, closed by a
// press on the editor or by Escape, their card actions reaching the processor,
// and nothing of them left running once the editor and processor are gone.

#include "browsers/CaptureBrowserComponent.h"
#include "browsers/CharacterLibraryBrowserComponent.h"
#include "browsers/DexBrowserComponent.h"
#include "browsers/HistoryDialogComponent.h"
#include "editor/BrowserWindowHost.h"
#include "editor/SkelvaneAudioProcessorEditor.h"
#include "tests/browsers/SeededLibraryFixture.h"

namespace tarnwhistle::test
{
namespace
{
class BrowserWindows : public SeededLibraryFixture
{
protected:
    void SetUp() override
    {
        SeededLibraryFixture::SetUp();
        editor = std::make_unique<SkelvaneAudioProcessorEditor>(*processor);
    }
    void TearDown() override
    {
        editor.reset();
        SeededLibraryFixture::TearDown();
        pump(20);
    }

    BrowserWindowHost& host() { return editor->getBrowserWindows(); }
    void press(const char* editorButtonId)
    {
        auto& button = findChild<juce::Button>(*editor, editorButtonId);
        ASSERT_TRUE(button.onClick != nullptr) << editorButtonId;
        button.onClick();
    }
    template <typename Content>
    Content* content()
    {
        auto* window = host().getActiveBrowserDialog();
        return window == nullptr ? nullptr : dynamic_cast<Content*>(window->getContentComponent());
    }
    DexCardComponent& cardOf(DexGridComponent& grid, const juce::String& dnaId)
    {
        for (int i = 0; i < grid.getNumCards(); ++i)
            if (grid.getCard(i)->getEntry().dnaId == dnaId)
                return *grid.getCard(i);
        throw std::runtime_error("no card");
    }
    juce::TextButton& cardButton(DexGridComponent& grid, const juce::String& dnaId, const char* id)
    {
        return findChild<juce::TextButton>(cardOf(grid, dnaId), id);
    }
    LibraryEntry stored(const juce::String& dnaId)
    {
        for (const auto& entry : processor->getLibraryEntries(true))
            if (entry.dnaId == dnaId)
                return entry;
        return {};
    }
    void pressOnEditor()
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {10.0f, 10.0f}, {}, 0.0f,
                                     0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(), now, {10.0f, 10.0f}, now, 1,
                                     false);
        editor->mouseDown(event);
    }

    DesktopWindows desktopWindows;
    std::unique_ptr<SkelvaneAudioProcessorEditor> editor;
};
} // namespace

TEST_F(BrowserWindows, eachOpensFromItsEditorButtonAndOnlyOneExists)
{
    press("captureLabButton");
    juce::Component::SafePointer<juce::DialogWindow> captureLab(host().getActiveBrowserDialog());
    ASSERT_NE(content<CaptureBrowserComponent>(), nullptr);
    EXPECT_EQ(captureLab->getName(), "Capture Lab");
    EXPECT_TRUE(captureLab->isVisible());
    saveSnapshot(*captureLab->getContentComponent(), "window-capture-lab");

    press("libraryButton");
    ASSERT_NE(content<DexBrowserComponent>(), nullptr);
    EXPECT_FALSE(captureLab->isVisible()) << "hidden at once";
    EXPECT_TRUE(waitUntil([&] { return captureLab == nullptr; })) << "deleted on a later pass";
    EXPECT_EQ(content<DexBrowserComponent>()->getGrid()->getNumCards(), 3);
    saveSnapshot(*host().getActiveBrowserDialog()->getContentComponent(), "window-library");

    press("irLibraryOverlay");
    ASSERT_NE(content<CharacterLibraryBrowserComponent>(), nullptr);
    EXPECT_EQ(host().getActiveBrowserDialog()->getName(), "IR Library");
    saveSnapshot(*host().getActiveBrowserDialog()->getContentComponent(), "window-ir-library");

    pressOnEditor();
    EXPECT_EQ(host().getActiveBrowserDialog(), nullptr);
}

TEST_F(BrowserWindows, escapeClosesAWindowForGood)
{
    press("libraryButton");
    juce::Component::SafePointer<juce::DialogWindow> library(host().getActiveBrowserDialog());
    ASSERT_NE(library.getComponent(), nullptr);
    static_cast<juce::Component&>(*library).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(library->isVisible());
    EXPECT_TRUE(waitUntil([&] { return library == nullptr; }));
}

TEST_F(BrowserWindows, libraryCardsReachTheProcessorAndReopenTheLibrary)
{
    press("libraryButton");
    auto* library = content<DexBrowserComponent>();
    ASSERT_NE(library, nullptr);

    click(cardButton(*library->getGrid(), pending.dnaId, "useButton"));
    EXPECT_FALSE(host().getActiveBrowserDialog()->isVisible()) << "the card closes its window first";
    pump();
    EXPECT_EQ(processor->getActiveLibraryEntryId(), pending.dnaId);
    EXPECT_EQ(stored(pending.dnaId).status, LibraryEntryStatus::active);
    library = content<DexBrowserComponent>();
    ASSERT_NE(library, nullptr) << "a fresh Library over the new state";
    EXPECT_EQ(findChild<juce::TextButton>(cardOf(*library->getGrid(), pending.dnaId), "useButton").getButtonText(),
              "IN USE");

    click(cardButton(*library->getGrid(), ready.dnaId, "removeButton"));
    pump();
    EXPECT_EQ(stored(ready.dnaId).status, LibraryEntryStatus::archived);

    library = content<DexBrowserComponent>();
    ASSERT_NE(library, nullptr);
    click(cardButton(*library->getGrid(), archived.dnaId, "removeButton"));
    pump();
    EXPECT_EQ(stored(archived.dnaId).status, LibraryEntryStatus::active);

    library = content<DexBrowserComponent>();
    ASSERT_NE(library, nullptr);
    click(cardButton(*library->getGrid(), archived.dnaId, "favouriteButton"));
    pump();
    EXPECT_TRUE(stored(archived.dnaId).favorite);

    library = content<DexBrowserComponent>();
    ASSERT_NE(library, nullptr);
    click(cardButton(*library->getGrid(), ready.dnaId, "historyButton"));
    auto* history = content<HistoryDialogComponent>();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->getTimeline().getNumEvents(), 7 + 1) << "the seeded kinds and the archive";
    saveSnapshot(*host().getActiveBrowserDialog()->getContentComponent(), "window-dna-history");
}

TEST_F(BrowserWindows, renamePromptAndExportChooserCarryTheirResults)
{
    press("libraryButton");
    click(cardButton(*content<DexBrowserComponent>()->getGrid(), ready.dnaId, "renameButton"));
    auto* prompt = host().getRenamePrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->getTextEditorContents("dnaName"), "Cathedral Stone");
    prompt->getTextEditor("dnaName")->setText("Stone Nave");
    prompt->exitModalState(1);
    pump();
    EXPECT_EQ(stored(ready.dnaId).name, "Stone Nave");
    EXPECT_EQ(host().getRenamePrompt(), nullptr);

    host().promptRenameLibraryEntry(ready.dnaId, "Stone Nave");
    host().getRenamePrompt()->exitModalState(0);
    pump();
    EXPECT_EQ(stored(ready.dnaId).name, "Stone Nave") << "Cancel renames nothing";

    const auto take = home.folder().getChildFile("take.txt");
    host().exportChosenFile(ready.dnaId, take);
    EXPECT_TRUE(home.folder().getChildFile("take.tarndna").existsAsFile());
}

TEST_F(BrowserWindows, aFailedActionLeavesOnlyTheLibraryBox)
{
    press("libraryButton");
    auto* library = content<DexBrowserComponent>();
    ASSERT_TRUE(processor->deleteLibraryEntry(ready.dnaId).wasOk());
    click(cardButton(*library->getGrid(), ready.dnaId, "favouriteButton"));
    pump();
    EXPECT_EQ(host().getActiveBrowserDialog(), nullptr);
    auto* box = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getName(), "Library");
    box->exitModalState(0);
    pump();
}

TEST_F(BrowserWindows, irLibraryCardsActInPlaceAndUseLoadsWithoutMovingParameters)
{
    press("irLibraryOverlay");
    auto* irLibrary = content<CharacterLibraryBrowserComponent>();
    ASSERT_NE(irLibrary, nullptr);
    auto* window = host().getActiveBrowserDialog();

    click(cardButton(*irLibrary->getGrid(), pending.dnaId, "favouriteButton"));
    pump();
    EXPECT_TRUE(stored(pending.dnaId).favorite);
    EXPECT_EQ(host().getActiveBrowserDialog(), window) << "FAV leaves the window open";

    click(cardButton(*irLibrary->getGrid(), pending.dnaId, "removeButton"));
    pump();
    EXPECT_EQ(stored(pending.dnaId).dnaId, "") << "DELETE removes the entry";
    irLibrary->refreshIrLibrary(false);

    const auto distance = processor->parameters.getRawParameterValue("distance")->load();
    click(cardButton(*irLibrary->getGrid(), ready.dnaId, "useButton"));
    pump();
    EXPECT_EQ(processor->getActiveLibraryEntryId(), ready.dnaId);
    EXPECT_EQ(processor->parameters.getRawParameterValue("distance")->load(), distance);
}

TEST_F(BrowserWindows, captureLabOpensTheLibraryAtNeedsReview)
{
    press("captureLabButton");
    click(findChild<juce::Button>(*content<CaptureBrowserComponent>(), "openLibraryButton"));
    pump();
    ASSERT_NE(content<DexBrowserComponent>(), nullptr);

    host().libraryFilter = 0;
    host().openCaptureBrowser();
    auto* lab = content<CaptureBrowserComponent>();
    auto& review = findChild<juce::Button>(*lab, "openReviewButton");
    review.setEnabled(true); // as after a capture with a needs-review file
    click(review);
    pump();
    auto* library = content<DexBrowserComponent>();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(findChild<juce::ComboBox>(*library, "filterBox").getSelectedId(), 2);
    EXPECT_EQ(library->getGrid()->getNumCards(), 1);
}

// Every window (and a dismissed one still waiting for its deletion, and the
// rename prompt) with the editor deleted first, then the processor, then the
// message loop run: nothing may reach either afterwards.
TEST_F(BrowserWindows, nothingOutlivesTheEditorAndProcessor)
{
    const std::function<void(BrowserWindowHost&)> openers[] = {
        [](BrowserWindowHost& h) { h.openCaptureBrowser(); },
        [](BrowserWindowHost& h) { h.openCharacterLibraryBrowser(); },
        [](BrowserWindowHost& h) { h.openDexBrowser(); },
        [this](BrowserWindowHost& h) { h.showLibraryHistoryDialog(ready.dnaId, ready.name); },
    };
    for (std::size_t i = 0; i < std::size(openers); ++i)
    {
        if (editor == nullptr)
        {
            processor = std::make_unique<SkelvaneAudioProcessor>();
            editor = std::make_unique<SkelvaneAudioProcessorEditor>(*processor);
        }
        host().openCharacterLibraryBrowser();
        openers[i](host()); // the IR Library is now dismissed, its deletion posted
        juce::Component::SafePointer<juce::DialogWindow> window(host().getActiveBrowserDialog());
        if (i == 1)
            static_cast<juce::Component&>(*window).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        if (i == 2)
            host().promptRenameLibraryEntry(ready.dnaId, ready.name);
        editor.reset();
        EXPECT_EQ(window.getComponent(), nullptr) << "deleted with the editor";
        processor.reset();
        pump(300);
    }
}

} // namespace tarnwhistle::test
