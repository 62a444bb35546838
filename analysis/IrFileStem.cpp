/*
 * Turns a file name into the one comparable stem form by lower-casing it, turning separators and
 * brackets into "_", collapsing runs of "_" and trimming them from both ends.
 */
#include "analysis/IrFileStem.h"

namespace tarnwhistle
{

juce::String normaliseIrFileStem(const juce::String& text)
{
    auto stem = text.toLowerCase();

    for (const auto separator : juce::String(" .-()[]{}"))
        stem = stem.replaceCharacter(separator, '_');

    stem = stem.trim();

    // Each pass halves a run of underscores, so the loop is needed; for example "a - b" becomes
    // "a___b", then "a__b", then "a_b".
    while (stem.contains("__"))
        stem = stem.replace("__", "_");

    return trimUnderscores(stem);
}

juce::String trimUnderscores(const juce::String& text)
{
    return text.trimCharactersAtStart("_").trimCharactersAtEnd("_").trim();
}

} // namespace tarnwhistle
