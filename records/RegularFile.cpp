#include "records/RegularFile.h"

#include <sys/stat.h>

namespace tarnwhistle
{

bool isRegularFile(const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<juce::MemoryBlock> readRegularFileBytes(const juce::File& file, juce::int64 maxBytes)
{
    if (!isRegularFile(file) || file.getSize() > maxBytes)
        return std::nullopt;

    juce::FileInputStream in(file);
    if (!in.openedOk())
        return std::nullopt;

    // The file may have grown since its size was taken; never read past the cap.
    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock(bytes, static_cast<ssize_t>(maxBytes) + 1) > static_cast<size_t>(maxBytes))
        return std::nullopt;
    return bytes;
}

} // namespace tarnwhistle
