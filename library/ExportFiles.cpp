#include "library/ExportFiles.h"

namespace tarnwhistle
{

juce::Result writeDnaExport(const LibraryEntry&, const juce::File&)
{
    return juce::Result::fail("Could not write DNA export");
}

juce::Result writeCharacterExport(const CharacterRow&, const juce::File&)
{
    return juce::Result::fail("Could not write Character export");
}

juce::Result readCharacterExport(const juce::File&, CharacterRow&)
{
    return juce::Result::fail("File is not a Tarnwhistle Character export");
}

} // namespace tarnwhistle
