#include "fuzz/entries/FuzzEntries.h"

#include "analysis/IrFileReader.h"

#include <cstring>
#include <unistd.h>

namespace tarnwhistle::fuzz
{

namespace
{
// The reader is chosen by the file name, so the name follows the bytes; bytes of
// no known form still try each reader in turn.
juce::String extensionFor(const std::uint8_t* data, std::size_t size)
{
    if (size >= 4 && (std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "RF64", 4) == 0))
        return ".wav";
    if (size >= 4 && std::memcmp(data, "FORM", 4) == 0)
        return ".aif";
    if (size >= 4 && (std::memcmp(data, "fLaC", 4) == 0 || std::memcmp(data, "ID3", 3) == 0))
        return ".flac";
    const char* const others[] = {".wav", ".aiff", ".flac"};
    return others[size % 3];
}
} // namespace

bool feedIrFile(const std::uint8_t* data, std::size_t size)
{
    const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("tarnwhistle-fuzz-ir-" + juce::String(static_cast<int>(::getpid())));
    folder.createDirectory();
    const auto file = folder.getChildFile("input" + extensionFor(data, size));

    if (!file.replaceWithData(data, size))
        return false;

    juce::String error;
    const auto audio = readIrFile(file, error);
    file.deleteFile();
    return audio.has_value();
}

} // namespace tarnwhistle::fuzz
