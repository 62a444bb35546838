#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** A Character's name: the display form of the text, else the fallback, else
    "Imported Character". */
juce::String characterDisplayName(const juce::String& text, const juce::String& fallback);

/** A scene's name: the trimmed text in legal file-name form, else "Untitled Scene". */
juce::String sceneDisplayName(const juce::String& text);

} // namespace tarnwhistle
