#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SkelvaneAudioProcessorEditor;

/** The update check's answer on its way to the message thread. It holds only a
    safe pointer to the editor, so an editor closed in the meantime is simply
    not there to receive it. */
class UpdateCheckResult : public juce::CallbackMessage
{
public:
    UpdateCheckResult(juce::Component::SafePointer<SkelvaneAudioProcessorEditor> editor, bool updateAvailable,
                      juce::String latestVersion);

    void messageCallback() override;

    const juce::Component::SafePointer<SkelvaneAudioProcessorEditor> editor;
    const bool updateAvailable;
    const juce::String latestVersion;
};
