#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** Each ensure step first migrates an older data folder, then creates the root and
    the folders its store needs, stopping at the first failure. */
juce::Result ensureLibraryDirectories(const juce::File& root);
juce::Result ensureScenesDirectory(const juce::File& root);
juce::Result ensureCharactersDirectory(const juce::File& root);

/** Prepares the folder of a user-chosen export file; never migrates. */
juce::Result ensureTargetDirectory(const juce::File& targetFile);

} // namespace tarnwhistle
