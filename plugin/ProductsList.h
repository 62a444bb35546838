#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** What the maker's products list says about this product. */
struct UpdateCheckOutcome
{
    bool updateAvailable = false;
    juce::String latestVersion;
};

/** How surely a products-list entry is this product: 3 for its own key, name or
    support address, 1 for the former product's, else 0. Keys and names match
    ignoring case, spaces, tabs, line breaks, underscores and hyphens. */
int scoreProductEntry(const juce::String& key, const juce::String& name, const juce::String& downloadUrl,
                      const juce::String& releaseNotesUrl);

/** Compares dotted versions part by part, each part read from its decimal digits
    alone (none, or a missing part, reads as 0): -1, 0 or 1. Parts of any length
    compare exactly. */
int compareVersionStrings(const juce::String& a, const juce::String& b);

/** Reads the products list's text: the best-scoring entry's latest version, and
    whether it is newer than currentVersion. Text that is not such a list gives
    no update and an empty version. */
UpdateCheckOutcome evaluateProductsList(const juce::String& text, const juce::String& currentVersion);

} // namespace tarnwhistle
