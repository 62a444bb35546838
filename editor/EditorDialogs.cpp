#include "editor/EditorDialogs.h"

namespace tarnwhistle
{

NativeEditorDialogs::~NativeEditorDialogs() = default;

void NativeEditorDialogs::showWarning(juce::Component& owner, const juce::String& title,
                                      const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message, "OK",
                                           &owner);
}

void NativeEditorDialogs::promptForText(juce::Component& owner, const TextPrompt& prompt,
                                        std::function<void(int result, const juce::String& text)> done)
{
    // Centred on the editor once, but not tied to it: the prompt may outlive
    // the editor, and a later layout pass must not look for it.
    auto* window = new juce::AlertWindow(prompt.title, prompt.message, juce::MessageBoxIconType::NoIcon);
    window->addTextEditor("presetName", prompt.fieldText, "Name", false);
    window->addButton(prompt.confirmText, 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // At the size the framework worked out from what the prompt holds.
    window->centreAroundComponent(&owner, window->getWidth(), window->getHeight());
    // The window deletes itself once its answer has been handed on, whether or
    // not the editor is still there.
    window->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [window, done = std::move(done)](int result)
                                {
                                    const auto text = window->getTextEditorContents("presetName");
                                    done(result, text);
                                    delete window;
                                }),
                            false);
}

void NativeEditorDialogs::confirm(juce::Component& owner, const juce::String& title,
                                  const juce::String& message, const juce::String& confirmText,
                                  std::function<void(bool confirmed)> done)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::WarningIcon)
                       .withTitle(title)
                       .withMessage(message)
                       .withButton(confirmText)
                       .withButton("Cancel")
                       .withAssociatedComponent(&owner);
    juce::AlertWindow::showAsync(options, [done = std::move(done)](int result) { done(result == 1); });
}

void NativeEditorDialogs::chooseFile(const FileRequest& request,
                                     std::function<void(const juce::File& chosen)> done)
{
    chooser = std::make_unique<juce::FileChooser>(request.title, request.initialFile, request.patterns, true);

    auto flags = request.saving
                     ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                           juce::FileBrowserComponent::warnAboutOverwriting
                     : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    if (request.foldersToo)
        flags |= juce::FileBrowserComponent::canSelectDirectories;

    chooser->launchAsync(flags,
                         [this, done = std::move(done)](const juce::FileChooser& finished)
                         {
                             const auto chosen = finished.getResult();
                             // The chooser is released before the answer is handed on,
                             // so the answer may open the next one.
                             auto keep = std::move(chooser);
                             juce::ignoreUnused(keep);
                             done(chosen);
                         });
}

} // namespace tarnwhistle
