// The Character Manager as the editor opens it: stock and imported rows, the
// one highlighted card, select, inline rename, delete and delete row.

#include "browsers/CharacterHistoryBrowserComponent.h"
#include "editor/BrowserWindowHost.h"
#include "editor/SkelvaneAudioProcessorEditor.h"
#include "library/CharacterStore.h"
#include "library/DataRoot.h"
#include "tests/browsers/SeededLibraryFixture.h"

namespace tarnwhistle::test
{
namespace
{
class CharacterManager : public SeededLibraryFixture
{
protected:
    // The editor was built over *processor, so it is destroyed before the base fixture's own
    // teardown runs; pump(20) then runs after both.
    void TearDown() override
    {
        editor.reset();
        SeededLibraryFixture::TearDown();
        pump(20);
    }

    // Writes a Character straight into the on-disk store, so the manager finds it when it opens.
    // managerRowId picks its row: "stock:Hall" adds a card to the stock Hall row, and two
    // Characters given one "custom:" id share a custom row. Each Character is its own selected
    // card, and its sound state is the processor's current snapshot.
    CharacterRow storeCharacter(const juce::String& name, const juce::String& family, const juce::String& rowId)
    {
        CharacterRow character;
        character.characterId = juce::Uuid().toDashedString();
        character.name = name;
        character.family = family;
        character.managerRowId = rowId;
        character.managerSelectedCharacterId = character.characterId;
        character.lastIrName = "Cathedral Stone";
        character.blendPercent = "40%";
        character.mergeCount = 1;
        character.parameterState = processor->createSoundSnapshot();
        CharacterStore store(getDataDirectory());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(store.saveCharacter(character).wasOk());
        juce::Thread::sleep(5); // distinct times keep the rows' order fixed
        return character;
    }

    // Builds the editor only on the first call, then fires the overlay button's onClick directly,
    // as a click would. It returns the manager now showing, or nullptr if the button opened
    // nothing.
    CharacterHistoryBrowserComponent* open()
    {
        if (editor == nullptr)
            editor = std::make_unique<SkelvaneAudioProcessorEditor>(*processor);
        auto& overlay = findChild<juce::Button>(*editor, "characterManagerOverlay");
        if (overlay.onClick)
            overlay.onClick();
        return current();
    }
    // The manager can be closed or rebuilt by actions such as select and delete, so tests look it
    // up again here rather than keep an old pointer. The dynamic_cast yields nullptr when the
    // active dialog holds some other content.
    CharacterHistoryBrowserComponent* current()
    {
        auto* window = editor->getBrowserWindows().getActiveBrowserDialog();
        return window == nullptr ? nullptr
                                 : dynamic_cast<CharacterHistoryBrowserComponent*>(window->getContentComponent());
    }
    // Finds a row by its rowId rather than its index, so tests do not depend on row order; it
    // returns nullptr when no row matches.
    CharacterHistoryLaneRowComponent* rowNamed(CharacterHistoryBrowserComponent& manager, const juce::String& rowId)
    {
        for (int i = 0; i < manager.getNumRows(); ++i)
            if (manager.getRow(i)->getRow().rowId == rowId)
                return manager.getRow(i);
        return nullptr;
    }
    // Reads names from the processor, not the window, so a match shows that an action reached the
    // processor.
    juce::StringArray storedNames() const
    {
        juce::StringArray names;
        for (const auto& character : processor->getCharacters())
            names.add(character.name);
        return names;
    }

    DesktopWindows desktopWindows;
    std::unique_ptr<SkelvaneAudioProcessorEditor> editor;
};
} // namespace

// With no stored Characters there are only the stock rows, each with one built-in card, and no
// delete-row button has any size.
TEST_F(CharacterManager, withoutCharactersSixStockRowsAndOnlyTheBaseCardHighlighted)
{
    auto* manager = open();
    ASSERT_NE(manager, nullptr);
    // ASSERT stops the test here, so the loop over six rows below never asks for a row that is not
    // there.
    ASSERT_EQ(manager->getNumRows(), 6);
    int highlighted = 0;
    for (int i = 0; i < 6; ++i)
    {
        auto* row = manager->getRow(i);
        ASSERT_EQ(row->getChain().getNumNodes(), 1);
        EXPECT_TRUE(row->getChain().getNode(0)->getNode().isBuiltIn);
        // Counts highlighted cards over all rows, so a second highlight anywhere fails the check
        // below.
        highlighted += row->getChain().getNode(0)->isSelected() ? 1 : 0;
        EXPECT_TRUE(findChild<juce::Button>(*row, "deleteRowButton").getBounds().isEmpty());
    }
    EXPECT_EQ(highlighted, 1);
    EXPECT_TRUE(labelsCutOff(*manager).isEmpty()) << labelsCutOff(*manager).joinIntoString("\n");
}

TEST_F(CharacterManager, selectRenameAndDeleteReachTheProcessor)
{
    // Three Characters: "Hall(1)+Cathedral Stone" joins the stock Hall row, and the other two
    // share one custom row. That gives 6 stock rows + 1 custom row = 7.
    const auto hall = storeCharacter("Hall(1)+Cathedral Stone", "Hall", "stock:Hall");
    const auto imported = storeCharacter("Tape Room", "Room", "custom:" + juce::Uuid().toDashedString());
    storeCharacter("Tape Room Two", "Room", imported.managerRowId);
    auto* manager = open();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getNumRows(), 7);
    saveSnapshot(*editor->getBrowserWindows().getActiveBrowserDialog()->getContentComponent(),
                 "window-character-manager");

    auto* custom = rowNamed(*manager, imported.managerRowId);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->getChain().getNumNodes(), 2);
    EXPECT_FALSE(findChild<juce::Button>(*custom, "deleteRowButton").getBounds().isEmpty());

    // Inline rename of the Hall Character.
    auto* hallRow = rowNamed(*manager, "stock:Hall");
    // Node 0 of a stock row is its built-in card, so the stored Hall Character is node 1.
    auto* hallCard = hallRow->getChain().getNode(1);
    click(findChild<juce::Button>(*hallCard, "renameButton"));
    auto& nameEditor = findChild<juce::TextEditor>(*hallCard, "nameEditor");
    // The padding around the name is trimmed before it is stored, as the check below shows.
    // Passing false sends no change message, so Return is invoked by hand.
    nameEditor.setText("  Stone Hall ", false);
    nameEditor.onReturnKey();
    EXPECT_TRUE(storedNames().contains("Stone Hall"));
    EXPECT_EQ(current(), manager) << "the window stays after a rename";

    // Delete one card, cancelling first.
    auto* card = rowNamed(*manager, imported.managerRowId)->getChain().getNode(0);
    // The first delete is cancelled: exitModalState(0) declines the box, and the pump lets its
    // result be handled. All three Characters remain.
    click(findChild<juce::Button>(*card, "deleteButton"));
    auto* box = editor->getBrowserWindows().getConfirmBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getName(), "Delete Character");
    box->exitModalState(0);
    pump();
    EXPECT_EQ(processor->getCharacters().size(), 3);

    // The card is looked up afresh and this time confirmed with 1, which leaves 3 - 1 = 2
    // Characters.
    click(findChild<juce::Button>(*rowNamed(*manager, imported.managerRowId)->getChain().getNode(0), "deleteButton"));
    editor->getBrowserWindows().getConfirmBox()->exitModalState(1);
    pump();
    EXPECT_EQ(processor->getCharacters().size(), 2);
    // After a confirmed delete the manager is fetched again, because the window is reopened over
    // the store.
    manager = current();
    ASSERT_NE(manager, nullptr) << "reopened over the store";
    ASSERT_NE(rowNamed(*manager, imported.managerRowId), nullptr);
    EXPECT_EQ(rowNamed(*manager, imported.managerRowId)->getChain().getNumNodes(), 1);

    // Delete the whole custom row.
    click(findChild<juce::Button>(*rowNamed(*manager, imported.managerRowId), "deleteRowButton"));
    ASSERT_NE(editor->getBrowserWindows().getConfirmBox(), nullptr);
    EXPECT_EQ(editor->getBrowserWindows().getConfirmBox()->getName(), "Delete Character Row");
    editor->getBrowserWindows().getConfirmBox()->exitModalState(1);
    pump();
    EXPECT_EQ(storedNames(), juce::StringArray({"Stone Hall"}));

    // SELECT on the Hall Character makes it the sound and closes the window.
    manager = current();
    ASSERT_NE(manager, nullptr);
    // SELECT sets the active Character at once, but the window is gone only after the pump.
    click(findChild<juce::Button>(*rowNamed(*manager, "stock:Hall")->getChain().getNode(1), "selectButton"));
    EXPECT_EQ(processor->getActiveCharacterId(), hall.characterId);
    pump();
    EXPECT_EQ(current(), nullptr);

    // On reopening, the highlight has moved from the Hall row's built-in card to the selected
    // Character's card.
    manager = open();
    ASSERT_NE(manager, nullptr);
    auto* chain = &rowNamed(*manager, "stock:Hall")->getChain();
    EXPECT_FALSE(chain->getNode(0)->isSelected());
    EXPECT_TRUE(chain->getNode(1)->isSelected()) << "the active Character's card";
}

// The SafePointer turns null once its component is deleted. This shows that destroying the editor
// also destroys the open confirm box. The processor goes last, and pump(200) then runs what is
// still queued.
TEST_F(CharacterManager, closesWithTheEditorAndItsConfirmBoxToo)
{
    const auto imported = storeCharacter("Tape Room", "Room", "custom:" + juce::Uuid().toDashedString());
    auto* manager = open();
    ASSERT_NE(manager, nullptr);
    click(findChild<juce::Button>(*rowNamed(*manager, imported.managerRowId), "deleteRowButton"));
    juce::Component::SafePointer<juce::Component> box(editor->getBrowserWindows().getConfirmBox());
    ASSERT_NE(box.getComponent(), nullptr);
    editor.reset();
    EXPECT_EQ(box.getComponent(), nullptr);
    processor.reset();
    pump(200);
}

} // namespace tarnwhistle::test
