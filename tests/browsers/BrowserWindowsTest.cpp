// The browser windows as the editor opens them: one at a time, closed by a
// press on the editor or by Escape, their card actions reaching the processor,
// and nothing of them left running once the editor and processor are gone.

#include "browsers/CaptureBrowserComponent.h"
#include "browsers/CharacterLibraryBrowserComponent.h"
#include "browsers/DexBrowserComponent.h"
#include "browsers/HistoryDialogComponent.h"
#include "editor/BrowserWindowHost.h"
#include "editor/SkelvaneAudioProcessorEditor.h"
#include "look/Palette.h"
#include "tests/browsers/SeededLibraryFixture.h"
#include "tests/support/TextContrast.h"

namespace tarnwhistle::test
{
namespace
{
// Opens the editor over the processor and the library seeded by SeededLibraryFixture. The pending,
// ready and archived entries used below come from there.
class BrowserWindows : public SeededLibraryFixture
{
protected:
    void SetUp() override
    {
        SeededLibraryFixture::SetUp();
        editor = std::make_unique<SkelvaneAudioProcessorEditor>(*processor);
    }
    // The editor goes before the processor and the data, so its windows close first. The final
    // pump lets deletions already posted to the message loop run inside this test.
    void TearDown() override
    {
        editor.reset();
        SeededLibraryFixture::TearDown();
        pump(20);
    }

    BrowserWindowHost& host() { return editor->getBrowserWindows(); }
    // Unlike click, this runs the handler whatever the button's state; it only asserts that one is
    // set.
    void press(const char* editorButtonId)
    {
        auto& button = findChild<juce::Button>(*editor, editorButtonId);
        ASSERT_TRUE(button.onClick != nullptr) << editorButtonId;
        button.onClick();
    }
    // The active window's content as the given type, or nullptr when no window is open or it shows
    // something else.
    template <typename Content>
    Content* content()
    {
        auto* window = host().getActiveBrowserDialog();
        return window == nullptr ? nullptr : dynamic_cast<Content*>(window->getContentComponent());
    }
    // Throws when no card has the ID, so a missing card fails the test instead of returning a bad
    // reference.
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
    // Returns a default entry, with an empty dnaId, when nothing matches; the delete check relies
    // on that.
    LibraryEntry stored(const juce::String& dnaId)
    {
        for (const auto& entry : processor->getLibraryEntries(true))
            if (entry.dnaId == dnaId)
                return entry;
        return {};
    }
    // A synthetic mouse press at (10, 10) on the editor itself, as a click beside an open window
    // would arrive.
    void pressOnEditor()
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {10.0f, 10.0f}, {}, 0.0f,
                                     0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(), now, {10.0f, 10.0f}, now, 1,
                                     false);
        editor->mouseDown(event);
    }

    // Declared before editor, so the X error handler is in place before any window exists and
    // stays until the editor is destroyed.
    DesktopWindows desktopWindows;
    std::unique_ptr<SkelvaneAudioProcessorEditor> editor;
};
} // namespace

TEST_F(BrowserWindows, eachOpensFromItsEditorButtonAndOnlyOneExists)
{
    press("captureLabButton");
    // A SafePointer turns null once the window is deleted, which lets the test watch a deletion
    // that comes later.
    juce::Component::SafePointer<juce::DialogWindow> captureLab(host().getActiveBrowserDialog());
    ASSERT_NE(content<CaptureBrowserComponent>(), nullptr);
    EXPECT_EQ(captureLab->getName(), "Capture Lab");
    EXPECT_TRUE(captureLab->isVisible());
    saveSnapshot(*captureLab->getContentComponent(), "window-capture-lab");

    press("libraryButton");
    ASSERT_NE(content<DexBrowserComponent>(), nullptr);
    // Opening a second window hides the first at once, but deletes it only on a later pass of the
    // message loop, hence waitUntil.
    EXPECT_FALSE(captureLab->isVisible()) << "hidden at once";
    EXPECT_TRUE(waitUntil([&] { return captureLab == nullptr; })) << "deleted on a later pass";
    // All three seeded entries are shown.
    EXPECT_EQ(content<DexBrowserComponent>()->getGrid()->getNumCards(), 3);
    saveSnapshot(*host().getActiveBrowserDialog()->getContentComponent(), "window-library");

    press("irLibraryOverlay");
    ASSERT_NE(content<CharacterLibraryBrowserComponent>(), nullptr);
    EXPECT_EQ(host().getActiveBrowserDialog()->getName(), "IR Library");
    saveSnapshot(*host().getActiveBrowserDialog()->getContentComponent(), "window-ir-library");

    // A press on the editor outside the window closes the active window.
    pressOnEditor();
    EXPECT_EQ(host().getActiveBrowserDialog(), nullptr);
}

TEST_F(BrowserWindows, escapeClosesAWindowForGood)
{
    press("libraryButton");
    juce::Component::SafePointer<juce::DialogWindow> library(host().getActiveBrowserDialog());
    ASSERT_NE(library.getComponent(), nullptr);
    // Escape hides the window at once, and deletion follows on a later pass.
    static_cast<juce::Component&>(*library).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(library->isVisible());
    EXPECT_TRUE(waitUntil([&] { return library == nullptr; }));
}

TEST_F(BrowserWindows, libraryCardsReachTheProcessorAndReopenTheLibrary)
{
    press("libraryButton");
    auto* library = content<DexBrowserComponent>();
    ASSERT_NE(library, nullptr);

    // Use first hides the window; the processor acts only after pump. Each card action replaces
    // the Library with a fresh one, so the content pointer is fetched again after every step.
    click(cardButton(*library->getGrid(), pending.dnaId, "useButton"));
    EXPECT_FALSE(host().getActiveBrowserDialog()->isVisible()) << "the card closes its window first";
    pump();
    EXPECT_EQ(processor->getActiveLibraryEntryId(), pending.dnaId);
    EXPECT_EQ(stored(pending.dnaId).status, LibraryEntryStatus::active);
    library = content<DexBrowserComponent>();
    ASSERT_NE(library, nullptr) << "a fresh Library over the new state";
    EXPECT_EQ(findChild<juce::TextButton>(cardOf(*library->getGrid(), pending.dnaId), "useButton").getButtonText(),
              "IN USE");

    // The same remove button archives an active entry and later restores the archived one.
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
    // The history of ready holds the seven seeded events plus the archive made above.
    EXPECT_EQ(history->getTimeline().getNumEvents(), 7 + 1) << "the seeded kinds and the archive";
    saveSnapshot(*host().getActiveBrowserDialog()->getContentComponent(), "window-dna-history");
}

TEST_F(BrowserWindows, renamePromptAndExportChooserCarryTheirResults)
{
    press("libraryButton");
    click(cardButton(*content<DexBrowserComponent>()->getGrid(), ready.dnaId, "renameButton"));
    auto* prompt = host().getRenamePrompt();
    ASSERT_NE(prompt, nullptr);
    // The prompt opens filled in with the entry's current name.
    EXPECT_EQ(prompt->getTextEditorContents("dnaName"), "Cathedral Stone");
    prompt->getTextEditor("dnaName")->setText("Stone Nave");
    // Exit code 1 confirms the prompt and 0 cancels it.
    prompt->exitModalState(1);
    pump();
    EXPECT_EQ(stored(ready.dnaId).name, "Stone Nave");
    EXPECT_EQ(host().getRenamePrompt(), nullptr);

    host().promptRenameLibraryEntry(ready.dnaId, "Stone Nave");
    host().getRenamePrompt()->exitModalState(0);
    pump();
    EXPECT_EQ(stored(ready.dnaId).name, "Stone Nave") << "Cancel renames nothing";

    // Given take.txt, the export writes take.tarndna beside it.
    const auto take = home.folder().getChildFile("take.txt");
    const auto written = home.folder().getChildFile("take.tarndna");
    host().exportChosenFile(ready.dnaId, take);
    EXPECT_TRUE(written.existsAsFile());

    // The chooser only asked about "take.txt": the file the extension leads to
    // is asked about before it is replaced.
    ASSERT_TRUE(written.replaceWithText("kept"));
    // The answers are 0 (Cancel), which must keep "kept", then 1 (Replace), which must overwrite
    // it.
    for (const auto answer : {0, 1})
    {
        SCOPED_TRACE(answer == 1 ? "Replace" : "Cancel");
        host().exportChosenFile(ready.dnaId, take);
        auto* question = host().getConfirmBox();
        ASSERT_NE(question, nullptr) << "replaced without asking";
        EXPECT_EQ(question->getName(), "Export DNA");
        EXPECT_EQ(written.loadFileAsString(), "kept") << "nothing replaced before the answer";
        question->exitModalState(answer);
        pump();
        EXPECT_EQ(written.loadFileAsString() == "kept", answer == 0);
    }
}

TEST_F(BrowserWindows, aFailedActionLeavesOnlyTheLibraryBox)
{
    press("libraryButton");
    auto* library = content<DexBrowserComponent>();
    // The entry is deleted behind the open grid, so the favourite press fails. The window goes and
    // an alert named "Library" is left instead.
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
    // The entry is gone, so stored returns a default entry; the grid is then refreshed to drop the
    // card.
    EXPECT_EQ(stored(pending.dnaId).dnaId, "") << "DELETE removes the entry";
    irLibrary->refreshIrLibrary(false);

    // The distance parameter is read before Use and must be exactly the same afterwards.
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

    // The filter is reset to 0 and the review button is enabled by hand. The review button must
    // then open the Library on filter id 2, which shows one card here.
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
    // The windows to check, in the order the loop tries them; the fourth needs the fixture's ready
    // entry, so it captures this.
    const std::function<void(BrowserWindowHost&)> openers[] = {
        [](BrowserWindowHost& h) { h.openCaptureBrowser(); },
        [](BrowserWindowHost& h) { h.openCharacterLibraryBrowser(); },
        [](BrowserWindowHost& h) { h.openDexBrowser(); },
        [this](BrowserWindowHost& h) { h.showLibraryHistoryDialog(ready.dnaId, ready.name); },
    };
    // Each pass after the first builds a new processor and editor, because the previous pass
    // destroyed both. The IR Library is opened first so that the next opener leaves it dismissed
    // with its deletion still pending.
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
        // On this pass the open window is closed with Escape, so its deletion is left pending too.
        if (i == 1)
            static_cast<juce::Component&>(*window).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        // On this pass the rename prompt is also open over the Library.
        if (i == 2)
            host().promptRenameLibraryEntry(ready.dnaId, ready.name);
        // The window must be gone as soon as the editor is, before anything further runs. Pumping
        // after the processor is gone then runs any posted work, which must not reach either
        // object.
        editor.reset();
        EXPECT_EQ(window.getComponent(), nullptr) << "deleted with the editor";
        processor.reset();
        pump(300);
    }
}

// Review leaves the Library on filter id 2; the editor's Library button must go back to all
// entries, id 1, with all three cards.
TEST_F(BrowserWindows, theLibraryButtonShowsEveryEntryAfterAReview)
{
    host().openCaptureBrowser();
    auto& review = findChild<juce::Button>(*content<CaptureBrowserComponent>(), "openReviewButton");
    review.setEnabled(true); // as after a capture with a needs-review file
    click(review);
    pump();
    ASSERT_NE(content<DexBrowserComponent>(), nullptr);
    ASSERT_EQ(findChild<juce::ComboBox>(*content<DexBrowserComponent>(), "filterBox").getSelectedId(), 2);

    press("libraryButton");
    auto* library = content<DexBrowserComponent>();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(findChild<juce::ComboBox>(*library, "filterBox").getSelectedId(), 1) << "all entries";
    EXPECT_EQ(library->getGrid()->getNumCards(), 3);
}

namespace
{
/** Every part of a prompt lies whole inside it, and no two of them overlap. */
void expectEveryPartShowsWhole(juce::AlertWindow& prompt, const juce::String& which)
{
    // Labels are left out, so only the text field and the two buttons should remain. Each must lie
    // inside the prompt and overlap no other.
    juce::Array<juce::Component*> parts;
    for (auto* part : prompt.getChildren())
        if (part->isVisible() && !part->getBounds().isEmpty() && dynamic_cast<juce::Label*>(part) == nullptr)
            parts.add(part);
    ASSERT_EQ(parts.size(), 3) << which << ": the field and two buttons";
    for (auto* part : parts)
    {
        const auto text = dynamic_cast<juce::Button*>(part) != nullptr
                              ? static_cast<juce::Button*>(part)->getButtonText()
                              : juce::String("the field");
        EXPECT_TRUE(prompt.getLocalBounds().contains(part->getBounds()))
            << which << ": " << text << " at " << part->getBounds().toString() << " in "
            << prompt.getLocalBounds().toString();
        for (auto* other : parts)
            EXPECT_TRUE(other == part || !other->getBounds().intersects(part->getBounds()))
                << which << ": " << text;
    }
}

// Writes the prompt as it is, without borrowing a look, and only when TARNWHISTLE_SNAPSHOT_DIR is
// an absolute path. The old file is deleted because FileOutputStream appends.
void savePrompt(juce::AlertWindow& prompt, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable("TARNWHISTLE_SNAPSHOT_DIR", {});
    if (folder.isEmpty() || !juce::File::isAbsolutePath(folder))
        return;
    // As it shows, in the look it has on the desktop.
    const auto image = prompt.createComponentSnapshot(prompt.getLocalBounds(), true, 1.0f);
    const auto file = juce::File(folder).getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk() && juce::PNGImageFormat().writeImageToStream(image, stream));
}
} // namespace

TEST_F(BrowserWindows, bothNamePromptsShowTheirFieldAndButtonsWhole)
{
    host().promptRenameLibraryEntry(ready.dnaId, ready.name);
    auto* rename = host().getRenamePrompt();
    ASSERT_NE(rename, nullptr);
    expectEveryPartShowsWhole(*rename, "Rename DNA");
    savePrompt(*rename, "prompt-rename-dna");
    rename->exitModalState(0);
    pump();

    auto& deck = findChild<juce::ComboBox>(*editor, "sceneDeckBox");
    // A synchronous notification opens the Save Current Scene prompt modally before this call
    // returns.
    deck.setSelectedId(SkelvaneAudioProcessorEditor::saveSceneItemId, juce::sendNotificationSync);
    auto* save = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->getName(), "Save Current Scene");
    expectEveryPartShowsWhole(*save, "Save Current Scene");
    savePrompt(*save, "prompt-save-scene");
    save->exitModalState(0);
    pump();
}

// A name refused by the Rename DNA or the scene prompts is said in the box of
// the window or action, as every other failure of theirs is; a rename that
// goes through brings the Library back over the new state.
TEST_F(BrowserWindows, refusedNamesAreSaidInTheirBoxAndARenameBringsTheLibraryBack)
{
    auto& deck = findChild<juce::ComboBox>(*editor, "sceneDeckBox");
    // Opens the Library, presses Rename on the entry's card, and returns the prompt that opens.
    const auto renameFromLibrary = [this](const juce::String& dnaId)
    {
        press("libraryButton");
        click(cardButton(*content<DexBrowserComponent>()->getGrid(), dnaId, "renameButton"));
        return host().getRenamePrompt();
    };
    const auto sceneCommand = [&deck](int itemId)
    {
        deck.setSelectedId(itemId, juce::sendNotificationSync);
        return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    };
    const struct
    {
        const char* picture;
        std::function<juce::AlertWindow*()> prompt;
        const char* typed;
        const char* box;
        const char* message;
    } cases[] = {
        {"rename-dna-blank", [&] { return renameFromLibrary(ready.dnaId); }, "   ", "Library",
         "Library entry name cannot be empty"},
        {"rename-dna-gone",
         [&]
         {
             auto* prompt = renameFromLibrary(pending.dnaId);
             EXPECT_TRUE(processor->deleteLibraryEntry(pending.dnaId).wasOk());
             return prompt;
         },
         "Hatchling", "Library", "Library entry was not found"},
        {"save-scene-blank", [&] { return sceneCommand(SkelvaneAudioProcessorEditor::saveSceneItemId); },
         " ?*/ ", "Scenes", "Scene name cannot be empty"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.picture);
        const auto names = stored(ready.dnaId).name;
        const auto scenes = processor->getScenes().size();
        auto* prompt = c.prompt();
        ASSERT_NE(prompt, nullptr);
        // The rename prompt names its field "dnaName" and the scene prompt "presetName".
        auto* field = prompt->getTextEditor("dnaName");
        if (field == nullptr)
            field = prompt->getTextEditor("presetName");
        ASSERT_NE(field, nullptr);
        field->setText(c.typed);
        prompt->exitModalState(1);
        pump();

        EXPECT_EQ(host().getActiveBrowserDialog(), nullptr) << "no window is left, only the box";
        auto* box = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(box, nullptr) << "the refusal is said";
        EXPECT_EQ(box->getName(), c.box);
        // The description repeats the box name before the message, for example "Library. Library
        // entry name cannot be empty".
        EXPECT_EQ(box->getDescription(), juce::String(c.box) + ". " + c.message);
        savePrompt(*box, "box-" + juce::String(c.picture));
        box->exitModalState(0);
        pump();
        // The name and the scene count are read before each case and must be unchanged after it.
        EXPECT_EQ(stored(ready.dnaId).name, names) << "nothing renamed";
        EXPECT_EQ(processor->getScenes().size(), scenes) << "nothing saved";
    }

    // A name that is accepted renames the entry and brings the Library back with the new name on
    // the card.
    auto* prompt = renameFromLibrary(ready.dnaId);
    ASSERT_NE(prompt, nullptr);
    prompt->getTextEditor("dnaName")->setText("Stone Nave");
    prompt->exitModalState(1);
    pump();
    EXPECT_EQ(stored(ready.dnaId).name, "Stone Nave");
    auto* library = content<DexBrowserComponent>();
    ASSERT_NE(library, nullptr) << "the Library comes back, as after any card action";
    EXPECT_EQ(cardOf(*library->getGrid(), ready.dnaId).getEntry().name, "Stone Nave");
}

// The DNA export asks before it replaces a file, as the Character export does.
TEST_F(BrowserWindows, theDnaExportAsksBeforeReplacingAFile)
{
    // Only the framework's own chooser dialog, used when the platform has none, can be driven by
    // the test.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop's own chooser cannot be driven from here";

    // The test expects the chooser to propose this file, named after the ready entry, so that
    // pressing Save lands on an existing file.
    const auto existing = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                              .getChildFile("Cathedral Stone.tarndna");
    ASSERT_TRUE(existing.getParentDirectory().createDirectory());
    ASSERT_TRUE(existing.replaceWithText("kept"));

    host().promptExportLibraryEntry(ready.dnaId, ready.name);
    auto* chooser = dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(chooser, nullptr);
    juce::TextButton* saveButton = nullptr;
    // Searches the whole chooser for a TextButton labelled Save; if there are several, the last
    // one found is kept.
    std::function<void(juce::Component&)> find = [&](juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*>(child);
                button != nullptr && button->getButtonText() == "Save")
                saveButton = button;
            find(*child);
        }
    };
    find(*chooser);
    ASSERT_NE(saveButton, nullptr);
    saveButton->triggerClick();
    pump();

    auto* question = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(question, nullptr) << "saved over the file without asking";
    EXPECT_EQ(question->getName(), "File already exists");
    EXPECT_EQ(existing.loadFileAsString(), "kept") << "nothing replaced before the answer";

    // Cancel must leave the file alone. The chooser may still be modal afterwards, and it is
    // closed so that nothing stays open for later tests.
    question->exitModalState(0);
    pump();
    EXPECT_EQ(existing.loadFileAsString(), "kept") << "Cancel replaces nothing";
    auto* stillOpen = juce::Component::getCurrentlyModalComponent();
    if (dynamic_cast<juce::FileChooserDialogBox*>(stillOpen) != nullptr)
        stillOpen->exitModalState(0);
    pump();
}

// Every text each window draws stands out from what lies behind it, at WCAG's
// 3:1 for large text.
TEST_F(BrowserWindows, everyTextOfEachWindowReadsAgainstItsPanel)
{
    // Each opener replaces the window before it. Every text in each window must reach a contrast
    // of 3:1 against backgroundColour, and the failing texts are listed by name.
    const std::pair<const char*, std::function<void()>> windows[] = {
        {"window-capture-lab", [this] { host().openCaptureBrowser(); }},
        {"window-ir-library", [this] { host().openCharacterLibraryBrowser(); }},
        {"window-library", [this] { host().openDexBrowser(); }},
        {"window-dna-history", [this] { host().showLibraryHistoryDialog(ready.dnaId, ready.name); }},
        {"window-character-manager", [this] { host().openCharacterHistoryBrowser(); }},
    };
    for (const auto& [name, open] : windows)
    {
        open();
        auto* window = host().getActiveBrowserDialog();
        ASSERT_NE(window, nullptr) << name;
        auto& windowContent = *window->getContentComponent();
        EXPECT_EQ(textsBelowContrast(windowContent, 3.0, backgroundColour), juce::StringArray()) << name;
        saveSnapshot(windowContent, name);
    }
}

} // namespace tarnwhistle::test
