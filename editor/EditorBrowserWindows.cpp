/*
 * Connects the editor to its BrowserWindowHost. The refresh callbacks are built first and moved
 * into the host. The buttons and overlays are then wired to the host's openers. A mouse press on
 * the main window closes any open browser window.
 */
#include "editor/BrowserWindowHost.h"
#include "editor/SkelvaneAudioProcessorEditor.h"

void SkelvaneAudioProcessorEditor::setUpBrowserWindows()
{
    BrowserWindowHost::EditorRefresh refresh;
    refresh.afterLibraryAction = [this]
    {
        refreshLoadedIrPanel();
        refreshLibrarySummary();
        refreshToggleButtons();
        refreshSceneDeck();
        repaint();
    };
    refresh.afterSettingChange = [this]
    {
        // The summary reads the editor's copy of the shared browsing settings.
        librarySearchText = browserWindows->librarySearchText;
        libraryFavouritesOnly = browserWindows->libraryFavouritesOnly;
        irLibrarySortMode = browserWindows->irLibrarySortMode;
        refreshLibrarySummary();
        repaint(characterSection);
    };
    refresh.afterCharacterChange = [this]
    {
        // Setting both cached versions to -1 makes the next refresh rebuild the selector and the
        // lineage, even if the store's version has not changed.
        cachedSelectorCharacterVersion = -1;
        cachedLineageCharacterVersion = -1;
        refreshCharacterSelector();
        refreshLoadedIrPanel();
        refreshLibrarySummary();
        refreshToggleButtons();
        refreshMorphCaption();
        repaint();
    };
    refresh.afterCharacterSelected = [this](const juce::String& rowId)
    {
        cachedSelectorCharacterVersion = -1;
        refreshCharacterSelector();
        // ComboBox ids start at 1, so row index i becomes id i+1. dontSendNotification keeps the
        // box's own change handler from running a second selection.
        if (const auto index = selectorRowIds.indexOf(rowId); index >= 0)
            baseCharacterBox.setSelectedId(index + 1, juce::dontSendNotification);
        refreshLoadedIrPanel();
        refreshLibrarySummary();
        refreshToggleButtons();
        refreshMorphCaption();
        repaint();
    };
    refresh.baseFamily = [this] { return currentBaseFamily(); };
    // Every refresh lambda captures this, so the host must not outlive the editor. The button
    // handlers below dereference browserWindows, and it exists by the time they can be clicked.
    browserWindows = std::make_unique<BrowserWindowHost>(*this, audioProcessor, std::move(refresh));

    captureLabButton.onClick = [this] { browserWindows->openCaptureBrowser(); };
    libraryButton.onClick = [this]
    {
        // LIBRARY always opens on every entry, whatever filter a review left behind.
        browserWindows->libraryFilter = 0;
        browserWindows->openDexBrowser();
    };
    irLibraryOverlay.onClick = [this] { browserWindows->openCharacterLibraryBrowser(); };
    characterManagerOverlay.onClick = [this] { browserWindows->openCharacterHistoryBrowser(); };
}

void SkelvaneAudioProcessorEditor::mouseDown(const juce::MouseEvent&)
{
    // A press anywhere on the main window closes the open browser window first.
    if (browserWindows != nullptr)
        browserWindows->dismissActiveBrowserDialog();
}
