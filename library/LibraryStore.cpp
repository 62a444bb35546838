#include "library/LibraryStore.h"

namespace tarnwhistle
{

LibraryStore::LibraryStore(juce::File dataRoot) : root(std::move(dataRoot)) {}

juce::Array<LibraryEntry> LibraryStore::listEntries(bool) const
{
    return {};
}

juce::Array<LibraryHistoryEvent> LibraryStore::readHistory(const juce::String&) const
{
    return {};
}

std::optional<LibraryEntry> LibraryStore::loadEntry(const juce::String&) const
{
    return std::nullopt;
}

} // namespace tarnwhistle
