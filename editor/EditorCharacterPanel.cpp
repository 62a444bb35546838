// The CHARACTER + IR section: the loaded-IR texts, the library summary, the
// BASE CHARACTER selector, the shape captions' switches and LOAD / REMOVE IR.

#include "browsers/CharacterHistoryModel.h"
#include "browsers/FamilyNames.h"
#include "editor/EditorLayout.h"
#include "editor/ShapeSlotIndices.h"
#include "editor/SkelvaneAudioProcessorEditor.h"
#include "editor/StoreFailureItem.h"
#include "look/Palette.h"
#include "plugin/ParameterIds.h"
#include "plugin/SkelvaneAudioProcessor.h"

using namespace tarnwhistle;

namespace
{
// Skips the call when the label already shows this text, so refreshes that run on every pass leave
// unchanged labels alone.
void setLabelText(juce::Label& label, const juce::String& text)
{
    if (label.getText() != text)
        label.setText(text, juce::dontSendNotification);
}

// Rounds a 0 to 1 fraction to a whole percent, for example 0.456 becomes 45.6, which rounds to
// "46%".
juce::String percentOf(double amount)
{
    return juce::String(juce::roundToInt(amount * 100.0)) + "%";
}

// Takes a plain value and converts it to the parameter's normalised range before sending it.
// Bracketing the set in begin and end gesture calls makes the host record one edit. A null
// parameter is ignored.
void setParameterWithGesture(juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    parameter->endChangeGesture();
}

// The same spaced bar joins every part of the panel's one-line descriptions and hints.
const juce::String separator("  |  ");
} // namespace

//==============================================================================
juce::String SkelvaneAudioProcessorEditor::activeStoredCharacterId() const
{
    // Returns the active id only while the store can still resolve it. A stale or empty id gives
    // an empty string.
    const auto characterId = audioProcessor.getActiveCharacterId();
    if (characterId.isNotEmpty() && audioProcessor.getCharacter(characterId).has_value())
        return characterId;
    return {};
}

juce::String SkelvaneAudioProcessorEditor::currentCharacterName() const
{
    // Falls back to the stock name at the current index when no character is active, or when the
    // active id no longer resolves.
    const auto characterId = audioProcessor.getActiveCharacterId();
    if (characterId.isNotEmpty())
        if (const auto character = audioProcessor.getCharacter(characterId))
            return character->name;
    return stockNameAtCurrentIndex();
}

juce::String SkelvaneAudioProcessorEditor::selectedBaseFamily() const
{
    // Combo item ids start at 1 while the parallel arrays start at 0. With nothing selected the
    // index is -1, and the StringArray lookup then yields an empty string.
    const auto index = baseCharacterBox.getSelectedId() - 1;
    // Tries three sources in order: the stored character's family (or its name when the family is
    // blank), then the family recorded for the row, then the combo's visible text.
    const auto characterId = selectorCharacterIds[index];
    if (characterId.isNotEmpty())
        if (const auto character = audioProcessor.getCharacter(characterId))
            return canonicalFamilyName(character->family.isNotEmpty() ? character->family : character->name);
    if (juce::isPositiveAndBelow(index, selectorFamilies.size()))
        return selectorFamilies[index];
    return canonicalFamilyName(baseCharacterBox.getText().trim());
}

//==============================================================================
void SkelvaneAudioProcessorEditor::refreshLoadedIrPanel()
{
    // The status and analysis values are read first because the control state below depends on
    // them on every pass, even when the text is unchanged.
    const auto statusVersion = audioProcessor.getStatusVersion();
    const auto analysisRunning = audioProcessor.isAnalysisRunning();
    // Set on every pass, before the change keys are looked at: whatever else
    // touched these controls' look since, the next pass puts it right.
    applyLoadedIrControlState(audioProcessor.hasImportedIrProfile() && !analysisRunning, analysisRunning);

    const auto libraryVersion = audioProcessor.getLibraryVersion();
    const auto progressVersion = audioProcessor.getCaptureProgressVersion();
    const auto characterVersion = audioProcessor.getCharacterVersion();
    const auto stockIndex = currentStockCharacterIndex();
    // Six change keys gate the text rebuild. When none has moved since the last pass, the labels
    // already show the right text and the method stops here.
    if (statusVersion == cachedStatusVersion && analysisRunning == cachedAnalysisRunning &&
        libraryVersion == cachedPanelLibraryVersion && progressVersion == cachedCaptureProgressVersion &&
        characterVersion == cachedPanelCharacterVersion && stockIndex == cachedPanelStockIndex)
        return;
    // The keys are stored before building so the next pass can compare against them, even if the
    // text turns out identical.
    cachedStatusVersion = statusVersion;
    cachedAnalysisRunning = analysisRunning;
    cachedPanelLibraryVersion = libraryVersion;
    cachedCaptureProgressVersion = progressVersion;
    cachedPanelCharacterVersion = characterVersion;
    cachedPanelStockIndex = stockIndex;

    const auto profile = audioProcessor.getImportedIrProfile();
    const auto status = audioProcessor.getStatusMessage();
    const auto entry = audioProcessor.getActiveLibraryEntry();
    const auto progress = audioProcessor.getCaptureProgress();
    const auto folderRunning = audioProcessor.isBatchCaptureRunning();

    auto name = currentCharacterName();
    if (name.isEmpty())
        name = "Current character";
    // Produces, for example, "Base Character Warm  |  Blend Amount 50%" when the blend slider sits
    // at 0.5. Every branch below reuses this text.
    const auto base =
        "Base Character " + name + "  |  Blend Amount " + percentOf(shapeSlider(blendAmountSlot).getValue());

    juce::String title, description;
    juce::Colour titleColour;
    // Branch priority: a running folder capture wins, then a single analysis, then a loaded
    // profile, then a finished batch with nothing loaded, then the idle hint.
    if (folderRunning)
    {
        // Uses the folder name when the progress report has one, otherwise a generic label.
        title = "Capturing " + (progress.folder.isNotEmpty() ? progress.folder : juce::String("IR folder"));
        titleColour = textColour.withAlpha(0.96f);
        description = juce::String(progress.processed) + " / " + juce::String(progress.total) + " analysed" +
                      separator + juce::String(progress.added) + " accepted" + separator +
                      juce::String(progress.review) + " review" + separator +
                      juce::String(progress.rejected) + " rejected" + separator +
                      juce::String(progress.merged) + " merged" + separator + base;
    }
    else if (analysisRunning)
    {
        title = status;
        titleColour = textColour.withAlpha(0.96f);
        description = "Reading timing, bloom, width, shimmer, and tail shape. The new IR lands in Library "
                      "automatically so you can hear it again or go back to base." +
                      separator + base;
    }
    else if (profile.valid)
    {
        // The title prefers the library entry's name, then the profile's source name, then a fixed
        // fallback.
        title = entry.has_value() && entry->name.isNotEmpty() ? entry->name
                : profile.sourceName.isNotEmpty()             ? profile.sourceName
                                                              : juce::String("Captured source");
        titleColour = textColour.withAlpha(0.98f);

        juce::StringArray lines;
        // Starred and status lines come first. Archived and review are exclusive because only one
        // status applies.
        if (entry.has_value() && entry->favorite)
            lines.add("Starred");
        if (entry.has_value() && entry->status == LibraryEntryStatus::archived)
            lines.add("Archived");
        else if (entry.has_value() && entry->status == LibraryEntryStatus::review)
            lines.add("Needs review");
        // The folder summary appears only for batches of more than one file that have fully
        // finished. A single capture, with total 1, adds no line.
        if (progress.total > 1 && progress.processed == progress.total)
            lines.add("Folder complete: " + juce::String(progress.added) + " accepted, " +
                      juce::String(progress.review) + " waiting review, " + juce::String(progress.rejected) +
                      " rejected, " + juce::String(progress.merged) + " merged");
        lines.add("IR is loaded for audition");
        lines.add(base);
        // Analysis confidence is shown as a percent next to the family, for example "Bright 82%"
        // for 0.82.
        lines.add(profile.familyName + " " + percentOf(profile.analysisConfidence));
        // The tail length is printed with two decimals, for example "1.50 s tail".
        lines.add(juce::String(profile.decaySeconds, 2) + " s tail");
        description = lines.joinIntoString(separator);
    }
    else if (progress.total > 0 && progress.processed == progress.total)
    {
        title = "NO IR SELECTED";
        titleColour = textColour.withAlpha(0.94f);
        description = base + separator + juce::String(progress.processed) + " analysed" + separator +
                      juce::String(progress.added + progress.review) + " saved" + separator +
                      juce::String(progress.rejected) + " skipped" + separator +
                      juce::String(progress.merged) + " duplicate merges" + separator +
                      "Open IR Library to sort them.";
    }
    else
    {
        title = "NO IR SELECTED";
        titleColour = mutedTextColour.withAlpha(0.92f);
        description = base + separator +
                      "Capture or recall an IR to audition it. Until an IR is loaded, Blend Amount does not "
                      "change the sound.";
    }

    // A failed IR action is said in the description's row, in the warning
    // colour every window says a failure in, while the name row keeps naming
    // what is still loaded.
    const auto failure = audioProcessor.getIrActionFailure();
    // Title and colour are applied after all branches, so only the final choice reaches the
    // labels.
    setLabelText(loadedIrNameLabel, title);
    loadedIrNameLabel.setColour(juce::Label::textColourId, titleColour);
    // A pending IR action failure replaces the description text and its colour, while the title
    // row is kept.
    setLabelText(loadedIrDescriptionLabel, failure.isNotEmpty() ? failure : description);
    loadedIrDescriptionLabel.setColour(
        juce::Label::textColourId, failure.isNotEmpty() ? warningColour : mutedTextColour.withAlpha(0.86f));
    // Tooltips follow the new texts, which may now be cut short by the label width.
    updateCutTextTooltips();
}

void SkelvaneAudioProcessorEditor::applyLoadedIrControlState(bool loaded, bool analysisRunning)
{
    // Blend Amount is only meaningful with an imported profile and no analysis in progress.
    // Dimming the slider and its caption shows it is inactive.
    auto& blendAmount = shapeSlider(blendAmountSlot);
    blendAmount.setEnabled(loaded);
    blendAmount.setAlpha(loaded ? 1.0f : 0.35f);
    shapeCaption(blendAmountSlot).setAlpha(loaded ? 1.0f : 0.55f);
    // Remove and merge need a loaded IR. Load is blocked only while an analysis runs, so a new
    // capture can start even with nothing loaded.
    removeIrButton.setEnabled(loaded);
    mergeButton.setEnabled(loaded);
    loadIrButton.setEnabled(!analysisRunning);
}

//==============================================================================
void SkelvaneAudioProcessorEditor::refreshLibrarySummary()
{
    // The selector is rebuilt first when characters or the stock index changed. This also updates
    // the selector's character version, which the check below compares against.
    if (audioProcessor.getCharacterVersion() != cachedSelectorCharacterVersion ||
        currentStockCharacterIndex() != cachedSelectorStockIndex)
        refreshCharacterSelector();

    const auto name = currentCharacterName();
    const auto family = currentBaseFamily();
    const auto activeEntryId = audioProcessor.getActiveLibraryEntryId();
    const auto libraryVersion = audioProcessor.getLibraryVersion();
    const auto characterVersion = audioProcessor.getCharacterVersion();
    const auto sceneVersion = audioProcessor.getSceneVersion();
    const auto hasImportedIr = audioProcessor.hasImportedIrProfile();
    // Every input that shapes the summary, hint and counts is compared. When all match the last
    // pass, the labels are already current.
    if (libraryVersion == cachedSummaryLibraryVersion && characterVersion == cachedSelectorCharacterVersion &&
        sceneVersion == cachedSummarySceneVersion && name == cachedCharacterName &&
        activeEntryId == cachedActiveEntryId && libraryFavouritesOnly == cachedFavouritesOnly &&
        librarySearchText == cachedSearchText && irLibrarySortMode == cachedIrLibrarySortMode &&
        hasImportedIr == cachedHasImportedIr)
        return;

    cachedSummaryLibraryVersion = libraryVersion;
    cachedSummarySceneVersion = sceneVersion;
    cachedActiveEntryId = activeEntryId;
    cachedFavouritesOnly = libraryFavouritesOnly;
    cachedSearchText = librarySearchText;
    cachedIrLibrarySortMode = irLibrarySortMode;
    cachedHasImportedIr = hasImportedIr;

    // The active entry is read alongside the list, so the hint can name what is loaded.
    const auto entries = audioProcessor.getLibraryEntries(false);
    const auto entry = audioProcessor.getActiveLibraryEntry();
    // Lineage must be current before familyLatestCharacterName is read for the manager label
    // below.
    refreshCharacterLineage();
    // A store that could not be listed is said where what it holds is shown:
    // its empty list is no empty library, and no family without merges.
    const auto libraryFailure = audioProcessor.getStoreFailure(SkelvaneAudioProcessor::Store::library);
    const auto characterFailure = audioProcessor.getStoreFailure(SkelvaneAudioProcessor::Store::characters);
    // For the manager hint, a library failure takes precedence over a characters failure.
    const auto managerFailure = libraryFailure.isNotEmpty() ? libraryFailure : characterFailure;

    // Favourites are counted from the same list as the total, so both figures describe one
    // snapshot.
    savedIrCount = entries.size();
    favouriteIrCount = 0;
    for (const auto& stored : entries)
        if (stored.favorite)
            ++favouriteIrCount;

    baseCharacterBox.repaint();
    blendTowardBox.repaint();

    cachedCharacterName = name;
    // A family not among the stock names gives -1 from indexOf, which is clamped to slot 0.
    const auto familyIndex = juce::jmax(
        0, SkelvaneAudioProcessor::getStockCharacterNames().indexOf(canonicalFamilyName(family), true));
    const auto latestMerge = familyLatestCharacterName[static_cast<std::size_t>(familyIndex)];
    // The suffix is dropped when the characters store failed. Otherwise it reads "Latest merge
    // saved" when the family has a stored character, or "Stock" when it has none.
    setLabelText(characterNameLabel, (name.isNotEmpty() ? name : juce::String("Current Character")) +
                                         " manager" +
                                         (characterFailure.isNotEmpty() ? ""
                                          : latestMerge.isNotEmpty()    ? "  |  Latest merge saved"
                                                                        : "  |  Stock"));

    // When an entry is loaded, its name is appended to the default hint. An empty library with
    // nothing loaded replaces the hint entirely.
    juce::String hint = "Open Character Manager to browse the six stock families and your merged or imported "
                        "Characters. Selecting a node makes that Character the new BASE CHARACTER.";
    if (entry.has_value())
        hint << "  Loaded now: "
             << (entry->name.isNotEmpty()         ? entry->name
                 : entry->sourceName.isNotEmpty() ? entry->sourceName
                                                  : juce::String("Current IR"))
             << ".";
    else if (savedIrCount == 0)
        hint = "No saved IR yet. Capture or load IRs first, then merge them into one of the six Character "
               "families or import Character files.";
    // A store failure overrides the hint text and switches its colour to the warning colour.
    setLabelText(characterHintLabel, managerFailure.isNotEmpty() ? managerFailure : hint);
    characterHintLabel.setColour(juce::Label::textColourId, managerFailure.isNotEmpty()
                                                                ? warningColour
                                                                : mutedTextColour.withAlpha(0.84f));
    // The overlay is re-enabled on every rebuild whatever the store state, so the manager can
    // still be opened.
    characterManagerOverlay.setEnabled(true);

    // Normally shows counts such as "1 saved IR  |  3 favorites", with singular and plural chosen
    // per count. A library failure replaces the whole line.
    setLabelText(librarySummaryLabel, libraryFailure.isNotEmpty()
                                          ? libraryFailure
                                          : juce::String(savedIrCount) +
                                                (savedIrCount == 1 ? " saved IR" : " saved IRs") + separator +
                                                juce::String(favouriteIrCount) +
                                                (favouriteIrCount == 1 ? " favorite" : " favorites"));
    // In the counts' size a failure's words would be cut off in this one line:
    // it reads as the CHARACTER MANAGER box's hint says it.
    librarySummaryLabel.setFont(libraryFailure.isNotEmpty() ? characterHintLabel.getFont()
                                                            : juce::Font(17.0f, juce::Font::bold));
    librarySummaryLabel.setColour(juce::Label::textColourId,
                                  libraryFailure.isNotEmpty() ? warningColour : textColour);

    // Texts are indexed by sort mode 0 to 5. Any mode outside that range falls back to "Sort
    // recent".
    static const char* const sortTexts[] = {"Sort recent", "Sort tail",     "Sort family",
                                            "Sort traits", "Sort favorite", "Sort confidence"};
    auto libraryHint =
        "Scene " + (activeSceneName.isNotEmpty() ? activeSceneName : juce::String("Current Scene")) +
        separator + sortTexts[juce::isPositiveAndBelow(irLibrarySortMode, 6) ? irLibrarySortMode : 0];
    if (libraryFavouritesOnly)
        libraryHint << separator << "Favorites only";
    // A search term takes the place of the first-capture prompt. The prompt appears only for an
    // empty library that was listed without failure.
    if (librarySearchText.isNotEmpty())
        libraryHint << separator << "Search " << librarySearchText;
    else if (savedIrCount == 0 && libraryFailure.isEmpty())
        libraryHint << separator << "Capture your first IR";
    libraryHint << separator << "Click to open IR Library";
    setLabelText(libraryHintLabel, libraryHint);
    updateCutTextTooltips();
}

void SkelvaneAudioProcessorEditor::refreshCharacterLineage()
{
    // Keyed on the character version alone, because the result depends only on the stored
    // characters.
    const auto version = audioProcessor.getCharacterVersion();
    if (version == cachedLineageCharacterVersion)
        return;

    // The names are cleared before scanning, so a family whose characters were all removed goes
    // back to empty, which the manager label shows as "Stock".
    for (auto& name : familyLatestCharacterName)
        name = {};
    // Timestamps start at zero. Because the comparison is greater-or-equal, a character with time
    // 0 still registers, and on equal times the later one in the list wins.
    std::array<juce::int64, 6> newest{};
    const auto stockNames = SkelvaneAudioProcessor::getStockCharacterNames();
    for (const auto& character : audioProcessor.getCharacters())
    {
        const auto family =
            canonicalFamilyName(character.family.isNotEmpty() ? character.family : character.name);
        // A character whose family and name both canonicalise to empty belongs to no slot and is
        // skipped.
        if (family.isEmpty())
            continue;
        // Unknown families clamp to slot 0, and indexes past 5 clamp to 5, so the index stays
        // within the six-entry array.
        const auto index = static_cast<std::size_t>(juce::jlimit(0, 5, stockNames.indexOf(family, true)));
        if (characterLineageTime(character) >= newest[index])
        {
            newest[index] = characterLineageTime(character);
            familyLatestCharacterName[index] = character.name;
        }
    }
    cachedLineageCharacterVersion = version;
}

void SkelvaneAudioProcessorEditor::refreshCharacterSelector()
{
    const auto base = stockNameAtCurrentIndex();
    const auto activeCharacterId = audioProcessor.getActiveCharacterId();
    // Read before the rows, so a change made while they are read shows next tick.
    const auto version = audioProcessor.getCharacterVersion();
    const auto rows = buildCharacterHistorySlots(audioProcessor, base,
                                                 audioProcessor.getActiveLibraryEntryId(), activeCharacterId);

    // The flag stops selectBaseCharacterRow from acting on the combo while it is cleared and
    // refilled.
    selectorRebuilding = true;
    baseCharacterBox.clear(juce::dontSendNotification);
    selectorRowIds.clear();
    selectorCharacterIds.clear();
    selectorFamilies.clear();

    // Defaults to the first row when no row holds the active character or the current base.
    int selection = 1;
    int itemId = 0;
    for (const auto& row : rows)
    {
        // Item id equals row position plus 1. This keeps getSelectedId() - 1 aligned with the
        // three parallel arrays.
        ++itemId;
        // A row counts as holding the active character only through one of its stored nodes.
        // Built-in nodes never match.
        const auto holdsActive =
            std::any_of(row.nodes.begin(), row.nodes.end(),
                        [&row](const CharacterHistoryNode& node)
                        { return !node.isBuiltIn && node.characterId == row.activeCharacterId; });
        const auto inRow = holdsActive ? row.activeCharacterId : juce::String();

        juce::String characterId;
        // The current-base row carries no character id. For other rows the order is: the active
        // character in the row, then nothing when the row's built-in node is selected, then the
        // row's selected stored id.
        if (!row.isCurrentBase)
            characterId = inRow.isNotEmpty()    ? inRow
                          : row.builtInSelected ? juce::String()
                                                : row.selectedCharacterId;

        // The node's name is used when the chosen id matches a stored node in the row. Otherwise
        // the row's display name is used, with "Character" as the last fallback.
        auto text = row.displayName;
        if (characterId.isNotEmpty())
            for (const auto& node : row.nodes)
                if (!node.isBuiltIn && node.characterId == characterId)
                {
                    text = node.displayName;
                    break;
                }
        if (text.isEmpty())
            text = "Character";

        juce::String family;
        // A resolvable character supplies its own family. Otherwise stock rows use their display
        // name as it is, and other rows canonicalise it.
        const auto character =
            characterId.isNotEmpty() ? audioProcessor.getCharacter(characterId) : std::nullopt;
        if (character.has_value())
            family =
                canonicalFamilyName(character->family.isNotEmpty() ? character->family : character->name);
        else
            family = row.isStock ? row.displayName : canonicalFamilyName(row.displayName);

        // The three arrays are appended in the same step as the combo item, so one index addresses
        // all four.
        selectorRowIds.add(row.rowId);
        selectorCharacterIds.add(characterId);
        selectorFamilies.add(family);
        baseCharacterBox.addItem(text, itemId);

        // Later matches overwrite earlier ones, so the last row holding the active character or
        // base is selected.
        if (inRow.isNotEmpty() || row.isCurrentBase)
            selection = itemId;
    }

    // Where the stored Characters' rows would follow the stock ones. Its item
    // id has no row, so choosing it selects nothing.
    const auto characterFailure = audioProcessor.getStoreFailure(SkelvaneAudioProcessor::Store::characters);
    // Its id is one past the last row, so the array lookups for it return empty strings.
    if (characterFailure.isNotEmpty())
        addStoreFailureItem(baseCharacterBox, ++itemId, characterFailure);

    baseCharacterBox.setSelectedId(selection, juce::dontSendNotification);
    selectorRebuilding = false;
    cachedSelectorCharacterVersion = version;
    // The stock index is re-read here, after the rebuild, for refreshLibrarySummary's rebuild
    // check.
    cachedSelectorStockIndex = currentStockCharacterIndex();
    baseCharacterBox.repaint();
}

void SkelvaneAudioProcessorEditor::selectBaseCharacterRow()
{
    // Selections set by refreshCharacterSelector itself are ignored.
    if (selectorRebuilding)
        return;

    const auto index = baseCharacterBox.getSelectedId() - 1;
    const auto rowId = selectorRowIds[index];
    const auto characterId = selectorCharacterIds[index];
    // An empty row id, from the store-failure item or from no selection, skips activation but
    // still refreshes the panels below.
    if (rowId.isNotEmpty())
    {
        // A failed activation is reported, but the blend-toward box is still synchronised with the
        // shown family.
        const auto result = audioProcessor.activateCharacterRow(rowId, characterId);
        if (result.failed())
            showActionFailure("Character", result);

        // Blend-toward ids follow the family index plus 1. The synchronous notification runs that
        // box's handler before this method continues.
        const auto familyId = familyIndexOf(selectedBaseFamily()) + 1;
        if (blendTowardBox.getSelectedId() != familyId)
            blendTowardBox.setSelectedId(familyId, juce::sendNotificationSync);
    }

    // Setting these caches to -1 makes both refreshes pass their change checks. The selector is
    // also rebuilt to reflect the activated row.
    cachedStatusVersion = -1;
    cachedSelectorCharacterVersion = -1;
    refreshLoadedIrPanel();
    refreshLibrarySummary();
    refreshMorphCaption();
}

void SkelvaneAudioProcessorEditor::refreshMorphCaption()
{
    // The caption is the same fixed text on every call.
    setLabelText(shapeCaption(blendAmountSlot), "IR BLEND AMOUNT");
}

void SkelvaneAudioProcessorEditor::refreshToggleButtons()
{
    const auto early = audioProcessor.isEarlyEnabled();
    const auto late = audioProcessor.isLateEnabled();
    // Wet-only counts as on only while latched and with mix at or above 0.995. If the host moves
    // mix down, the latch no longer shows.
    const auto wet = audioProcessor.isWetOnlyLatched() && audioProcessor.getMixAmount() >= 0.995f;

    setLabelText(shapeCaption(earlyPopSlot), early ? "EARLY POP ON" : "EARLY POP OFF");
    setLabelText(shapeCaption(tailGlowSlot), late ? "TAIL GLOW ON" : "TAIL GLOW OFF");
    setLabelText(shapeCaption(mixSlot), wet ? "DRY 0% WET 100%" : "BLEND");

    // Early and late sliders are disabled and dimmed when their sections are off. The captions are
    // dimmed less so they stay readable.
    for (const auto& [slot, on] :
         {std::pair<int, bool>{earlyPopSlot, early}, std::pair<int, bool>{tailGlowSlot, late}})
    {
        shapeSlider(slot).setEnabled(on);
        shapeSlider(slot).setAlpha(on ? 1.0f : 0.35f);
        shapeCaption(slot).setAlpha(on ? 1.0f : 0.55f);
    }
    // In wet-only mode the mix slider is locked at full wet.
    shapeSlider(mixSlot).setEnabled(!wet);
    shapeSlider(mixSlot).setAlpha(wet ? 0.35f : 1.0f);
    shapeCaption(mixSlot).setAlpha(wet ? 0.88f : 1.0f);

    wetOnlyOverlay.setTooltip(wet ? "Click to restore the previous blend state."
                                  : "Click to switch to dry 0% / wet 100%.");

    // The slider texts are refreshed so their displayed values follow the new enabled state.
    for (const auto slot : {earlyPopSlot, tailGlowSlot, blendAmountSlot, mixSlot})
        shapeSlider(slot).updateText();
}

void SkelvaneAudioProcessorEditor::toggleWetOnly()
{
    auto* mix = audioProcessor.parameters.getParameter(ParameterIds::mix);
    // The restore path needs both the latch and the slider still at full wet. Otherwise the
    // current mix is stored and wet-only is latched again.
    if (audioProcessor.isWetOnlyLatched() && shapeSlider(mixSlot).getValue() >= 0.995)
    {
        audioProcessor.setWetOnlyLatched(false);
        // Restores the value saved on entry. For example, 0.4 was stored, mix was set to 1.0, and
        // this click sets it back to 0.4.
        setParameterWithGesture(mix, juce::jlimit(0.0f, 1.0f, storedBlend));
    }
    else
    {
        // The current mix is saved before forcing full wet, so the next toggle can return to it.
        storedBlend = static_cast<float>(shapeSlider(mixSlot).getValue());
        audioProcessor.setWetOnlyLatched(true);
        setParameterWithGesture(mix, 1.0f);
    }
    refreshToggleButtons();
    // Repaints only the shape section, which holds the sliders and captions changed above.
    repaint(shapeSection);
}

//==============================================================================
void SkelvaneAudioProcessorEditor::beginCaptureFileChooser()
{
    EditorDialogs::FileRequest request;
    request.title = "Capture IR";
    // Accepts the listed audio types. With foldersToo set, a folder can also be chosen.
    request.patterns = "*.wav;*.aif;*.aiff;*.flac";
    request.foldersToo = true;
    // The SafePointer becomes null if the editor is deleted before the chooser answers. An empty
    // file means the chooser was cancelled.
    dialogs->chooseFile(request,
                        [safeThis = juce::Component::SafePointer<SkelvaneAudioProcessorEditor>(this)](
                            const juce::File& chosen)
                        {
                            // One chosen item, analysed as one source: a folder here is a
                            // split set, never a folder capture. An answer the processor
                            // cannot take is said in this panel, as a failed analysis is.
                            if (safeThis != nullptr && chosen != juce::File())
                                safeThis->audioProcessor.captureIrFileToLibrary(chosen);
                        });
}

void SkelvaneAudioProcessorEditor::removeLoadedIr()
{
    // The panels are refreshed immediately after clearing, rather than on the next timer pass.
    audioProcessor.clearImportedIR();
    refreshLoadedIrPanel();
    refreshLibrarySummary();
}
