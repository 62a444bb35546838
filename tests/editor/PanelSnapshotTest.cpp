// Pictures of the editor on a seeded data folder: with a loaded IR, with the
// scene deck open and after a merge. Saved to TARNWHISTLE_SNAPSHOT_DIR when it
// names a folder, for a person to look at.

#include "plugin/ParameterIds.h"
#include "tests/editor/SeededEditorFixture.h"
#include "tests/support/MessageLoop.h"

namespace tarnwhistle::test
{
namespace
{
using PanelSnapshot = SeededEditorFixture;

/** True when some pixel inside the area differs from the colour at its corner. */
bool showsSomething(const juce::Image& image, juce::Rectangle<int> area)
{
    const auto corner = image.getPixelAt(area.getX(), area.getY());
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            if (image.getPixelAt(x, y) != corner)
                return true;
    return false;
}

TEST_F(PanelSnapshot, loadedIrDeckOpenAndMergedCharacter)
{
    openEditor();
    const auto loaded = picture(*editor);
    saveWhenAsked(loaded, "editor-loaded-ir");
    EXPECT_TRUE(showsSomething(loaded, child("loadedIrNameLabel").getBounds()));

    // The deck's menu, shown inside the editor rather than as a window of its
    // own, and pictured at once: off screen the menu closes at its first timer
    // tick, as the deck is not showing.
    auto& deck = child<juce::ComboBox>("sceneDeckBox");
    const auto childrenBefore = editor->getNumChildComponents();
    deck.getRootMenu()->showMenuAsync(juce::PopupMenu::Options()
                                          .withTargetComponent(&deck)
                                          .withParentComponent(editor.get())
                                          .withMinimumWidth(deck.getWidth()));
    ASSERT_EQ(editor->getNumChildComponents(), childrenBefore + 1);
    const auto deckOpen = picture(*editor);
    EXPECT_TRUE(showsSomething(deckOpen, editor->getChildComponent(childrenBefore)->getBounds()));
    saveWhenAsked(deckOpen, "editor-deck-open");
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages(50);

    child<juce::Slider>(ParameterIds::morph).setValue(0.4, juce::sendNotificationSync);
    click("mergeButton");
    const auto merged = picture(*editor);
    saveWhenAsked(merged, "editor-merged-character");
    EXPECT_EQ(child<juce::ComboBox>("baseCharacterBox").getText(), "Hall(1)+Big Church");
}
} // namespace
} // namespace tarnwhistle::test
