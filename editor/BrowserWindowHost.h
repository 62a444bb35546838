#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class SkelvaneAudioProcessor;
class BrowserDialogWindow;

/** The editor's side of the browser windows: opens them one at a time, keeps
    the browsing settings they start from, builds the actions their cards and
    controls call, and runs the prompts and choosers those actions open.
    Deleting it deletes every window, prompt and chooser it made, at once, so
    none of them or their callbacks can reach an editor or processor that is gone. */
class BrowserWindowHost
{
public:
    /** What the editor refreshes after an action changed the library. */
    struct EditorRefresh
    {
        std::function<void()> afterLibraryAction; // panels, summary, toggles, scene deck, repaint
        std::function<void()> afterSettingChange;  // the library summary
        std::function<void()> afterCharacterChange; // selector, lineage, panels, toggles, morph caption, repaint
        std::function<void(const juce::String& rowId)> afterCharacterSelected; // the same, that row chosen
        std::function<juce::String()> baseFamily;     // the family the Character Manager marks as the base
    };

    BrowserWindowHost(juce::Component& editor, SkelvaneAudioProcessor& processor, EditorRefresh refresh);
    ~BrowserWindowHost();

    void openCaptureBrowser();
    void openCharacterLibraryBrowser();
    void openDexBrowser();
    void showLibraryHistoryDialog(const juce::String& dnaId, const juce::String& name);
    void promptRenameLibraryEntry(const juce::String& dnaId, const juce::String& name);
    void promptExportLibraryEntry(const juce::String& dnaId, const juce::String& name);
    void openCharacterHistoryBrowser();
    void beginCaptureChooser(bool reopenCaptureLab);
    void beginCaptureFileChooser(bool reopenCaptureLab);
    void dismissActiveBrowserDialog();

    /** Reopens the Library or the Character Manager window, which show what
        the store held when they opened, once what the store says of itself
        has changed since: it failed, or works again. Never while the window
        is hidden or a card's new name is being typed. The editor's timer calls
        it on every tick. */
    void followStoreFailures();

    /** The open (or hidden) browser window; null when there is none. */
    juce::DialogWindow* getActiveBrowserDialog() const { return activeBrowserDialog.getComponent(); }
    juce::AlertWindow* getRenamePrompt() const { return renamePrompt.get(); }
    juce::AlertWindow* getConfirmBox() const { return confirmBox.get(); }

    /** Where a finished export chooser's file goes (the chooser's callback calls it). */
    void exportChosenFile(const juce::String& dnaId, juce::File file);

    // The browsing settings the Library and IR Library start from; never saved.
    juce::String librarySearchText;
    bool libraryFavouritesOnly = false;
    int libraryFilter = 0;
    int librarySortMode = 0;
    int irLibrarySortMode = 0;

private:
    enum class Window
    {
        captureLab,
        irLibrary,
        library,
        characterManager
    };

    void showWindow(const juce::String& title, std::unique_ptr<juce::Component> content);
    /** The rename prompt of a card of the given window, which its answer reports
        to and reopens as the window's other card actions do. */
    void promptRenameLibraryEntry(const juce::String& dnaId, const juce::String& name, Window from);
    void afterAction(Window window, const juce::Result& result);
    void showMessage(const juce::String& title, const juce::String& message);
    void settingChanged();
    /** A header action that keeps one browsing setting and tells the editor; it
        does nothing once the host is gone. */
    template <typename Value>
    std::function<void(Value)> settingAction(std::function<void(BrowserWindowHost&, Value)> keep);
    std::function<void(const juce::String&)> searchChangedAction();
    std::function<void(bool)> favouritesOnlyChangedAction();
    void launchCaptureChooser(const juce::String& title, bool reopenCaptureLab, bool asFolderCapture);
    void captureChooserFinished(const juce::File& result, bool reopenCaptureLab, bool asFolderCapture);
    struct CardCallbacksMaker;
    void confirm(const juce::String& title, const juce::String& message, std::function<void()> onConfirmed,
                 const juce::String& confirmText = "Delete");
    void writeExport(const juce::String& dnaId, const juce::File& file);
    void afterCharacterDeleted(const juce::Result& result);

    juce::Component& editor;
    SkelvaneAudioProcessor& processor;
    EditorRefresh refresh;

    juce::Component::SafePointer<juce::DialogWindow> activeBrowserDialog;
    // The last window opened when it shows a snapshot of a store (the Library,
    // the Character Manager), and that store's failure as it opened.
    std::optional<Window> snapshotWindow;
    juce::String snapshotStoreFailure;
    // Every window made here that may still exist (a dismissed one waits for its
    // posted deletion); all are deleted with the host.
    juce::Array<juce::Component::SafePointer<juce::DialogWindow>> madeWindows;
    std::unique_ptr<juce::AlertWindow> renamePrompt, confirmBox;
    std::unique_ptr<juce::FileChooser> captureChooser, exportChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE(BrowserWindowHost)
    JUCE_DECLARE_NON_COPYABLE(BrowserWindowHost)
};
