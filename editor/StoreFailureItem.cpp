/*
 * Puts a store's failure text into a combo box's root menu as one warning-coloured item.
 */
#include "editor/StoreFailureItem.h"

#include "look/Palette.h"

namespace tarnwhistle
{

void addStoreFailureItem(juce::ComboBox& box, int itemId, const juce::String& failure)
{
    juce::PopupMenu::Item item(failure);
    item.itemID = itemId;
    item.colour = warningColour;
    box.getRootMenu()->addItem(std::move(item));
}

} // namespace tarnwhistle
