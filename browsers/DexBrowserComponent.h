#pragma once

#include "browsers/DexGridComponent.h"

/** The Library window's content: every entry of a snapshot as cards, with
    search, favourites, filter, sort, reset and close. It never reads the
    processor: the editor reopens it over the new state after each action,
    and when what the library says of itself changed. A snapshot taken while
    the library could not be listed comes with that failure, which the window
    says in place of its counts and cards. */
class DexBrowserComponent : public juce::Component
{
public:
    struct HeaderActions
    {
        std::function<void(const juce::String& text)> onSearchChanged;
        std::function<void(bool favouritesOnly)> onFavouritesOnlyChanged;
        std::function<void(int filter)> onFilterChanged;
        std::function<void(int mode)> onSortChanged;
        std::function<void()> onReset;
    };

    DexBrowserComponent(juce::String title, juce::String subtitle,
                        const juce::Array<tarnwhistle::LibraryEntry>& entries,
                        const juce::String& activeEntryId, const juce::String& searchText,
                        bool favouritesOnly, int filter, int sortMode, HeaderActions headerActions,
                        DexCardComponent::Callbacks callbacks, juce::String storeFailure = {});
    ~DexBrowserComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Filters, sorts, writes the header texts and replaces the grid. */
    void refreshLibraryGrid();

    DexGridComponent* getGrid() const { return grid.get(); }

private:
    juce::String title, subtitle;
    HeaderActions headerActions;
    juce::Array<tarnwhistle::LibraryEntry> entries;
    juce::String activeEntryId;
    juce::String searchText;
    bool favouritesOnly;
    int filter;
    int sortMode;
    DexCardComponent::Callbacks callbacks;
    juce::String storeFailure;
    juce::Label titleLabel, summaryLabel, descriptionLabel;
    juce::TextEditor searchEditor;
    juce::TextButton favouritesButton, resetButton, closeButton;
    juce::ComboBox filterBox, sortBox;
    juce::Viewport viewport;
    std::unique_ptr<DexGridComponent> grid;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DexBrowserComponent)
};
