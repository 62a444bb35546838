/*
 * Draws one library entry as a card and turns its button clicks into calls on the Callbacks it was
 * given. In IR library mode the card has four buttons, including an inline rename, a numbered
 * badge, and hidden share and history buttons. In regular mode it has six buttons whose labels
 * depend on the entry's status, and most of them dismiss the hosting window before calling back.
 * paint and resized cut the same vertical bands from the card, so the rename editor sits exactly
 * over the name line that paint leaves blank while renaming. Card height decides compactness,
 * which shrinks fonts and gaps and drops the detail lines.
 */
#include "browsers/DexCardComponent.h"

#include "browsers/DialogSupport.h"
#include "browsers/LibraryBrowsing.h"
#include "look/Palette.h"
#include "look/TarnwhistleLookAndFeel.h"

using namespace tarnwhistle;

namespace
{
/** Takes up to `height` pixels off the top of the area (never more than is left). */
juce::Rectangle<int> takeLine(juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop(juce::jmin(height, area.getHeight()));
}

// drawFittedText squeezes or shortens text that does not fit in maxLines, so long names never
// spill out of their line.
void drawLine(juce::Graphics& g, juce::Rectangle<int> line, const juce::String& text, juce::Colour colour,
              float fontHeight, bool bold, int maxLines = 1,
              juce::Justification justification = juce::Justification::centredLeft)
{
    g.setColour(colour);
    g.setFont(juce::Font(fontHeight, bold ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText(text, line, justification, maxLines);
}

/** Columns of equal width with gaps between them; spare pixels go one each to
    the first columns. */
juce::Array<juce::Rectangle<int>> splitColumns(juce::Rectangle<int> row, int count, int gap)
{
    juce::Array<juce::Rectangle<int>> columns;
    // count must be above zero because of the division. For a 103 px row with four columns and 8
    // px gaps: available is 79, base 19, spare 3, so the widths are 20, 20, 20, 19.
    const auto available = juce::jmax(0, row.getWidth() - gap * (count - 1));
    const auto base = available / count;
    auto spare = available - base * count;
    for (int i = 0; i < count; ++i)
    {
        const auto width = base + (spare > 0 ? 1 : 0);
        spare = juce::jmax(0, spare - 1);
        columns.add(row.removeFromLeft(juce::jmin(width, row.getWidth())));
        row.removeFromLeft(juce::jmin(gap, row.getWidth()));
    }
    return columns;
}

juce::String statusBadge(LibraryEntryStatus status)
{
    // Active, and any status outside review and archived, falls through to "Ready".
    switch (status)
    {
    case LibraryEntryStatus::review:
        return "Needs review";
    case LibraryEntryStatus::archived:
        return "Archived";
    case LibraryEntryStatus::active:
        break;
    }
    return "Ready";
}
} // namespace

// displayIndex is kept only in IR mode; regular cards get 0, and paint draws the number badge only
// when the index is above 0.
DexCardComponent::DexCardComponent(LibraryEntry entryToShow, juce::String activeId, Callbacks cardCallbacks,
                                   bool irLibrary, int index)
    : entry(std::move(entryToShow)), activeEntryId(std::move(activeId)), callbacks(std::move(cardCallbacks)),
      irLibraryMode(irLibrary), displayIndex(irLibrary ? index : 0)
{
    const auto active = isActive();
    const auto archived = entry.status == LibraryEntryStatus::archived;
    const auto review = entry.status == LibraryEntryStatus::review;

    juce::String useText = "IN USE";
    if (!active)
        useText = irLibraryMode ? "USE" : (review ? "KEEP + USE" : (archived ? "RESTORE" : "USE NOW"));
    setUpDialogButton(*this, useButton, useText);
    setUpDialogButton(*this, renameButton, "RENAME");
    setUpDialogButton(*this, favouriteButton,
                      entry.favorite ? (irLibraryMode ? "UNFAV" : "UNSTAR") : (irLibraryMode ? "FAV" : "STAR"));
    setUpDialogButton(*this, historyButton, "HISTORY");
    // For an archived regular entry the remove button reads RESTORE, and its handler calls
    // onRestore instead of onRemove.
    setUpDialogButton(*this, removeButton, irLibraryMode ? "DELETE" : (archived ? "RESTORE" : "ARCHIVE"));
    setUpDialogButton(*this, shareButton, "SHARE");

    for (auto* button : {&useButton, &renameButton, &favouriteButton, &historyButton, &removeButton, &shareButton})
        button->getProperties().set(TarnwhistleLookAndFeel::compactActionRowProperty, true);

    useButton.setComponentID("useButton");
    renameButton.setComponentID("renameButton");
    favouriteButton.setComponentID("favouriteButton");
    historyButton.setComponentID("historyButton");
    removeButton.setComponentID("removeButton");
    shareButton.setComponentID("shareButton");
    renameEditor.setComponentID("renameEditor");

    renameEditor.setColour(juce::TextEditor::backgroundColourId, fieldColour.withAlpha(0.98f));
    renameEditor.setColour(juce::TextEditor::textColourId, textColour.withAlpha(0.96f));
    renameEditor.setColour(juce::TextEditor::highlightColourId, accentColour.withAlpha(0.3f));
    renameEditor.setColour(juce::TextEditor::highlightedTextColourId, textColour);
    renameEditor.setColour(juce::CaretComponent::caretColourId, textColour.withAlpha(0.96f));
    renameEditor.setColour(juce::TextEditor::outlineColourId, accentColour.withAlpha(0.72f));
    renameEditor.setColour(juce::TextEditor::focusedOutlineColourId, accentColour.withAlpha(0.72f));
    renameEditor.setFont(juce::Font(14.0f, juce::Font::bold));
    renameEditor.setJustification(juce::Justification::centredLeft);
    // Return commits the inline rename and Escape abandons it; both hide the editor again.
    renameEditor.onReturnKey = [this] { commitCardRename(); };
    renameEditor.onEscapeKey = [this] { cancelInlineEditor(); };
    // The editor is added hidden; resized shows it only while renaming.
    addChildComponent(renameEditor);

    if (irLibraryMode)
    {
        useButton.setTooltip(active ? "This IR is currently sitting in LOADED IR."
                                    : "Load this IR into LOADED IR without merging it.");
        renameButton.setTooltip("Rename this saved IR inline. Press Return to confirm.");
        removeButton.setTooltip("Delete this saved IR from the library.");
    }
    else
    {
        if (active)
            useButton.setTooltip("This captured IR is currently driving the reverb.");
        else if (review)
            useButton.setTooltip("Keep this IR in the library and make it the current captured source.");
        else if (archived)
            useButton.setTooltip("Restore this IR to the library and make it the current captured source.");
        else
            useButton.setTooltip("Make this IR the captured source currently driving the reverb.");
        renameButton.setTooltip("Rename this saved IR.");
        historyButton.setTooltip("Open this IR history.");
        if (review)
            removeButton.setTooltip("Move this pending IR out of the active library.");
        else if (archived)
            removeButton.setTooltip("Restore this IR to the active library without switching the current sound.");
        else
            removeButton.setTooltip("Hide this saved IR from the active library list.");
        shareButton.setTooltip("Export this saved IR as a .tarndna file.");
    }
    favouriteButton.setTooltip(entry.favorite ? "Remove this IR from favorites." : "Add this IR to favorites.");

    if (irLibraryMode)
    {
        // These are hidden and also disabled, and resized gives them empty bounds, so they cannot
        // take clicks in IR mode.
        for (auto* hidden : {&shareButton, &historyButton})
        {
            hidden->setVisible(false);
            hidden->setEnabled(false);
        }
        // When isUsableCapture rejects the entry, the use button is disabled and dimmed. The same
        // test adds an IR NOT USABLE badge and description in paint.
        if (!isUsableCapture(entry))
        {
            useButton.setEnabled(false);
            useButton.setAlpha(0.52f);
            useButton.setColour(juce::TextButton::buttonColourId, raisedColour.withAlpha(0.98f));
            useButton.setColour(juce::TextButton::buttonOnColourId, raisedColour.withAlpha(0.98f));
            useButton.setTooltip("This analysis cannot be used as a loadable IR.");
        }
    }

    attachClickHandlers();
}

DexCardComponent::~DexCardComponent() = default;

void DexCardComponent::closeWindow()
{
    dismissDialogWindow(this);
}

void DexCardComponent::attachClickHandlers()
{
    // Each handler captures its own copy of the id at wiring time and passes that to the
    // callbacks.
    const auto dnaId = entry.dnaId;

    useButton.onClick = [this, dnaId]
    {
        // The window is dismissed first, and the callbacks follow.
        closeWindow();
        if (!irLibraryMode)
        {
            // Only archived and review entries get a status change before onActivate; active ones
            // go straight to onActivate.
            if (entry.status == LibraryEntryStatus::archived && callbacks.onRestore)
                callbacks.onRestore(dnaId);
            else if (entry.status == LibraryEntryStatus::review && callbacks.onApprove)
                callbacks.onApprove(dnaId);
        }
        if (callbacks.onActivate)
            callbacks.onActivate(dnaId);
    };

    renameButton.onClick = [this, dnaId]
    {
        // In IR mode the first click opens the inline editor and the second, with the button now
        // reading SAVE, commits it. Regular mode instead closes the window and hands the current
        // name to onRename.
        if (irLibraryMode)
        {
            if (renaming)
                commitCardRename();
            else
                openInlineEditor();
            return;
        }
        closeWindow();
        if (callbacks.onRename)
            callbacks.onRename(dnaId, entry.name);
    };

    shareButton.onClick = [this, dnaId]
    {
        if (irLibraryMode)
            return;
        closeWindow();
        if (callbacks.onExport)
            callbacks.onExport(dnaId, entry.name);
    };

    favouriteButton.onClick = [this, dnaId]
    {
        // IR mode keeps the window open when favouriting. The callback receives the opposite of
        // the card's current flag.
        if (!irLibraryMode)
            closeWindow();
        if (callbacks.onSetFavourite)
            callbacks.onSetFavourite(dnaId, !entry.favorite);
    };

    historyButton.onClick = [this, dnaId]
    {
        if (irLibraryMode)
            return;
        closeWindow();
        if (callbacks.onShowHistory)
            callbacks.onShowHistory(dnaId, entry.name);
    };

    removeButton.onClick = [this, dnaId]
    {
        // IR mode deletes through onRemove without closing. Regular mode closes, then restores an
        // archived entry or removes any other.
        if (irLibraryMode)
        {
            if (callbacks.onRemove)
                callbacks.onRemove(dnaId);
            return;
        }
        closeWindow();
        if (entry.status == LibraryEntryStatus::archived)
        {
            if (callbacks.onRestore)
                callbacks.onRestore(dnaId);
        }
        else if (callbacks.onRemove)
        {
            callbacks.onRemove(dnaId);
        }
    };
}

void DexCardComponent::openInlineEditor()
{
    renaming = true;
    // The editor starts with the entry's name, or its source name when the name is empty, and all
    // of it is selected for overtyping.
    renameEditor.setText(entry.name.isNotEmpty() ? entry.name : entry.sourceName, juce::dontSendNotification);
    renameButton.setButtonText("SAVE");
    // resized places and shows the editor before focus is requested, because a component that is
    // not showing cannot take keyboard focus.
    resized();
    if (renameEditor.isShowing())
        renameEditor.grabKeyboardFocus();
    renameEditor.selectAll();
    repaint();
}

void DexCardComponent::cancelInlineEditor()
{
    renaming = false;
    renameButton.setButtonText("RENAME");
    renameEditor.setVisible(false);
    resized();
    repaint();
}

void DexCardComponent::commitCardRename()
{
    // Surrounding spaces are dropped, so "  Hall B " becomes "Hall B".
    const auto text = renameEditor.getText().trim();
    renaming = false;
    renameButton.setButtonText("RENAME");
    renameEditor.setVisible(false);
    // Empty or unchanged text is dropped silently. Otherwise the card's own copy of the name
    // changes at once, so the next paint shows it, and onRename receives the new name.
    if (text.isNotEmpty() && text != entry.name)
    {
        entry.name = text;
        if (callbacks.onRename)
            callbacks.onRename(entry.dnaId, text);
    }
    resized();
    repaint();
}

bool DexCardComponent::isCompact() const
{
    // At their standard heights IR cards (172 ≤ 176) are always compact and regular cards (220 >
    // 132) never are.
    return getHeight() <= (irLibraryMode ? 176 : 132);
}

juce::String DexCardComponent::descriptionText() const
{
    if (irLibraryMode && !isUsableCapture(entry))
        return "IR NOT USABLE";
    // Falls back in turn from the analysis notes to the joined notes, then the source name, then a
    // fixed line, so the description is never empty.
    auto text = entry.profile.analysisNotes.trim();
    if (text.isEmpty())
        text = entry.notes.joinIntoString("  |  ").trim();
    if (text.isEmpty())
        text = entry.sourceName;
    if (text.isEmpty())
        text = "Captured IR ready to use.";
    return text;
}

void DexCardComponent::paint(juce::Graphics& g)
{
    const auto compact = isCompact();
    const auto active = isActive();
    const auto accent = familyColourForEntry(entry);
    // IR cards use the accent colour only when active and white otherwise; regular cards always
    // use the family colour.
    const auto panelAccent = irLibraryMode ? (active ? accentColour : paletteWhite) : accent;
    drawBrowserPanel(g, getLocalBounds().toFloat(), panelAccent, 0.96f, 0.97f, active, panelColour);

    auto content = getLocalBounds().reduced(14, 12);

    auto badgeRow = takeLine(content, 24);
    juce::StringArray badges;
    juce::Array<juce::Colour> badgeColours;
    if (irLibraryMode)
    {
        if (displayIndex > 0)
        {
            badges.add("#" + juce::String(displayIndex));
            badgeColours.add(paletteWhite);
        }
        if (entry.favorite)
        {
            badges.add("FAVE");
            badgeColours.add(plateColour);
        }
        if (!isUsableCapture(entry))
        {
            badges.add("IR NOT USABLE");
            badgeColours.add(trackColour);
        }
    }
    else
    {
        if (entry.favorite)
        {
            badges.add("FAVE");
            badgeColours.add(plateColour);
        }
        if (active)
        {
            badges.add("ACTIVE");
            badgeColours.add(chamberColour);
        }
        badges.add(statusBadge(entry.status).toUpperCase());
        badgeColours.add(accent);
    }
    for (int i = 0; i < badges.size(); ++i)
    {
        // Chips run left to right, each capped at the width left, and the loop stops when none is
        // left, so badges that do not fit are dropped.
        const auto width = juce::jmin(chipWidthForText(badges[i]), badgeRow.getWidth());
        if (width <= 0)
            break;
        drawChip(g, badgeRow.removeFromLeft(width).toFloat(), badges[i], badgeColours[i]);
        badgeRow.removeFromLeft(juce::jmin(6, badgeRow.getWidth()));
    }

    takeLine(content, compact ? 4 : 8);
    const auto nameLine = takeLine(content, compact ? 22 : 26);
    // While renaming, the name is left undrawn because the editor covers this line.
    if (!renaming)
        drawLine(g, nameLine, entry.name.isNotEmpty() ? entry.name : "Unnamed Buddy", textColour.withAlpha(0.98f),
                 compact ? 17.0f : 19.0f, true);

    drawLine(g, takeLine(content, compact ? 15 : 18),
             (entry.family.isNotEmpty() ? entry.family : juce::String("unknown family")).toUpperCase(),
             readableTextColourOn(accent, panelColour).withAlpha(0.94f), compact ? 11.5f : 12.5f, true);

    takeLine(content, compact ? 3 : 6);
    // A confidence of 0.873 and a decay of 2.456 s read "Confidence 87%  |  Tail 2.46 s".
    drawLine(g, takeLine(content, compact ? 16 : 18),
             "Confidence " + juce::String(juce::roundToInt(entry.profile.analysisConfidence * 100.0f)) +
                 "%  |  Tail " + juce::String(entry.profile.decaySeconds, 2) + " s",
             mutedTextColour.withAlpha(0.88f), compact ? 11.0f : 12.0f, false);

    const auto description = descriptionText();
    // Compact cards stop after a one-line description, with no detail line.
    if (compact)
    {
        drawLine(g, takeLine(content, 16), description, mutedTextColour.withAlpha(0.86f), 10.8f, false);
        return;
    }

    drawLine(g, takeLine(content, 38), description, mutedTextColour.withAlpha(0.92f), 12.4f, false, 3,
             juce::Justification::topLeft);
    takeLine(content, 6);
    const auto width = juce::String(juce::roundToInt(entry.profile.width * 100.0f)) + "%";
    // IR cards show predelay, width and source; regular cards show the merge count, predelay and
    // width.
    const auto detail = irLibraryMode
                            ? "Predelay " + juce::String(entry.profile.predelayMs, 1) + " ms  |  Width " + width +
                                  "  |  Source " + entry.sourceName
                            : "Merged " + juce::String(entry.duplicateMergeCount) + "  |  Pre " +
                                  juce::String(entry.profile.predelayMs, 1) + " ms  |  Width " + width;
    drawLine(g, takeLine(content, 18), detail, mutedTextColour.withAlpha(0.82f), 11.4f, false);
}

void DexCardComponent::resized()
{
    const auto compact = isCompact();
    auto content = getLocalBounds().reduced(14, 12);
    content.setHeight(juce::jmax(0, getHeight() - 24));

    // These bands match paint's. The skipped 50 or 104 px covers family, gap, figures and
    // description: 15 + 3 + 16 + 16 compact, or 18 + 6 + 18 + 38 + 6 + 18 regular.
    takeLine(content, 24);
    takeLine(content, compact ? 4 : 8);
    nameArea = takeLine(content, compact ? 22 : 26);
    takeLine(content, compact ? 50 : 104);
    takeLine(content, 4);
    // The buttons sit in the bottom 30 px, or whatever is left if less.
    const auto buttonRow = content.removeFromBottom(juce::jmin(30, content.getHeight()));

    if (irLibraryMode)
    {
        const auto columns = splitColumns(buttonRow, 4, 8);
        useButton.setBounds(columns[0]);
        favouriteButton.setBounds(columns[1]);
        renameButton.setBounds(columns[2]);
        removeButton.setBounds(columns[3]);
        // Hidden buttons get empty bounds so they take no space or clicks.
        historyButton.setBounds({});
        shareButton.setBounds({});
    }
    else
    {
        const auto columns = splitColumns(buttonRow, 6, 8);
        useButton.setBounds(columns[0]);
        renameButton.setBounds(columns[1]);
        shareButton.setBounds(columns[2]);
        favouriteButton.setBounds(columns[3]);
        historyButton.setBounds(columns[4]);
        removeButton.setBounds(columns[5]);
    }

    auto editorArea = nameArea;
    // The editor is inset 1 px top and bottom within the name line, as long as the line has height
    // to spare.
    editorArea.removeFromTop(juce::jmin(1, editorArea.getHeight()));
    editorArea.removeFromBottom(juce::jmin(1, editorArea.getHeight()));
    renameEditor.setBounds(editorArea);
    // Tying visibility to renaming here keeps the editor in step after any resize, open, commit or
    // cancel.
    renameEditor.setVisible(renaming);
}
