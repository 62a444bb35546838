/*
 * Builds the library browser window: header labels, a control row for search, favourites, filter,
 * sort, reset and close, and a vertically scrolling grid of cards. The constructor copies the
 * entry snapshot and the starting view settings, clamped to their ranges, then wires each control.
 * Each control change updates its member, reports it through the matching HeaderActions callback
 * if one is set, and calls refreshLibraryGrid. refreshLibraryGrid filters and sorts the stored
 * copy, rewrites the summary and description, and swaps a new DexGridComponent into the viewport.
 * resized lays the header out from the top down and sizes the grid to the viewport width and the
 * height its cards need.
 */
#include "browsers/DexBrowserComponent.h"

#include "browsers/BrowserControls.h"
#include "browsers/DialogSupport.h"
#include "browsers/LibraryBrowsing.h"
#include "look/Palette.h"

using namespace tarnwhistle;

// Filter is clamped to 0..2 and sort to 0..3, so a filterValue of 5 is stored as 2. searchText is
// trimmed, while the editor at setUpSearchEditor still receives the untrimmed string.
DexBrowserComponent::DexBrowserComponent(juce::String titleText, juce::String subtitleText,
                                         const juce::Array<LibraryEntry>& snapshot,
                                         const juce::String& activeId, const juce::String& search,
                                         bool favourites, int filterValue, int sort, HeaderActions actions,
                                         DexCardComponent::Callbacks cardCallbacks, juce::String failure)
    : title(std::move(titleText)), subtitle(std::move(subtitleText)), headerActions(std::move(actions)),
      entries(snapshot), activeEntryId(activeId), searchText(search.trim()), favouritesOnly(favourites),
      filter(juce::jlimit(0, 2, filterValue)), sortMode(juce::jlimit(0, 3, sort)),
      callbacks(std::move(cardCallbacks)), storeFailure(std::move(failure))
{
    setUpBrowserHeaderLabels(*this, titleLabel, summaryLabel, descriptionLabel, title);
    // A non-empty failure colours the summary as a warning; refreshLibraryGrid then writes the
    // failure text there in place of the counts.
    if (storeFailure.isNotEmpty())
        summaryLabel.setColour(juce::Label::textColourId, warningColour);

    setUpSearchEditor(searchEditor, search);
    addAndMakeVisible(searchEditor);

    setUpDialogButton(*this, favouritesButton, favouritesOnly ? "FAVES ON" : "FAVES OFF");
    setUpDialogButton(*this, resetButton, "RESET");
    setUpDialogButton(*this, closeButton, "CLOSE");
    favouritesButton.setComponentID("favouritesButton");
    resetButton.setComponentID("resetButton");
    closeButton.setComponentID("closeButton");

    filterBox.addItem("All entries", 1);
    filterBox.addItem("Needs review", 2);
    filterBox.addItem("Archived", 3);
    // Combo ids are the filter plus one, clamped to 1..3. A filterValue of -1 selects id 1 (All
    // entries) and 7 selects id 3 (Archived), which matches the clamped member.
    filterBox.setSelectedId(filterValue < 0 ? 1 : juce::jmin(filterValue + 1, 3), juce::dontSendNotification);
    filterBox.setComponentID("filterBox");
    addAndMakeVisible(filterBox);
    sortBox.addItem("Recent", 1);
    sortBox.addItem("Name", 2);
    sortBox.addItem("Family", 3);
    sortBox.addItem("Confidence", 4);
    // Same mapping for sort: ids 1..4 stand for modes 0..3.
    sortBox.setSelectedId(juce::jlimit(1, 4, sort + 1), juce::dontSendNotification);
    sortBox.setComponentID("sortBox");
    addAndMakeVisible(sortBox);

    searchEditor.onTextChange = [this]
    {
        // Trimming makes a whitespace-only search count as empty, so it neither narrows the view
        // nor enables RESET.
        searchText = searchEditor.getText().trim();
        if (headerActions.onSearchChanged)
            headerActions.onSearchChanged(searchText);
        refreshLibraryGrid();
    };
    favouritesButton.onClick = [this]
    {
        favouritesOnly = !favouritesOnly;
        favouritesButton.setButtonText(favouritesOnly ? "FAVES ON" : "FAVES OFF");
        if (headerActions.onFavouritesOnlyChanged)
            headerActions.onFavouritesOnlyChanged(favouritesOnly);
        refreshLibraryGrid();
    };
    filterBox.onChange = [this]
    {
        // getSelectedId returns 0 when nothing is selected; the clamp turns the resulting -1 into
        // 0, which means all entries.
        filter = juce::jlimit(0, 2, filterBox.getSelectedId() - 1);
        if (headerActions.onFilterChanged)
            headerActions.onFilterChanged(filter);
        refreshLibraryGrid();
    };
    sortBox.onChange = [this]
    {
        sortMode = juce::jlimit(0, 3, sortBox.getSelectedId() - 1);
        if (headerActions.onSortChanged)
            headerActions.onSortChanged(sortMode);
        refreshLibraryGrid();
    };
    resetButton.onClick = [this]
    {
        // The controls are reset with dontSendNotification so their own handlers do not fire and
        // report each change one by one. Only onReset is reported, followed by a single refresh.
        searchText = {};
        searchEditor.setText({}, juce::dontSendNotification);
        favouritesOnly = false;
        favouritesButton.setButtonText("FAVES OFF");
        filter = 0;
        filterBox.setSelectedId(1, juce::dontSendNotification);
        sortMode = 0;
        sortBox.setSelectedId(1, juce::dontSendNotification);
        if (headerActions.onReset)
            headerActions.onReset();
        refreshLibraryGrid();
    };
    closeButton.onClick = [this] { dismissDialogWindow(this); };

    // Only the vertical scrollbar is shown; the grid's width follows the viewport in resized, so
    // there is nothing to scroll sideways.
    viewport.setScrollBarsShown(true, false);
    viewport.setComponentID("viewport");
    addAndMakeVisible(viewport);

    refreshLibraryGrid();
}

DexBrowserComponent::~DexBrowserComponent()
{
    // grid is declared after viewport, so it is destroyed first. Detaching it here keeps the
    // viewport from pointing at a deleted component while members are torn down.
    viewport.setViewedComponent(nullptr, false);
}

void DexBrowserComponent::refreshLibraryGrid()
{
    juce::Array<LibraryEntry> shown;
    for (const auto& entry : entries)
    {
        if (favouritesOnly && !entry.favorite)
            continue;
        // Filter 0 skips this test; 1 or 2 keeps only entries whose status, read as an int, equals
        // the filter.
        if ((filter == 1 || filter == 2) && static_cast<int>(entry.status) != filter)
            continue;
        if (!entryMatchesSearch(entry, searchText))
            continue;
        shown.add(entry);
    }
    sortEntries(shown, librarySortLess, sortMode);

    // The total counts every stored entry, not only the ones shown.
    const auto total = entries.size();
    const juce::String filterWord = filter == 1 ? "needs review" : (filter == 2 ? "archived" : "all entries");
    const juce::String sortWord =
        sortMode == 1 ? "name" : (sortMode == 2 ? "family" : (sortMode == 3 ? "confidence" : "recent"));
    // One entry shown of twelve, with filter 0 and sort 1, reads "1 buddy showing  |  12 saved
    // entries  |  all entries  |  sort name".
    summaryLabel.setText(storeFailure.isNotEmpty()
                             ? storeFailure
                             : juce::String(shown.size()) + " buddy" + (shown.size() == 1 ? "" : "s") +
                                   " showing  |  " + juce::String(total) + " " +
                                   (total == 1 ? "saved entry" : "saved entries") + "  |  " + filterWord +
                                   "  |  sort " + sortWord,
                         juce::dontSendNotification);

    auto description = subtitle;
    if (filter == 1)
        description << "  Showing only entries that still need review.";
    else if (filter == 2)
        description << "  Showing only archived entries.";
    if (favouritesOnly)
        description << "  Favorites only.";
    if (searchText.isNotEmpty())
        description << "  Search: " << searchText;
    descriptionLabel.setText(description, juce::dontSendNotification);

    // RESET is enabled only while some setting differs from its default.
    resetButton.setEnabled(favouritesOnly || searchText.isNotEmpty() || sortMode != 0 || filter != 0);

    // The old grid is detached before make_unique's assignment deletes it, so the viewport never
    // holds a dangling pointer.
    viewport.setViewedComponent(nullptr, false);
    // The empty-state wording is chosen here: a store failure comes first, then "narrowed" (any
    // filter or search set), then the plain empty library. Sort alone does not count as narrowing.
    const auto narrowed = favouritesOnly || searchText.isNotEmpty() || filter != 0;
    const auto failing = storeFailure.isNotEmpty();
    grid = std::make_unique<DexGridComponent>(
        shown, activeEntryId, callbacks, false, 1,
        failing    ? storeFailure
        : narrowed ? "No saved buddies match this view"
                   : "No saved buddies yet",
        failing    ? "Saved buddies show here once the library can be read."
        : narrowed ? "Try another search, switch off favorites, or reset the filters."
                   : "Capture an IR to add a new buddy to your library.",
        failing);
    grid->setComponentID("grid");
    viewport.setViewedComponent(grid.get(), false);
    // The new grid only gets its size in resized, so this call is needed before it can show.
    resized();
    repaint();
}

void DexBrowserComponent::paint(juce::Graphics& g)
{
    drawBrowserPanel(g, getLocalBounds().toFloat(), chamberColour, 1.0f, 0.97f, true, panelColour);
}

void DexBrowserComponent::resized()
{
    // The header heights stack to 38 + 20 + 6 + 32 + 12 px inside an 18 px margin, and the control
    // row follows.
    auto area = getLocalBounds().reduced(18);
    titleLabel.setBounds(takeTop(area, 38));
    summaryLabel.setBounds(takeTop(area, 20));
    takeTop(area, 6);
    // The subtitle with the view's notes runs to two lines at this width.
    descriptionLabel.setBounds(takeTop(area, 32));
    takeTop(area, 12);

    // The row is filled from the right. The fixed widths and gaps add up to 642 px, so the search
    // editor gets the row width less 642.
    auto row = takeTop(area, 30);
    closeButton.setBounds(takeRight(row, 100));
    takeRight(row, 8);
    resetButton.setBounds(takeRight(row, 88));
    takeRight(row, 8);
    sortBox.setBounds(takeRight(row, 148));
    takeRight(row, 8);
    filterBox.setBounds(takeRight(row, 156));
    takeRight(row, 8);
    favouritesButton.setBounds(takeRight(row, 110));
    takeRight(row, 8);
    searchEditor.setBounds(row);

    takeTop(area, 12);
    viewport.setBounds(area);
    // The grid is 10 px narrower than the viewport and at least 1 px wide. Its height comes from
    // heightForCards, so three cards give 220 × 3 + 12 × 2 + 8 = 692 px.
    if (grid != nullptr)
        grid->setSize(juce::jmax(1, viewport.getWidth() - 10),
                      DexGridComponent::heightForCards(false, grid->getNumCards()));
}
