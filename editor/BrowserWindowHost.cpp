/*
 * Opens the editor's browser windows (Capture Lab, IR Library, Library, DNA History, Character
 * Manager), plus the rename prompt, confirm box and file choosers they use, and routes card and
 * header actions to the processor. One window at a time is tracked as active: each opener
 * dismisses it first, and showWindow records the new one in madeWindows so the destructor can
 * delete any still alive. Every callback holds only a weak reference to the host and does nothing
 * once the host is gone. Library and Character Manager windows record the store failure they
 * showed, and followStoreFailures rebuilds them when it changes.
 */
#include "editor/BrowserWindowHost.h"

#include "browsers/BrowserDialogWindow.h"
#include "browsers/CaptureBrowserComponent.h"
#include "browsers/CharacterHistoryBrowserComponent.h"
#include "browsers/CharacterLibraryBrowserComponent.h"
#include "browsers/DexBrowserComponent.h"
#include "browsers/DialogSupport.h"
#include "browsers/HistoryDialogComponent.h"
#include "plugin/SkelvaneAudioProcessor.h"

namespace
{
using Weak = juce::WeakReference<BrowserWindowHost>;

// The processor's library actions, in one place.
juce::Result activateEntry(SkelvaneAudioProcessor& p, const juce::String& id, bool apply)
{
    return p.activateLibraryEntry(id, apply);
}
juce::Result setFavourite(SkelvaneAudioProcessor& p, const juce::String& id, bool favourite)
{
    return p.setLibraryEntryFavourite(id, favourite);
}
juce::Result renameEntry(SkelvaneAudioProcessor& p, const juce::String& id, const juce::String& name)
{
    return p.renameLibraryEntry(id, name);
}
juce::Result approveEntry(SkelvaneAudioProcessor& p, const juce::String& id)
{
    return p.approveLibraryEntry(id);
}
juce::Result archiveEntry(SkelvaneAudioProcessor& p, const juce::String& id)
{
    return p.archiveLibraryEntry(id);
}
juce::Result deleteEntry(SkelvaneAudioProcessor& p, const juce::String& id)
{
    return p.deleteLibraryEntry(id);
}
juce::Result exportEntry(SkelvaneAudioProcessor& p, const juce::String& id, const juce::File& file)
{
    return p.exportLibraryEntry(id, file);
}
} // namespace

BrowserWindowHost::BrowserWindowHost(juce::Component& owner, SkelvaneAudioProcessor& audioProcessor,
                                     EditorRefresh editorRefresh)
    : editor(owner), processor(audioProcessor), refresh(std::move(editorRefresh))
{
}

BrowserWindowHost::~BrowserWindowHost()
{
    // Synchronously: a posted deletion would run after the host has deleted the
    // processor too, and a hidden window's timer would read it in between.
    captureChooser.reset();
    exportChooser.reset();
    renamePrompt.reset();
    confirmBox.reset();
    // Windows deleted earlier read null here, and deleting null does nothing.
    for (auto& window : madeWindows)
        delete window.getComponent();
    madeWindows.clear();
}

//==============================================================================
void BrowserWindowHost::dismissActiveBrowserDialog()
{
    // The window is hidden now and deleted later. The pointer is cleared even when the window was
    // already gone.
    if (auto* window = activeBrowserDialog.getComponent())
        tarnwhistle::dismissDialogWindowItself(*window);
    activeBrowserDialog = nullptr;
}

void BrowserWindowHost::followStoreFailures()
{
    using Store = SkelvaneAudioProcessor::Store;
    // Only a visible active window with a recorded snapshot is followed. showWindow clears the
    // snapshot, so only the Library and Character Manager openers set one.
    auto* window = activeBrowserDialog.getComponent();
    if (window == nullptr || !window->isVisible() || !snapshotWindow.has_value())
        return;

    if (*snapshotWindow == Window::library)
    {
        // openDexBrowser records the new failure again, so each change rebuilds the window once.
        if (processor.getStoreFailure(Store::library) != snapshotStoreFailure)
            openDexBrowser();
    }
    else if (processor.getStoreFailure(Store::characters) != snapshotStoreFailure)
    {
        // The rebuild is skipped while a node is being renamed. The snapshot keeps the old value,
        // so a later call still sees the difference and rebuilds then.
        const auto* manager = dynamic_cast<CharacterHistoryBrowserComponent*>(window->getContentComponent());
        if (manager == nullptr || !manager->isRenamingANode())
            openCharacterHistoryBrowser();
    }
}

void BrowserWindowHost::showWindow(const juce::String& title, std::unique_ptr<juce::Component> content)
{
    // The snapshot is cleared before the new window exists; openers that follow failures set it
    // after this returns.
    snapshotWindow.reset();
    auto window = makeBrowserDialogWindow(title, std::move(content), &editor);
    // Entries for windows already deleted are dropped so the list does not grow with every open.
    madeWindows.removeIf([](const auto& made) { return made == nullptr; });
    madeWindows.add(window.get());
    window->setVisible(true);
    window->toFront(true);
    // The unique_ptr lets go here. From now on the window is deleted by a dismissal or by the
    // destructor through madeWindows.
    activeBrowserDialog = window.release();
}

void BrowserWindowHost::showMessage(const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message, "OK", &editor);
}

void BrowserWindowHost::afterAction(Window window, const juce::Result& result)
{
    if (result.failed())
    {
        // On failure only the box is shown, titled by the window, and no window is reopened.
        showMessage(window == Window::captureLab ? "Capture Lab" : "Library", result.getErrorMessage());
        return;
    }

    // The follow-up is posted so the window whose card fired the action is rebuilt only after that
    // card's handler has returned.
    juce::MessageManager::callAsync(
        [weak = Weak(this), window]
        {
            auto* host = weak.get();
            if (host == nullptr)
                return;
            // Capture Lab reopens itself without the editor's library refresh.
            if (window == Window::captureLab)
            {
                host->openCaptureBrowser();
                return;
            }
            // After an IR Library action only the editor refresh runs; that window is not reopened
            // here.
            if (host->refresh.afterLibraryAction)
                host->refresh.afterLibraryAction();
            if (window == Window::library)
                host->openDexBrowser();
        });
}

void BrowserWindowHost::settingChanged()
{
    if (refresh.afterSettingChange)
        refresh.afterSettingChange();
}

// Wraps a store into a callback: it keeps the value, then tells the editor through settingChanged.
// Both steps are skipped once the host is gone.
template <typename Value>
std::function<void(Value)>
BrowserWindowHost::settingAction(std::function<void(BrowserWindowHost&, Value)> keep)
{
    return [weak = Weak(this), keep = std::move(keep)](Value value)
    {
        if (auto* host = weak.get())
        {
            keep(*host, value);
            host->settingChanged();
        }
    };
}

std::function<void(const juce::String&)> BrowserWindowHost::searchChangedAction()
{
    return settingAction<const juce::String&>([](BrowserWindowHost& host, const juce::String& text)
                                              { host.librarySearchText = text; });
}

std::function<void(bool)> BrowserWindowHost::favouritesOnlyChangedAction()
{
    return settingAction<bool>([](BrowserWindowHost& host, bool favouritesOnly)
                               { host.libraryFavouritesOnly = favouritesOnly; });
}

struct BrowserWindowHost::CardCallbacksMaker
{
    // Builds one card callback set per window. IR Library cards rename and delete directly. The
    // other windows prompt for a rename, archive instead of deleting, and offer history.
    static DexCardComponent::Callbacks make(BrowserWindowHost& host, Window window)
    {
        DexCardComponent::Callbacks callbacks;
        const auto irLibrary = window == Window::irLibrary;

        // Every member does nothing once the host (and with it the editor) is gone.
        const auto run = [weak = Weak(&host), window](auto action)
        {
            if (auto* live = weak.get())
                live->afterAction(window, action(live->processor));
        };

        // The apply flag is true for Library and Capture Lab cards and false for IR Library cards.
        callbacks.onActivate = [run, irLibrary](const juce::String& id)
        { run([&](SkelvaneAudioProcessor& p) { return activateEntry(p, id, !irLibrary); }); };
        callbacks.onSetFavourite = [run](const juce::String& id, bool favourite)
        { run([&](SkelvaneAudioProcessor& p) { return setFavourite(p, id, favourite); }); };
        // The IR Library renames straight away with the name the card passes. The other windows
        // open the rename prompt filled with that name and keep the window, so the result goes
        // back to it.
        if (irLibrary)
            callbacks.onRename = [run](const juce::String& id, const juce::String& name)
            { run([&](SkelvaneAudioProcessor& p) { return renameEntry(p, id, name); }); };
        else
            callbacks.onRename =
                [weak = Weak(&host), window](const juce::String& id, const juce::String& name)
            {
                if (auto* live = weak.get())
                    live->promptRenameLibraryEntry(id, name, window);
            };
        callbacks.onExport = [weak = Weak(&host)](const juce::String& id, const juce::String& name)
        {
            if (auto* live = weak.get())
                live->promptExportLibraryEntry(id, name);
        };
        // IR Library cards leave onShowHistory empty.
        if (!irLibrary)
            callbacks.onShowHistory = [weak = Weak(&host)](const juce::String& id, const juce::String& name)
            {
                if (auto* live = weak.get())
                    live->showLibraryHistoryDialog(id, name);
            };
        callbacks.onApprove = [run](const juce::String& id)
        { run([&](SkelvaneAudioProcessor& p) { return approveEntry(p, id); }); };
        // In the IR Library, remove deletes the entry; elsewhere it archives it.
        if (irLibrary)
            callbacks.onRemove = [run](const juce::String& id)
            { run([&](SkelvaneAudioProcessor& p) { return deleteEntry(p, id); }); };
        else
            callbacks.onRemove = [run](const juce::String& id)
            { run([&](SkelvaneAudioProcessor& p) { return archiveEntry(p, id); }); };
        // Restore runs the same processor call as approve.
        callbacks.onRestore = callbacks.onApprove;
        return callbacks;
    }
};

//==============================================================================
void BrowserWindowHost::openCaptureBrowser()
{
    dismissActiveBrowserDialog();

    CaptureBrowserComponent::HeaderActions actions;
    actions.onChooseSource = [weak = Weak(this)]
    {
        if (auto* host = weak.get())
            host->beginCaptureChooser(true);
    };
    // Both switches to the Library are posted, so Capture Lab's button handler returns before its
    // window is dismissed.
    actions.onOpenReview = [weak = Weak(this)]
    {
        juce::MessageManager::callAsync(
            [weak]
            {
                if (auto* host = weak.get())
                {
                    host->libraryFilter = 1;
                    host->openDexBrowser();
                }
            });
    };
    actions.onOpenLibrary = [weak = Weak(this)]
    {
        juce::MessageManager::callAsync(
            [weak]
            {
                if (auto* host = weak.get())
                    host->openDexBrowser();
            });
    };

    auto content = std::make_unique<CaptureBrowserComponent>(processor, std::move(actions),
                                                             CardCallbacksMaker::make(*this, Window::captureLab));
    content->setSize(620, 740);
    showWindow("Capture Lab", std::move(content));
}

void BrowserWindowHost::openCharacterLibraryBrowser()
{
    dismissActiveBrowserDialog();

    CharacterLibraryBrowserComponent::HeaderActions actions;
    actions.onChooseSource = [weak = Weak(this)]
    {
        if (auto* host = weak.get())
            host->beginCaptureChooser(false);
    };
    actions.onSearchChanged = searchChangedAction();
    actions.onFavouritesOnlyChanged = favouritesOnlyChangedAction();
    // The stored sort mode is clamped to 0–5.
    actions.onSortChanged = settingAction<int>([](BrowserWindowHost& host, int mode)
                                               { host.irLibrarySortMode = juce::jlimit(0, 5, mode); });

    auto content = std::make_unique<CharacterLibraryBrowserComponent>(
        processor, librarySearchText, libraryFavouritesOnly, irLibrarySortMode, std::move(actions),
        CardCallbacksMaker::make(*this, Window::irLibrary));
    content->setSize(810, 760);
    showWindow("IR Library", std::move(content));
}

void BrowserWindowHost::openDexBrowser()
{
    const auto entries = processor.getLibraryEntries(true);
    const auto activeId = processor.getActiveLibraryEntryId();
    const auto storeFailure = processor.getStoreFailure(SkelvaneAudioProcessor::Store::library);
    dismissActiveBrowserDialog();

    DexBrowserComponent::HeaderActions actions;
    actions.onSearchChanged = searchChangedAction();
    actions.onFavouritesOnlyChanged = favouritesOnlyChangedAction();
    actions.onFilterChanged =
        settingAction<int>([](BrowserWindowHost& host, int filter)
                           { host.libraryFilter = filter == 1 ? 1 : (filter >= 2 ? 2 : 0); });
    actions.onSortChanged = settingAction<int>([](BrowserWindowHost& host, int mode)
                                               { host.librarySortMode = juce::jlimit(0, 3, mode); });
    // Reset clears search, favourites, sort and filter and tells the editor. It then posts the
    // library refresh; the window itself is not rebuilt here.
    actions.onReset = [weak = Weak(this)]
    {
        auto* host = weak.get();
        if (host == nullptr)
            return;
        host->libraryFavouritesOnly = false;
        host->librarySearchText = {};
        host->librarySortMode = 0;
        host->libraryFilter = 0;
        host->settingChanged();
        juce::MessageManager::callAsync(
            [weak]
            {
                if (auto* live = weak.get(); live != nullptr && live->refresh.afterLibraryAction)
                    live->refresh.afterLibraryAction();
            });
    };

    auto content = std::make_unique<DexBrowserComponent>(
        "LIBRARY",
        "Every captured IR lives here. Use Filter to switch between all entries, needs review, and archived.",
        entries, activeId, librarySearchText, libraryFavouritesOnly,
        (libraryFilter == 1 || libraryFilter == 2) ? libraryFilter : 0,
        (librarySortMode >= 1 && librarySortMode <= 3) ? librarySortMode : 0, std::move(actions),
        CardCallbacksMaker::make(*this, Window::library), storeFailure);
    content->setSize(1040, 640);
    showWindow("Library", std::move(content));
    // Recorded after showWindow, which clears the snapshot.
    snapshotWindow = Window::library;
    snapshotStoreFailure = storeFailure;
}

void BrowserWindowHost::showLibraryHistoryDialog(const juce::String& dnaId, const juce::String& name)
{
    dismissActiveBrowserDialog();
    // An entry with no name gets a default title.
    auto content = std::make_unique<HistoryDialogComponent>(name.isNotEmpty() ? name : juce::String("Library DNA"),
                                                            processor.getLibraryEntryHistory(dnaId));
    content->setSize(580, 440);
    showWindow("DNA History", std::move(content));
}

//==============================================================================
void BrowserWindowHost::promptRenameLibraryEntry(const juce::String& dnaId, const juce::String& name)
{
    // Without a window, a rename result goes back to the Library.
    promptRenameLibraryEntry(dnaId, name, Window::library);
}

void BrowserWindowHost::promptRenameLibraryEntry(const juce::String& dnaId, const juce::String& name,
                                                 Window from)
{
    // An empty id opens nothing.
    if (dnaId.isEmpty())
        return;

    // Replacing the prompt deletes one still open, and that old prompt's callback then sees a
    // different pointer and ignores its result.
    renamePrompt = std::make_unique<juce::AlertWindow>("Rename DNA", "Update the DNA name in My Library.",
                                                       juce::MessageBoxIconType::NoIcon, &editor);
    renamePrompt->addTextEditor("dnaName", name, "Name", false);
    renamePrompt->addButton("Rename", 1, juce::KeyPress(juce::KeyPress::returnKey));
    renamePrompt->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // The framework has sized the prompt to what it holds as each part went in.
    renamePrompt->centreAroundComponent(&editor, renamePrompt->getWidth(), renamePrompt->getHeight());

    auto* prompt = renamePrompt.get();
    auto answered = [weak = Weak(this), dnaId, prompt, from](int result)
    {
        // The host deletes the prompt with itself; a late result then does nothing.
        auto* host = weak.get();
        if (host == nullptr || host->renamePrompt.get() != prompt)
            return;
        // The typed name is read before reset deletes the prompt.
        const auto typed = prompt->getTextEditorContents("dnaName");
        host->renamePrompt.reset();
        // A refused name is said in the window's box, and a rename brings the
        // window back, as every other card action of it does.
        if (result == 1)
            host->afterAction(from, renameEntry(host->processor, dnaId, typed));
    };
    // The last argument keeps the framework from deleting the prompt on dismissal, so renamePrompt
    // stays its only owner.
    renamePrompt->enterModalState(true, juce::ModalCallbackFunction::create(std::move(answered)), false);
}

void BrowserWindowHost::promptExportLibraryEntry(const juce::String& dnaId, const juce::String& name)
{
    if (dnaId.isEmpty())
        return;

    // Characters that are illegal in file names are removed. A name left empty gets the default.
    auto fileName = juce::File::createLegalFileName(name);
    if (fileName.isEmpty())
        fileName = "Tarnwhistle DNA";

    exportChooser = std::make_unique<juce::FileChooser>(
        "Export DNA",
        juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile(fileName + ".tarndna"),
        "*.tarndna", true);
    // Asks before replacing a file, as the Character export does.
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                       juce::FileBrowserComponent::warnAboutOverwriting;
    // launchAsync returns at once; the lambda runs when the user answers, with an empty File on
    // cancel.
    exportChooser->launchAsync(flags,
                               [weak = Weak(this), dnaId](const juce::FileChooser& chooser)
                               {
                                   auto* host = weak.get();
                                   if (host == nullptr)
                                       return;
                                   const auto file = chooser.getResult();
                                   host->exportChosenFile(dnaId, file);
                               });
}

void BrowserWindowHost::exportChosenFile(const juce::String& dnaId, juce::File file)
{
    // The chooser goes after the call that is running inside it has returned.
    juce::MessageManager::callAsync(
        [weak = Weak(this)]
        {
            if (auto* host = weak.get())
                host->exportChooser.reset();
        });
    // A cancelled chooser writes nothing; the chooser is still released by the post above.
    if (file == juce::File())
        return;
    // A name typed without the extension, such as "Hall", becomes "Hall.tarndna". The confirm box
    // is shown only when that file already exists.
    if (!file.hasFileExtension("tarndna"))
    {
        // The chooser asked about the name as typed, not about this one.
        file = file.withFileExtension(".tarndna");
        if (file.exists())
        {
            confirm("Export DNA", file.getFileName() + " already exists. Do you want to replace it?",
                    [weak = Weak(this), dnaId, file]
                    {
                        if (auto* host = weak.get())
                            host->writeExport(dnaId, file);
                    },
                    "Replace");
            return;
        }
    }
    writeExport(dnaId, file);
}

void BrowserWindowHost::writeExport(const juce::String& dnaId, const juce::File& file)
{
    const auto result = exportEntry(processor, dnaId, file);
    // Only a failure is shown; a successful export is silent.
    if (result.failed())
        showMessage("Export", result.getErrorMessage());
}

//==============================================================================
void BrowserWindowHost::beginCaptureChooser(bool reopenCaptureLab)
{
    launchCaptureChooser("Capture IR file or folder", reopenCaptureLab, true);
}

void BrowserWindowHost::beginCaptureFileChooser(bool reopenCaptureLab)
{
    launchCaptureChooser("Capture IR", reopenCaptureLab, false);
}

void BrowserWindowHost::launchCaptureChooser(const juce::String& title, bool reopenCaptureLab,
                                             bool asFolderCapture)
{
    captureChooser =
        std::make_unique<juce::FileChooser>(title, juce::File(), "*.wav;*.aif;*.aiff;*.flac", true);
    // Files and folders can be picked either way; asFolderCapture only decides how a chosen folder
    // is captured.
    captureChooser->launchAsync(
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles |
            juce::FileBrowserComponent::canSelectDirectories,
        [weak = Weak(this), reopenCaptureLab, asFolderCapture](const juce::FileChooser& chooser)
        {
            if (auto* host = weak.get())
                host->captureChooserFinished(chooser.getResult(), reopenCaptureLab, asFolderCapture);
        });
}

void BrowserWindowHost::captureChooserFinished(const juce::File& result, bool reopenCaptureLab, bool asFolderCapture)
{
    juce::MessageManager::callAsync(
        [weak = Weak(this)]
        {
            if (auto* host = weak.get())
                host->captureChooser.reset();
        });

    // The processor says why an answer it cannot take (one that is not there,
    // or whose name is not UTF-8) does not start a capture: the loaded-IR
    // panel and the capture windows show it.
    if (result != juce::File())
    {
        // A folder picked without asFolderCapture goes to the single-file capture.
        if (asFolderCapture && result.isDirectory())
            processor.captureIrFolderToLibrary(result);
        else
            processor.captureIrFileToLibrary(result);
    }
    // Capture Lab reopens even when the chooser was cancelled.
    if (reopenCaptureLab)
        openCaptureBrowser();
}

//==============================================================================
void BrowserWindowHost::openCharacterHistoryBrowser()
{
    dismissActiveBrowserDialog();

    // Without a baseFamily callback, the rows get an empty family.
    auto rows = tarnwhistle::buildCharacterHistorySlots(processor, refresh.baseFamily ? refresh.baseFamily() : juce::String(),
                                                        processor.getActiveLibraryEntryId(),
                                                        processor.getActiveCharacterId());

    CharacterHistoryCallbacks callbacks;
    callbacks.onSelectNode = [weak = Weak(this)](const juce::String& rowId, const tarnwhistle::CharacterHistoryNode& node)
    {
        auto* host = weak.get();
        if (host == nullptr)
            return;
        // Built-in nodes pass an empty character id.
        const auto result =
            host->processor.activateCharacterRow(rowId, node.isBuiltIn ? juce::String() : node.characterId);
        if (result.failed())
        {
            host->showMessage("Character", result.getErrorMessage());
            return;
        }
        if (host->refresh.afterCharacterSelected)
            host->refresh.afterCharacterSelected(rowId);
        // The window closes only after a successful selection.
        host->dismissActiveBrowserDialog();
    };
    callbacks.onRenameNode = [weak = Weak(this)](const juce::String&, const tarnwhistle::CharacterHistoryNode& node,
                                                 const juce::String& newName)
    {
        auto* host = weak.get();
        // Nodes with no character id cannot be renamed.
        if (host == nullptr || node.characterId.isEmpty())
            return;
        const auto result = host->processor.renameCharacter(node.characterId, newName);
        if (result.failed())
            host->showMessage("Character", result.getErrorMessage());
        // The editor is refreshed even after a failed rename.
        if (host->refresh.afterCharacterChange)
            host->refresh.afterCharacterChange();
    };
    callbacks.onDeleteNode = [weak = Weak(this)](const juce::String&, const tarnwhistle::CharacterHistoryNode& node)
    {
        auto* host = weak.get();
        if (host == nullptr || node.characterId.isEmpty())
            return;
        const auto name = node.displayName.isNotEmpty() ? node.displayName : juce::String("Character");
        // Nothing is deleted until the user confirms. The id is copied into the lambda so it does
        // not depend on the node outliving this call.
        host->confirm("Delete Character",
                      "Delete \"" + name + "\" from Character Manager?\n\nThis cannot be undone.",
                      [weak, id = node.characterId]
                      {
                          if (auto* live = weak.get())
                              live->afterCharacterDeleted(live->processor.deleteCharacter(id));
                      });
    };
    callbacks.onDeleteRow = [weak = Weak(this)](const tarnwhistle::CharacterHistorySlot& row)
    {
        auto* host = weak.get();
        // Stock rows, and rows without an id, cannot be deleted.
        if (host == nullptr || row.rowId.isEmpty() || row.isStock)
            return;
        const auto name = row.displayName.isNotEmpty() ? row.displayName : juce::String("Character Row");
        host->confirm("Delete Character Row",
                      "Delete the entire row \"" + name +
                          "\" from Character Manager?\n\nAll nodes in this row will be removed.",
                      [weak, id = row.rowId]
                      {
                          if (auto* live = weak.get())
                              live->afterCharacterDeleted(live->processor.deleteCharacterRow(id));
                      });
    };

    const auto storeFailure = processor.getStoreFailure(SkelvaneAudioProcessor::Store::characters);
    auto content = std::make_unique<CharacterHistoryBrowserComponent>(std::move(rows), std::move(callbacks),
                                                                      storeFailure);
    content->setSize(740, 910);
    showWindow("Character Manager", std::move(content));
    snapshotWindow = Window::characterManager;
    snapshotStoreFailure = storeFailure;
}

void BrowserWindowHost::confirm(const juce::String& title, const juce::String& message,
                                std::function<void()> onConfirmed, const juce::String& confirmText)
{
    // As with the rename prompt, replacing the box deletes one still open, and that box's late
    // answer is then ignored.
    confirmBox = std::make_unique<juce::AlertWindow>(title, message, juce::MessageBoxIconType::WarningIcon, &editor);
    confirmBox->addButton(confirmText, 1, juce::KeyPress(juce::KeyPress::returnKey));
    confirmBox->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    auto* box = confirmBox.get();
    // The framework does not delete the box on dismissal; the callback resets confirmBox before it
    // runs the confirmed action.
    confirmBox->enterModalState(true,
                                juce::ModalCallbackFunction::create(
                                    [weak = Weak(this), box, onConfirmed = std::move(onConfirmed)](int result)
                                    {
                                        // The host deletes the box with itself; a late answer then does nothing.
                                        auto* host = weak.get();
                                        if (host == nullptr || host->confirmBox.get() != box)
                                            return;
                                        host->confirmBox.reset();
                                        if (result == 1)
                                            onConfirmed();
                                    }),
                                false);
}

void BrowserWindowHost::afterCharacterDeleted(const juce::Result& result)
{
    if (result.failed())
    {
        showMessage("Character", result.getErrorMessage());
        return;
    }
    // The editor is refreshed first. The Character Manager is then reopened from the message loop,
    // after the current callback has returned, so it shows the rows as they stand after the
    // deletion.
    if (refresh.afterCharacterChange)
        refresh.afterCharacterChange();
    juce::MessageManager::callAsync(
        [weak = Weak(this)]
        {
            if (auto* host = weak.get())
                host->openCharacterHistoryBrowser();
        });
}
