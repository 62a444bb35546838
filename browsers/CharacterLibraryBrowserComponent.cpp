/*
 * Shows the saved IR library as a grid of cards, one page at a time, filtered by favourites and
 * search text and ordered by one of six sorts, with a drop zone above it that starts a capture.
 * Each control updates its own state, goes back to the first page, reports the change through
 * headerActions and forces refreshIrLibrary. That method reads the entries, the store failure, the
 * capture progress, the copy note and the copy-due text from the processor, then rebuilds the
 * grid. A 6 Hz timer calls it unforced; those calls stop early unless the capture counters moved
 * or a periodic check found the note or the copy-due text changed, and they wait while a card is
 * being renamed. The summary line can wrap to three lines, and resized sizes it from the
 * summaryWraps flag that refresh sets.
 */
#include "browsers/CharacterLibraryBrowserComponent.h"

#include "browsers/BrowserControls.h"
#include "browsers/DialogSupport.h"
#include "browsers/LibraryBrowsing.h"
#include "look/Palette.h"
#include "plugin/SkelvaneAudioProcessor.h"

using namespace tarnwhistle;

namespace
{
// When readWhole is false the count of items is not known, so the text says "Many" in place of a
// number.
juce::String noteSummary(const LegacyCopyNote& note)
{
    const auto path = note.file.getFullPathName();
    if (!note.readWhole)
        return "Many items of the older data folder were not copied: they are listed in " + path;
    if (note.items == 1)
        return "1 item of the older data folder was not copied: it is listed in " + path;
    return juce::String(note.items) + " items of the older data folder were not copied: they are listed in " +
           path;
}

/** The lines the label's text wraps to at that width, no more than maxLines. */
int wrappedLines(const juce::Label& label, int width, int maxLines)
{
    // Lays the text out with the label's own font, at the width less the label's border, so the
    // count matches how the label will wrap. The result is clamped to at least 1 line and at most
    // maxLines.
    juce::AttributedString text;
    text.append(label.getText(), label.getFont());
    text.setWordWrap(juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout(text, static_cast<float>(width - label.getBorderSize().getLeftAndRight()));
    return juce::jlimit(1, maxLines, layout.getNumLines());
}
} // namespace

// sortMode is clamped to 0..5, and the sort box uses ids 1..6, so an id is always the mode plus 1.
CharacterLibraryBrowserComponent::CharacterLibraryBrowserComponent(SkelvaneAudioProcessor& owner,
                                                                   const juce::String& search, bool favourites,
                                                                   int sort, HeaderActions actions,
                                                                   DexCardComponent::Callbacks cardCallbacks)
    : CaptureDropTargetComponent(owner), headerActions(std::move(actions)), searchText(search.trim()),
      favouritesOnly(favourites), sortMode(juce::jlimit(0, 5, sort)), callbacks(std::move(cardCallbacks))
{
    setUpBrowserHeaderLabels(*this, titleLabel, summaryLabel, descriptionLabel, "IR LIBRARY");
    // The line's box is made as tall as its words wrap to: drawn squeezed
    // onto fewer lines, it would leave a gap where the rest should be.
    summaryLabel.setMinimumHorizontalScale(1.0f);
    // The hint and the capture state under it read from the top.
    descriptionLabel.setJustificationType(juce::Justification::topLeft);
    setUpBrowserLabel(failureLabel, 12.5f, true, warningColour);
    failureLabel.setComponentID("failureLabel");
    addChildComponent(failureLabel);

    setUpSearchEditor(searchEditor, search);
    addAndMakeVisible(searchEditor);

    setUpDialogButton(*this, favouritesButton, favouritesOnly ? "FAVES ON" : "FAVES OFF");
    setUpDialogButton(*this, prevButton, "PREV");
    setUpDialogButton(*this, nextButton, "NEXT");
    favouritesButton.setComponentID("favouritesButton");
    prevButton.setComponentID("prevButton");
    nextButton.setComponentID("nextButton");

    for (const auto& [id, text] : {std::pair{1, "Recent"}, {2, "Tail Length"}, {3, "Family"}, {4, "Traits"},
                                   {5, "Favorite"}, {6, "Confidence"}})
        sortBox.addItem(text, id);
    // A negative sort selects the first item; a sort past the end selects the last, so 9 selects
    // id 6.
    sortBox.setSelectedId(sort < 0 ? 1 : juce::jlimit(1, 6, sort + 1), juce::dontSendNotification);
    sortBox.setComponentID("sortBox");
    addAndMakeVisible(sortBox);
    pageSizeBox.addItem("50 / PAGE", 1);
    pageSizeBox.addItem("100 / PAGE", 2);
    pageSizeBox.setSelectedId(1, juce::dontSendNotification);
    pageSizeBox.setComponentID("pageSizeBox");
    addAndMakeVisible(pageSizeBox);

    pageLabel.setFont(juce::Font(12.0f, juce::Font::bold));
    pageLabel.setColour(juce::Label::textColourId, mutedTextColour.withAlpha(0.9f));
    pageLabel.setJustificationType(juce::Justification::centredLeft);
    pageLabel.setComponentID("pageLabel");
    addAndMakeVisible(pageLabel);

    searchEditor.onTextChange = [this]
    {
        // Every filter change goes back to page 0 and forces a rebuild, which skips both the
        // counter check and the rename guard.
        searchText = searchEditor.getText().trim();
        pageIndex = 0;
        if (headerActions.onSearchChanged)
            headerActions.onSearchChanged(searchText);
        refreshIrLibrary(true);
    };
    favouritesButton.onClick = [this]
    {
        favouritesOnly = !favouritesOnly;
        pageIndex = 0;
        favouritesButton.setButtonText(favouritesOnly ? "FAVES ON" : "FAVES OFF");
        if (headerActions.onFavouritesOnlyChanged)
            headerActions.onFavouritesOnlyChanged(favouritesOnly);
        refreshIrLibrary(true);
    };
    sortBox.onChange = [this]
    {
        sortMode = juce::jlimit(0, 5, sortBox.getSelectedId() - 1);
        pageIndex = 0;
        if (headerActions.onSortChanged)
            headerActions.onSortChanged(sortMode);
        refreshIrLibrary(true);
    };
    pageSizeBox.onChange = [this]
    {
        // Any id other than 2 means 50 a page.
        pageSize = pageSizeBox.getSelectedId() == 2 ? 100 : 50;
        pageIndex = 0;
        refreshIrLibrary(true);
    };
    prevButton.onClick = [this]
    {
        if (pageIndex > 0)
        {
            --pageIndex;
            refreshIrLibrary(true);
        }
    };
    nextButton.onClick = [this]
    {
        // Not bounded here: refreshIrLibrary clamps pageIndex to the last page.
        ++pageIndex;
        refreshIrLibrary(true);
    };

    viewport.setScrollBarsShown(true, false);
    viewport.setComponentID("viewport");
    addAndMakeVisible(viewport);

    // Builds the first page before the timer starts, so the window never shows without a grid.
    refreshIrLibrary(true);
    startTimerHz(6);
}

CharacterLibraryBrowserComponent::~CharacterLibraryBrowserComponent()
{
    stopTimer();
    // The viewport holds the grid without owning it, and grid is destroyed before viewport.
    // Detaching the grid first keeps the viewport from ever holding a destroyed component.
    viewport.setViewedComponent(nullptr, false);
}

void CharacterLibraryBrowserComponent::timerCallback()
{
    refreshIrLibrary(false);
}

bool CharacterLibraryBrowserComponent::isRenamingACard() const
{
    if (grid == nullptr)
        return false;
    // Any card with its editor open counts as renaming.
    for (int i = 0; i < grid->getNumCards(); ++i)
        if (grid->getCard(i)->isRenaming())
            return true;
    return false;
}

void CharacterLibraryBrowserComponent::refreshIrLibrary(bool force)
{
    // The user removes the note, or edits it, and another instance brings
    // the copy in, without anything of ours moving: one look at the note's
    // file and at the copy's marks every few seconds tells.
    if (!force && (note.has_value() || copyDue.isNotEmpty()) && ++ticksSinceNoteChecked >= noteCheckTicks)
    {
        // Counted only while a note or a copy-due text exists. At 6 Hz with noteCheckTicks 18,
        // this runs every three seconds. The flags are or-ed in, so a change that is found stays
        // pending until a rebuild clears it.
        ticksSinceNoteChecked = 0;
        noteChanged = noteChanged || (note.has_value() && !legacyCopyNoteIsUnchanged(*note));
        copyDueChanged = copyDueChanged || processor.getLegacyCopyDue() != copyDue;
    }
    // Compared with the snapshot taken at the last rebuild; equal counters with no pending change
    // mean there is nothing new to show.
    const auto counters = CaptureWindowCounters::of(processor);
    if (!force && counters == seenCounters && !noteChanged && !copyDueChanged)
        return;
    // The counters stay unseen, so the rebuild follows once the rename is done.
    if (!force && isRenamingACard())
        return;
    // Taken only once a rebuild is certain, so a tick held back by a rename sees the change again
    // on the next tick.
    seenCounters = counters;
    const auto batchRunning = counters.batchRunning;

    lastCaptureProgress = processor.getCaptureProgress();
    // The listing is where a copy that is due is tried again.
    const auto entries = processor.getLibraryEntries(false);
    // The old text is kept so that a change in the copy-due text can prompt a fresh look for a
    // note.
    const auto wasDue = copyDue;
    copyDue = processor.getLegacyCopyDue();
    copyDueChanged = false;
    // A note follows a copy that arrives. A note already shown is looked for
    // again only once it changed: a capture moves the counter many times a
    // second.
    if (noteChanged ||
        (!note.has_value() && (counters.libraryVersion != seenLibraryVersion || wasDue != copyDue)))
    {
        note = processor.getLegacyCopyNote();
        noteChanged = false;
        ticksSinceNoteChecked = 0;
    }
    // Updated on every rebuild, even one that kept the note, so only a later version change can
    // start the next lookup.
    seenLibraryVersion = counters.libraryVersion;
    const auto activeId = processor.getActiveLibraryEntryId();
    // A library that could not be listed is said where its counts and cards
    // would be: the empty list it gave is no empty library.
    const auto storeFailure = processor.getStoreFailure(SkelvaneAudioProcessor::Store::library);

    // Filters before sorting and paging, so the page counts cover only what matches.
    juce::Array<LibraryEntry> kept;
    for (const auto& entry : entries)
        if ((!favouritesOnly || entry.favorite) && entryMatchesSearch(entry, searchText))
            kept.add(entry);
    sortEntries(kept, irLibrarySortLess, sortMode);

    const auto count = kept.size();
    // Ceiling division with at least one page. For 120 entries at 50 a page: 3 pages, and page 3
    // gives first 100 and end 120, shown as "101-120 of 120". With no entries, first and end are
    // both 0 and the label reads "0 of 0".
    const auto pageCount = juce::jmax(1, (count + pageSize - 1) / pageSize);
    pageIndex = juce::jlimit(0, pageCount - 1, pageIndex);
    const auto first = juce::jmin(pageIndex * pageSize, juce::jmax(0, count - 1));
    const auto end = juce::jmin(first + pageSize, count);

    // Empty while the store failed, since the summary line carries the failure instead.
    pageLabel.setText(storeFailure.isNotEmpty() ? juce::String()
                      : count == 0
                          ? juce::String("0 of 0")
                          : juce::String(first + 1) + "-" + juce::String(end) + " of " + juce::String(count),
                      juce::dontSendNotification);
    prevButton.setEnabled(pageIndex > 0);
    nextButton.setEnabled(pageIndex + 1 < pageCount);
    // Keeps the box in step with pageSize without firing its onChange, which would reset the page.
    pageSizeBox.setSelectedId(pageSize == 100 ? 2 : 1, juce::dontSendNotification);

    const auto total = entries.size();
    const juce::String sortWords[] = {"recent first",     "sorted by tail",  "sorted by family",
                                      "sorted by traits", "favorites first", "sorted by confidence"};
    // A copy that is due, and then the note of the copy, which lies in a
    // folder the user never looks at, are said here while they are there;
    // the counts stay in the page line.
    const auto showsCopyDue = storeFailure.isEmpty() && copyDue.isNotEmpty();
    const auto showsNote = storeFailure.isEmpty() && !showsCopyDue && note.has_value();
    // Only the copy-due text and the note, which hold long paths or reasons, are measured for
    // wrapping in resized.
    summaryWraps = showsCopyDue || showsNote;
    summaryLabel.setText(storeFailure.isNotEmpty() ? storeFailure
                         : showsCopyDue            ? copyDue
                         : showsNote               ? noteSummary(*note)
                                     : juce::String(count) + " " + (count == 1 ? "entry" : "entries") +
                                           " showing  |  " + juce::String(total) + " " +
                                           (total == 1 ? "saved IR" : "saved IRs") + "  |  " +
                                           sortWords[juce::jlimit(0, 5, sortMode)] + "  |  page " +
                                           juce::String(pageIndex + 1) + " / " + juce::String(pageCount),
                         juce::dontSendNotification);
    // Any failure, copy-due text or note shows in the warning colour, so it stands apart from the
    // ordinary counts.
    summaryLabel.setColour(juce::Label::textColourId, storeFailure.isNotEmpty() || summaryWraps
                                                          ? warningColour
                                                          : mutedTextColour.withAlpha(0.92f));

    juce::String description = "Choose a Base Character in the main view, then load, capture, and sort IR here "
                               "for audition and merge.\n";
    // Only one state line is added: a running batch first, then a single capture's outcome, then
    // the hint when nothing has been captured, and otherwise the latest drop's counts.
    if (batchRunning)
        description << "  Analyzing " << lastCaptureProgress.processed << " / " << lastCaptureProgress.total << ".";
    else if (lastCaptureProgress.outcome.isNotEmpty())
        description << "  " << lastCaptureProgress.outcome; // what a single source's capture came to
    else if (lastCaptureProgress.total < 1)
        description << "  Click or drop IRs above to capture new IR, or use a saved entry to place it in LOADED IR.";
    else
        description << "  Latest drop: " << lastCaptureProgress.processed << " analysed  |  "
                    << (lastCaptureProgress.added + lastCaptureProgress.review) << " saved.";
    if (favouritesOnly)
        description << "  Favorites only.";
    if (searchText.isNotEmpty())
        description << "  Search: " << searchText;
    descriptionLabel.setText(description, juce::dontSendNotification);

    // Why the last IR action failed stands on a line of its own, apart from
    // the help, until the next IR action succeeds.
    const auto failure = batchRunning ? juce::String() : processor.getIrActionFailure();
    failureLabel.setText(failure, juce::dontSendNotification);
    failureLabel.setVisible(failure.isNotEmpty());

    // Detached before the old grid is replaced below, so the viewport never points at the
    // destroyed grid.
    viewport.setViewedComponent(nullptr, false);
    juce::Array<LibraryEntry> page;
    for (int i = first; i < end; ++i)
        page.add(kept.getReference(i));
    const auto failing = storeFailure.isNotEmpty();
    // The grid receives only this page's entries. It also receives either the store failure texts
    // or the no-match texts to show when it is empty, with the failing flag telling which pair.
    grid = std::make_unique<DexGridComponent>(
        page, activeId, callbacks, true, first + 1, failing ? storeFailure : "No saved IR matches this view",
        failing ? "Saved IRs show here once the library can be read."
                : "Try clearing search, changing sort, or capture a new IR.",
        failing);
    grid->setComponentID("grid");
    viewport.setViewedComponent(grid.get(), false);
    // resized sizes the new grid to its card count.
    resized();
    repaint();
}

void CharacterLibraryBrowserComponent::paint(juce::Graphics& g)
{
    drawBrowserPanel(g, getLocalBounds().toFloat(), titleColour, 1.0f, 0.97f, true, panelColour);

    // An empty drop zone, before the first layout, draws nothing past the panel.
    if (dropZoneArea.getWidth() <= 0 || dropZoneArea.getHeight() <= 0)
        return;

    const auto zone = dropZoneArea.toFloat();
    g.setColour(fieldColour);
    g.fillRoundedRectangle(zone, 14.0f);
    g.setColour(paletteWhite.withAlpha(0.72f));
    g.drawRoundedRectangle(zone, 14.0f, 2.0f);

    // The coloured strip is at most 14 px, and it turns to the track colour while files hover over
    // the zone.
    const auto strip = juce::jmin(zone.getHeight(), 14.0f);
    g.setColour(dragHover ? trackColour : titleColour);
    g.fillRoundedRectangle(zone.withHeight(strip), 10.0f);

    const auto x = dropZoneArea.getX() + 22;
    const auto width = juce::jmax(0, dropZoneArea.getWidth() - 44);
    const auto headlineTop = dropZoneArea.getY() + static_cast<int>(strip) + 18;
    // The headline starts 18 px under the strip and keeps 36 px of the zone for the strip's
    // margins and the text below; it is capped at 34 px.
    const auto headlineHeight =
        juce::jmin(juce::jmax(0, dropZoneArea.getHeight() - static_cast<int>(strip) - 36), 34);
    g.setColour(textColour.withAlpha(0.98f));
    g.setFont(juce::Font(26.0f, juce::Font::bold));
    g.drawFittedText(dragHover ? "DROP TO CAPTURE NEW IR" : "CLICK OR DROP IR FILES OR FOLDERS HERE",
                     {x, headlineTop, width, headlineHeight}, juce::Justification::centredLeft, 2);

    const auto rest = juce::jmax(0, dropZoneArea.getBottom() - (headlineTop + headlineHeight));
    g.setColour(mutedTextColour.withAlpha(0.94f));
    g.setFont(juce::Font(13.5f, juce::Font::plain));
    g.drawFittedText(dragHover ? "Release now to analyse and save those IRs into the library."
                               : "This is the IR Library. Click for a chooser, or drop files directly to analyse them.",
                     {x, headlineTop + headlineHeight, width, juce::jmin(rest, 34)}, juce::Justification::centredLeft,
                     3);

    g.setColour(accentColour);
    g.fillRect(zone.getX() + 22.0f, zone.getBottom() - 16.0f, 0.42f * zone.getWidth(), 4.0f);
}

void CharacterLibraryBrowserComponent::resized()
{
    auto area = getLocalBounds().reduced(18);
    titleLabel.setBounds(takeTop(area, 38));
    // The note's path, or the reason the copy is not in, is long: the line
    // wraps, and all below moves down.
    const auto summaryLines = summaryWraps ? wrappedLines(summaryLabel, area.getWidth(), 3) : 1;
    // A single line gets a fixed 20 px. Wrapped lines get their count times the font height plus
    // 6, so three lines at a 14 px font take 48 px.
    const auto lineHeight = juce::roundToInt(summaryLabel.getFont().getHeight());
    summaryLabel.setBounds(takeTop(area, summaryLines == 1 ? 20 : summaryLines * lineHeight + 6));
    takeTop(area, 6);
    // Two lines: the standing hint and the capture state under it.
    descriptionLabel.setBounds(takeTop(area, 34));
    // A failure's line takes room only while there is one.
    if (failureLabel.isVisible())
        failureLabel.setBounds(takeTop(area, 18));
    takeTop(area, 10);
    // Kept for paint and mouseUp, which draw the zone and test clicks against it.
    dropZoneArea = takeTop(area, 118);
    takeTop(area, 12);

    auto firstRow = takeTop(area, 30);
    sortBox.setBounds(takeRight(firstRow, 176));
    takeRight(firstRow, 8);
    favouritesButton.setBounds(takeRight(firstRow, 110));
    takeRight(firstRow, 8);
    searchEditor.setBounds(firstRow);

    takeTop(area, 8);
    auto secondRow = takeTop(area, 28);
    nextButton.setBounds(takeRight(secondRow, 84));
    takeRight(secondRow, 8);
    prevButton.setBounds(takeRight(secondRow, 84));
    takeRight(secondRow, 8);
    pageSizeBox.setBounds(takeRight(secondRow, 132));
    pageLabel.setBounds(secondRow);

    takeTop(area, 12);
    viewport.setBounds(area);
    // Only the width follows the viewport, less 10 px; the height comes from the card count, so
    // the viewport scrolls vertically.
    if (grid != nullptr)
        grid->setSize(juce::jmax(1, viewport.getWidth() - 10),
                      DexGridComponent::heightForCards(true, grid->getNumCards()));
}

void CharacterLibraryBrowserComponent::mouseUp(const juce::MouseEvent& event)
{
    // A click inside the drop zone asks the owner to open the source chooser.
    if (dropZoneArea.contains(event.getPosition()) && headerActions.onChooseSource)
        headerActions.onChooseSource();
}

void CharacterLibraryBrowserComponent::droppedCaptureStarted()
{
    // Forced so the capture's progress shows at once, instead of waiting for the next tick.
    refreshIrLibrary(true);
}
