/*
 * Shows the capture lab: a drop zone, five progress chips, header text, the latest result lines
 * and a grid of library cards stored from the current drop. All of it is read from the processor
 * by refreshCaptureLab, which a 6 Hz timer calls unforced, so it rebuilds only when the capture
 * counters change; the constructor and the start of a drop force it. The progress it stores is
 * what paint draws from, inside the areas that resized computes. The buttons and a click in the
 * drop zone first dismiss the window, then run their header action.
 */
#include "browsers/CaptureBrowserComponent.h"

#include "browsers/BrowserControls.h"
#include "browsers/DialogSupport.h"
#include "look/Palette.h"
#include "plugin/SkelvaneAudioProcessor.h"

#include <set>

using namespace tarnwhistle;

namespace
{
/** Three columns with 8-pixel gaps; the spare pixels go to the first ones. */
std::array<juce::Rectangle<int>, 3> threeColumns(juce::Rectangle<int> row)
{
    const auto width = row.getWidth();
    // Two 8-pixel gaps are set aside first. For a 102-pixel row, 86 remain, giving base 28 and
    // spare 2, so the columns are 29, 29 and 28. A row under 16 pixels gives zero-width columns,
    // and each jmin keeps every cut within what is left.
    const auto base = juce::jmax(0, width - 16) / 3;
    const auto spare = juce::jmax(0, width - 16) % 3;
    std::array<juce::Rectangle<int>, 3> columns;
    columns[0] = row.removeFromLeft(juce::jmin(row.getWidth(), base + (spare > 0 ? 1 : 0)));
    row.removeFromLeft(juce::jmin(row.getWidth(), 8));
    columns[1] = row.removeFromLeft(juce::jmin(row.getWidth(), base + (spare == 2 ? 1 : 0)));
    row.removeFromLeft(juce::jmin(row.getWidth(), 8));
    columns[2] = row.removeFromLeft(juce::jmin(row.getWidth(), base));
    return columns;
}
} // namespace

CaptureBrowserComponent::CaptureBrowserComponent(SkelvaneAudioProcessor& owner, HeaderActions actions,
                                                 DexCardComponent::Callbacks cardCallbacks)
    : CaptureDropTargetComponent(owner), headerActions(std::move(actions)),
      callbacks(std::move(cardCallbacks))
{
    titleLabel.setText("CAPTURE LAB", juce::dontSendNotification);
    setUpBrowserLabel(titleLabel, 26.0f, true, textColour.withAlpha(0.98f));
    setUpBrowserLabel(headlineLabel, 14.0f, true, mutedTextColour.withAlpha(0.92f));
    setUpBrowserLabel(hintLabel, 12.5f, false, mutedTextColour.withAlpha(0.86f));
    setUpBrowserLabel(resultsLabel, 12.0f, false, mutedTextColour.withAlpha(0.88f));
    hintLabel.setJustificationType(juce::Justification::topLeft);
    resultsLabel.setJustificationType(juce::Justification::topLeft);
    titleLabel.setComponentID("titleLabel");
    headlineLabel.setComponentID("headlineLabel");
    hintLabel.setComponentID("hintLabel");
    resultsLabel.setComponentID("resultsLabel");
    for (auto* label : {&titleLabel, &headlineLabel, &hintLabel, &resultsLabel})
        addAndMakeVisible(label);

    setUpDialogButton(*this, openReviewButton, "OPEN REVIEW IN LIBRARY");
    setUpDialogButton(*this, openLibraryButton, "OPEN LIBRARY");
    setUpDialogButton(*this, closeButton, "CLOSE");
    openReviewButton.setComponentID("openReviewButton");
    openLibraryButton.setComponentID("openLibraryButton");
    closeButton.setComponentID("closeButton");
    openReviewButton.onClick = [this]
    {
        dismissDialogWindow(this);
        // An empty action is skipped, so the button then only closes the window.
        if (headerActions.onOpenReview)
            headerActions.onOpenReview();
    };
    openLibraryButton.onClick = [this]
    {
        dismissDialogWindow(this);
        if (headerActions.onOpenLibrary)
            headerActions.onOpenLibrary();
    };
    closeButton.onClick = [this] { dismissDialogWindow(this); };

    gridViewport.setScrollBarsShown(true, false);
    gridViewport.setComponentID("gridViewport");
    addAndMakeVisible(gridViewport);

    // Forced, so the lab is filled even when the counters already equal seenCounters; after this
    // the timer rebuilds only on change.
    refreshCaptureLab(true);
    startTimerHz(6);
}

CaptureBrowserComponent::~CaptureBrowserComponent()
{
    // The timer stops first so that no refresh runs during teardown. The viewport is then detached
    // before the grid is freed, because it was given the grid with false and so does not own it.
    stopTimer();
    gridViewport.setViewedComponent(nullptr, false);
    grid.reset();
}

void CaptureBrowserComponent::timerCallback()
{
    refreshCaptureLab(false);
}

juce::String CaptureBrowserComponent::captureResultLine(const CaptureRow& row)
{
    // A status outside the four cases leaves the tag empty. For example, an added row "hall.wav"
    // with family "Plate", confidence 0.873 and no message gives "[Accepted] hall.wav  |  Plate  |
    // 87%"; a confidence of 0 drops the percentage.
    juce::String tag;
    switch (row.status)
    {
    case CaptureRowStatus::added:
        tag = "Accepted";
        break;
    case CaptureRowStatus::needsReview:
        tag = "Review";
        break;
    case CaptureRowStatus::rejected:
        tag = "Rejected";
        break;
    case CaptureRowStatus::merged:
        tag = "Merged";
        break;
    }
    auto line = "[" + tag + "] " + row.fileName;
    if (row.family.isNotEmpty())
        line << "  |  " << row.family;
    if (row.confidence > 0.0f)
        line << "  |  " << juce::roundToInt(row.confidence * 100.0f) << "%";
    if (row.message.isNotEmpty())
        line << "  |  " << row.message;
    return line;
}

void CaptureBrowserComponent::refreshCaptureLab(bool force)
{
    const auto counters = CaptureWindowCounters::of(processor);
    // An unforced call with counters unchanged returns before anything is read or rebuilt.
    if (!force && counters == seenCounters)
        return;
    seenCounters = counters;
    const auto running = counters.batchRunning;

    // Kept in a member because paint draws the chips from it between refreshes.
    lastCaptureProgress = processor.getCaptureProgress();
    const auto rows = processor.getCaptureRows();
    const auto entries = processor.getLibraryEntries(true);
    const auto activeId = processor.getActiveLibraryEntryId();
    // The cards of this drop are found in the library: one that could not be
    // listed is no drop that stored nothing.
    const auto storeFailure = processor.getStoreFailure(SkelvaneAudioProcessor::Store::library);

    juce::StringArray lines;
    // Only the first five rows become text, which matches the five lines that resized gives the
    // results label.
    for (int i = 0; i < juce::jmin(5, rows.size()); ++i)
        lines.add(captureResultLine(rows.getReference(i)));

    juce::Array<LibraryEntry> gridEntries;
    std::set<juce::String> taken;
    // Cards follow row order, and each entry id is taken once. A row with no entry id, or one
    // whose entry is not in the library listing, adds no card.
    for (const auto& row : rows)
    {
        if (row.entryId.isEmpty() || taken.count(row.entryId) > 0)
            continue;
        for (const auto& entry : entries)
            if (entry.dnaId == row.entryId)
            {
                gridEntries.add(entry);
                taken.insert(row.entryId);
                break;
            }
    }

    const auto& progress = lastCaptureProgress;
    // Three headlines: a batch in progress, nothing captured yet (a total under 1), or the counts
    // of the finished drop. With no folder, 12 processed and a total of 40, the first reads
    // "Analyzing incoming IRs  |  12 / 40 scanned".
    if (running)
    {
        headlineLabel.setText("Analyzing " + (progress.folder.isNotEmpty() ? progress.folder : "incoming IRs") +
                                  "  |  " + juce::String(progress.processed) + " / " + juce::String(progress.total) +
                                  " scanned",
                              juce::dontSendNotification);
        hintLabel.setText("The lab is extracting timing, bloom, width, and tail IR traits. Results will land below "
                          "as they hatch.",
                          juce::dontSendNotification);
    }
    else if (progress.total < 1)
    {
        headlineLabel.setText("Drop an IR file or folder to start building your library.",
                              juce::dontSendNotification);
        hintLabel.setText("Click opens a file-or-folder chooser. Single files auto-adopt. Folders sort into adopted, "
                          "hatching, rejected, and merged.",
                          juce::dontSendNotification);
    }
    else
    {
        headlineLabel.setText("Latest drop  |  " + juce::String(progress.added) + " adopted  |  " +
                                  juce::String(progress.review) + " hatching  |  " +
                                  juce::String(progress.rejected) + " rejected",
                              juce::dontSendNotification);
        hintLabel.setText("Fresh captures from the last drop appear below. Open Library and switch to Needs Review "
                          "to sort the uncertain ones.",
                          juce::dontSendNotification);
    }
    // A single source, or a drop refused before it began, leaves no counts:
    // what became of it is said in the headline instead, a failure in the
    // warning colour until the next IR action succeeds.
    const auto failure = running ? juce::String() : processor.getIrActionFailure();
    // The failure takes precedence over the outcome. Neither is read while a batch runs, so either
    // can only replace a finished or empty headline.
    if (failure.isNotEmpty())
        headlineLabel.setText(failure, juce::dontSendNotification);
    else if (!running && progress.outcome.isNotEmpty())
        headlineLabel.setText(progress.outcome, juce::dontSendNotification);
    // Set on every refresh, so the warning colour goes away as soon as the failure string is
    // empty.
    headlineLabel.setColour(juce::Label::textColourId,
                            failure.isNotEmpty() ? warningColour : mutedTextColour.withAlpha(0.92f));
    resultsLabel.setText(lines.isEmpty() ? juce::String("Recent results will appear here once you capture something.")
                                         : lines.joinIntoString("\n"),
                         juce::dontSendNotification);

    // Review opens only when the last drop left entries to review.
    openReviewButton.setEnabled(progress.review > 0);

    // Detached before the assignment below destroys the old grid, so the viewport never holds a
    // freed component; the grid is rebuilt on every refresh that gets past the counter check.
    gridViewport.setViewedComponent(nullptr, false);
    const auto failing = storeFailure.isNotEmpty();
    grid = std::make_unique<DexGridComponent>(
        gridEntries, activeId, callbacks, false, 1,
        failing ? storeFailure : "No stored IR from this drop yet",
        failing   ? "Entries stored from this drop show here once the library can be read."
        : running ? "Accepted and hatching entries will appear here as analysis completes."
                  : "Try another file or folder, or open Hatchery to review the weird ones.",
        failing);
    grid->setComponentID("grid");
    gridViewport.setViewedComponent(grid.get(), false);

    // resized sizes the new grid to the viewport and its card count, and repaint redraws the chips
    // from the progress just read.
    resized();
    repaint();
}

void CaptureBrowserComponent::resized()
{
    // Rows are stacked from the top inside an 18-pixel margin. The fixed strips add up to 450
    // pixels, so the grid gets height only when the component is taller than 486; below that,
    // takeTop's clamp leaves the later areas short or empty.
    auto area = getLocalBounds().reduced(18);
    titleLabel.setBounds(takeTop(area, 38));
    headlineLabel.setBounds(takeTop(area, 20));
    takeTop(area, 6);
    // The hints run to two lines at this width.
    hintLabel.setBounds(takeTop(area, 32));
    takeTop(area, 14);

    dropZoneArea = takeTop(area, 128);
    takeTop(area, 14);

    const auto firstChips = threeColumns(takeTop(area, 28));
    // The first chip spans two columns and the gap between them, leaving room for the folder name.
    chipAreas[0] = firstChips[0].getUnion(firstChips[1]);
    chipAreas[1] = firstChips[2];
    takeTop(area, 8);
    const auto secondChips = threeColumns(takeTop(area, 28));
    chipAreas[2] = secondChips[0];
    chipAreas[3] = secondChips[1];
    chipAreas[4] = secondChips[2];
    takeTop(area, 12);

    const auto buttons = threeColumns(takeTop(area, 32));
    openReviewButton.setBounds(buttons[0]);
    openLibraryButton.setBounds(buttons[1]);
    closeButton.setBounds(buttons[2]);
    takeTop(area, 10);

    // Five result lines of 12-point text.
    resultsLabel.setBounds(takeTop(area, 72));
    takeTop(area, 8);
    gridViewport.setBounds(area);

    // 10 pixels narrower than the viewport, and at least 1, leaving room for the vertical scroll
    // bar turned on in the constructor; the height covers all cards, so the viewport scrolls.
    if (grid != nullptr)
        grid->setSize(juce::jmax(1, gridViewport.getWidth() - 10),
                      DexGridComponent::heightForCards(false, grid->getNumCards()));
}

void CaptureBrowserComponent::paint(juce::Graphics& g)
{
    drawBrowserPanel(g, getLocalBounds().toFloat(), titleColour, 1.0f, 0.97f, false, panelColour);

    if (!dropZoneArea.isEmpty())
    {
        const auto zone = dropZoneArea.toFloat();
        g.setColour(fieldColour);
        g.fillRoundedRectangle(zone, 14.0f);
        g.setColour(paletteWhite.withAlpha(0.72f));
        g.drawRoundedRectangle(zone, 14.0f, 2.0f);

        // The colour band is 14 pixels, or less if the zone is shorter, and turns to the track
        // colour while a drag hovers.
        const auto band = juce::jmin(zone.getHeight(), 14.0f);
        g.setColour(dragHover ? trackColour : titleColour);
        g.fillRoundedRectangle(zone.withHeight(band), 10.0f);

        const auto x = juce::roundToInt(zone.getX() + 22.0f);
        const auto width = juce::jmax(juce::roundToInt(zone.getWidth()) - 44, 0);
        const auto top = juce::roundToInt(zone.getY() + band + 18.0f);
        // Text is inset 22 pixels on each side and starts 18 below the band. For a 128-pixel zone,
        // room is 128 - 14 - 36 = 78, which gives the title 38 and the line under it 36.
        const auto room = juce::jmax(juce::roundToInt(zone.getHeight() - band) - 36, 0);
        const auto titleHeight = juce::jmin(room, 38);

        g.setColour(textColour.withAlpha(0.98f));
        g.setFont(juce::Font(28.0f, juce::Font::bold));
        g.drawFittedText(dragHover ? "DROP TO CATCH NEW IR" : "CLICK OR DROP IR FILES OR FOLDERS HERE",
                         {x, top, width, titleHeight}, juce::Justification::centredLeft, 2);

        g.setColour(mutedTextColour.withAlpha(0.94f));
        g.setFont(juce::Font(14.0f, juce::Font::plain));
        g.drawFittedText(dragHover ? "Release now and the lab will auto-sort the new arrivals into adopted, "
                                     "hatching, rejected, and merged."
                                   : "Click to choose a file or folder, or just drop one here. Single file = "
                                     "instant buddy. Folder = full batch capture.",
                         {x, top + titleHeight, width, juce::jmin(room - titleHeight, 36)},
                         juce::Justification::centredLeft, 3);

        g.setColour(accentColour);
        // An accent bar 40% of the zone's width, 16 pixels above its bottom.
        g.fillRect(zone.getX() + 22.0f, zone.getBottom() - 16.0f, 0.4f * zone.getWidth(), 4.0f);
    }

    // Chips appear only after resized has laid them out, and they show the progress from the last
    // refresh, not a live read.
    if (!chipAreas[0].isEmpty())
    {
        const auto& progress = lastCaptureProgress;
        drawChip(g, chipAreas[0].toFloat(),
                 progress.folder.isEmpty() ? juce::String("DROP A FILE OR FOLDER")
                                           : "DROP " + progress.folder.toUpperCase(),
                 titleColour);
        drawChip(g, chipAreas[1].toFloat(), juce::String(progress.added) + " ADOPTED", chamberColour);
        drawChip(g, chipAreas[2].toFloat(), juce::String(progress.review) + " HATCHING", accentColour);
        drawChip(g, chipAreas[3].toFloat(), juce::String(progress.rejected) + " REJECTED", trackColour);
        drawChip(g, chipAreas[4].toFloat(), juce::String(progress.merged) + " MERGED", plateColour);
    }
}

void CaptureBrowserComponent::mouseUp(const juce::MouseEvent& event)
{
    if (dropZoneArea.contains(event.getPosition()) && headerActions.onChooseSource)
    {
        // Copied to a local before the window is dismissed, so the call does not go through a
        // member of this component afterwards.
        auto onChooseSource = headerActions.onChooseSource;
        dismissDialogWindow(this);
        onChooseSource();
    }
}

void CaptureBrowserComponent::droppedCaptureStarted()
{
    // Forced so that the lab shows the new drop at once, without waiting for a timer tick or a
    // change in the counters.
    refreshCaptureLab(true);
}
