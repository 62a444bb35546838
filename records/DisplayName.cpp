/*
 * Turns a file name or free text into a title-cased display name. For example, "deep_hall-v2.wav"
 * becomes "Deep Hall V2", and ".wav" alone becomes empty.
 */
#include "records/DisplayName.h"

namespace tarnwhistle
{

juce::String makeDisplayName(const juce::String& text)
{
    // Only the last dot is cut off; earlier dots become spaces on the next line.
    auto name = text.contains(".") ? text.upToLastOccurrenceOf(".", false, false) : text;
    name = name.replaceCharacter('_', ' ').replaceCharacter('-', ' ').replaceCharacter('.', ' ').trim();

    while (name.contains("  "))
        name = name.replace("  ", " ");

    if (name.isEmpty())
        return {};

    juce::StringArray words;
    words.addTokens(name, " ", "");
    for (auto& word : words)
        if (word.isNotEmpty())
            word = word.substring(0, 1).toUpperCase() + word.substring(1);

    return words.joinIntoString(" ");
}

} // namespace tarnwhistle
