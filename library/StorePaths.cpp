/*
 * Builds paths under a data root: Library/Entries/<id> folders with their history.jsonl, and
 * Scenes/<id>.tarnscene and Characters/<id>.tarnchar files. Each id goes through recordChildOf,
 * and an id it refuses gives no path.
 */
#include "library/StorePaths.h"

#include "library/RecordIds.h"

namespace tarnwhistle
{

juce::File libraryEntriesDirectory(const juce::File& root)
{
    return root.getChildFile("Library").getChildFile("Entries");
}

std::optional<juce::File> entryDirectoryFor(const juce::File& root, const juce::String& dnaId)
{
    return recordChildOf(libraryEntriesDirectory(root), dnaId);
}

juce::File historyFileFor(const juce::File& root, const juce::String& dnaId)
{
    if (const auto folder = entryDirectoryFor(root, dnaId))
        return folder->getChildFile("history.jsonl");
    // An id that entryDirectoryFor refuses gives an empty File, never a file inside the Entries
    // folder itself.
    return {};
}

juce::File sceneFileFor(const juce::File& root, const juce::String& sceneId)
{
    // value_or turns a refused scene id into an empty juce::File, the form the header gives for
    // the three file functions.
    return recordChildOf(root.getChildFile("Scenes"), sceneId, ".tarnscene", true).value_or(juce::File());
}

juce::File characterFileFor(const juce::File& root, const juce::String& characterId)
{
    return recordChildOf(root.getChildFile("Characters"), characterId, ".tarnchar").value_or(juce::File());
}

} // namespace tarnwhistle
