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
    browserWindows = std::make_unique<BrowserWindowHost>(*this, audioProcessor, std::move(refresh));

    captureLabButton.onClick = [this] { browserWindows->openCaptureBrowser(); };
    libraryButton.onClick = [this] { browserWindows->openDexBrowser(); };
    irLibraryOverlay.onClick = [this] { browserWindows->openCharacterLibraryBrowser(); };
}

void SkelvaneAudioProcessorEditor::mouseDown(const juce::MouseEvent&)
{
    // A press anywhere on the main window closes the open browser window first.
    if (browserWindows != nullptr)
        browserWindows->dismissActiveBrowserDialog();
}
