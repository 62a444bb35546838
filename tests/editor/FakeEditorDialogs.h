/*
 * Stands in for the editor's dialogs, so no dialog is ever shown. Each call is appended to the
 * vector for its kind and returns at once. Any callback is kept, so a test can answer later by
 * calling done itself, as the IR tests do with choices.back().
 */
#pragma once

#include "editor/EditorDialogs.h"

#include <functional>
#include <vector>

namespace tarnwhistle::test
{

/** Records what the editor asks of its dialogs and lets a test answer it. */
class FakeEditorDialogs final : public EditorDialogs
{
public:
    struct Warning
    {
        juce::String title, message;
    };
    struct Prompt
    {
        TextPrompt prompt;
        // The int and string are handed back to the editor exactly as the test passes them; the
        // fake checks neither.
        std::function<void(int, const juce::String&)> done;
    };
    struct Question
    {
        juce::String title, message, confirmText;
        std::function<void(bool)> done;
    };
    struct Choice
    {
        FileRequest request;
        std::function<void(const juce::File&)> done;
    };

    void showWarning(juce::Component&, const juce::String& title, const juce::String& message) override
    {
        warnings.push_back({title, message});
    }
    void promptForText(juce::Component&, const TextPrompt& prompt,
                       std::function<void(int, const juce::String&)> done) override
    {
        prompts.push_back({prompt, std::move(done)});
    }
    void confirm(juce::Component&, const juce::String& title, const juce::String& message,
                 const juce::String& confirmText, std::function<void(bool)> done) override
    {
        questions.push_back({title, message, confirmText, std::move(done)});
    }
    void chooseFile(const FileRequest& request, std::function<void(const juce::File&)> done) override
    {
        choices.push_back({request, std::move(done)});
    }

    // Entries are never removed, so back() is always the most recent request of its kind.
    std::vector<Warning> warnings;
    std::vector<Prompt> prompts;
    std::vector<Question> questions;
    std::vector<Choice> choices;
};

} // namespace tarnwhistle::test
