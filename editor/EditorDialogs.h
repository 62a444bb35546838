#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tarnwhistle
{

/** The editor's prompts, message boxes and file choosers. Every one returns at
    once and answers through its callback on the message thread; the editor
    uses the native ones, tests put their own in. */
class EditorDialogs
{
public:
    virtual ~EditorDialogs() = default;

    /** A warning box with one "OK" button. */
    virtual void showWarning(juce::Component& owner, const juce::String& title,
                             const juce::String& message) = 0;

    /** A prompt with one text field "presetName" labelled "Name" and the buttons
        confirmText (result 1, Return) and "Cancel" (result 0, Escape). */
    struct TextPrompt
    {
        juce::String title, message, fieldText, confirmText;
    };
    virtual void promptForText(juce::Component& owner, const TextPrompt& prompt,
                               std::function<void(int result, const juce::String& text)> done) = 0;

    /** A question with confirmText (true) and "Cancel" (false). */
    virtual void confirm(juce::Component& owner, const juce::String& title, const juce::String& message,
                         const juce::String& confirmText, std::function<void(bool confirmed)> done) = 0;

    /** A file chooser; the callback receives the chosen file, or none when cancelled.
        A new chooser replaces one still open. */
    struct FileRequest
    {
        juce::String title;
        juce::File initialFile;
        juce::String patterns;
        bool saving = false;
        bool foldersToo = false;
    };
    virtual void chooseFile(const FileRequest& request,
                            std::function<void(const juce::File& chosen)> done) = 0;
};

/** The dialogs of the desktop: alert windows and the system's file chooser. */
class NativeEditorDialogs final : public EditorDialogs
{
public:
    ~NativeEditorDialogs() override;

    void showWarning(juce::Component& owner, const juce::String& title, const juce::String& message) override;
    void promptForText(juce::Component& owner, const TextPrompt& prompt,
                       std::function<void(int result, const juce::String& text)> done) override;
    void confirm(juce::Component& owner, const juce::String& title, const juce::String& message,
                 const juce::String& confirmText, std::function<void(bool confirmed)> done) override;
    void chooseFile(const FileRequest& request, std::function<void(const juce::File& chosen)> done) override;

private:
    std::unique_ptr<juce::FileChooser> chooser;
};

} // namespace tarnwhistle
