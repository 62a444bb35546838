#pragma once

#include "browsers/DexCardComponent.h"

/** Cards stacked in a list, or an empty-state panel when there are none. Built
    once per list: a window that shows other entries builds a new grid. */
class DexGridComponent : public juce::Component
{
public:
    /** With emptyTitleIsFailure, the empty state's title says why the list
        could not be read, in the warning colour. */
    DexGridComponent(const juce::Array<tarnwhistle::LibraryEntry>& entries, const juce::String& activeEntryId,
                     const DexCardComponent::Callbacks& callbacks, bool irLibraryMode, int firstIndex,
                     juce::String emptyTitle, juce::String emptyMessage, bool emptyTitleIsFailure = false);
    ~DexGridComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    int getNumCards() const { return cards.size(); }
    DexCardComponent* getCard(int index) const { return cards[index]; }

    /** The height that holds n cards of the mode. */
    static int heightForCards(bool irLibraryMode, int cardCount);

private:
    bool irLibraryMode;
    juce::OwnedArray<DexCardComponent> cards;
    juce::String emptyTitle, emptyMessage;
    bool emptyTitleIsFailure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DexGridComponent)
};
