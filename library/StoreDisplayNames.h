#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** A Character's name: the display form of the text, else the fallback, else
    "Imported Character". */
juce::String characterDisplayName(const juce::String& text, const juce::String& fallback);

/** A Character name the user typed: trimmed, runs of white space collapsed to one
    space, everything else kept ("Hall v2.1" stays so); else the fallback, else
    "Imported Character". */
juce::String typedCharacterName(const juce::String& text, const juce::String& fallback);

/** A scene's name: the trimmed text in legal file-name form, else "Untitled Scene". */
juce::String sceneDisplayName(const juce::String& text);

} // namespace tarnwhistle
