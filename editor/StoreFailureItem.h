#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarnwhistle
{

/** Adds a store's failure as an item of a list that shows what the store
    holds, in the warning colour, where the stored items would be. It stays
    enabled, as a disabled item's faded text would not read; choosing it
    selects nothing of the store's. */
void addStoreFailureItem(juce::ComboBox& box, int itemId, const juce::String& failure);

} // namespace tarnwhistle
