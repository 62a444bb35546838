#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwhistle
{

/** Paths under the data root; no disk access. An id that is not of its record's
    form gives no path (an empty optional, or an empty juce::File for the three
    file functions), so a crafted id can never name a place outside its folder. */
juce::File libraryEntriesDirectory(const juce::File& root);
std::optional<juce::File> entryDirectoryFor(const juce::File& root, const juce::String& dnaId);

juce::File historyFileFor(const juce::File& root, const juce::String& dnaId);
juce::File sceneFileFor(const juce::File& root, const juce::String& sceneId);
juce::File characterFileFor(const juce::File& root, const juce::String& characterId);

} // namespace tarnwhistle
