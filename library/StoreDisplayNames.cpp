/*
 * Normalises names typed or imported for Characters and scenes, each falling back to a fixed
 * default when nothing usable remains.
 */
#include "library/StoreDisplayNames.h"

#include "records/DisplayName.h"

namespace tarnwhistle
{

juce::String characterDisplayName(const juce::String& text, const juce::String& fallback)
{
    const auto name = makeDisplayName(text);
    if (name.isNotEmpty())
        return name;
    return fallback.isNotEmpty() ? fallback : juce::String("Imported Character");
}

juce::String typedCharacterName(const juce::String& text, const juce::String& fallback)
{
    juce::StringArray words;
    // Splitting on the six white-space characters and rejoining with one space turns " Hall \t
    // v2.1 " into "Hall v2.1".
    words.addTokens(text, " \t\r\n\f\v", {});
    words.removeEmptyStrings();
    const auto collapsed = words.joinIntoString(" ");
    if (collapsed.isNotEmpty())
        return collapsed;
    return fallback.isNotEmpty() ? fallback : juce::String("Imported Character");
}

juce::String sceneDisplayName(const juce::String& text)
{
    // Trimming comes first, so text made only of spaces gets the default.
    const auto name = juce::File::createLegalFileName(text.trim());
    return name.isNotEmpty() ? name : juce::String("Untitled Scene");
}

} // namespace tarnwhistle
