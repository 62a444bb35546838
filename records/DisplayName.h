#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** Display name from free text or a file name: the extension is dropped,
    separators become spaces, spaces collapse and each word is capitalised. */
juce::String makeDisplayName(const juce::String& text);

} // namespace tarnwhistle
