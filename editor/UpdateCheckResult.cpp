/*
 * Carries an update check's answer to the message thread, where messageCallback hands it to the
 * editor only if the safe pointer still finds it; otherwise the answer is dropped.
 */
#include "editor/UpdateCheckResult.h"

#include "editor/SkelvaneAudioProcessorEditor.h"

UpdateCheckResult::UpdateCheckResult(juce::Component::SafePointer<SkelvaneAudioProcessorEditor> target,
                                     bool isUpdateAvailable, juce::String version)
    : editor(std::move(target)), updateAvailable(isUpdateAvailable), latestVersion(std::move(version))
{
}

void UpdateCheckResult::messageCallback()
{
    if (auto* target = editor.getComponent())
        target->applyUpdateCheckResult(*this);
}
