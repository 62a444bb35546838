#include "library/StoreFiles.h"

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace tarnwhistle
{

bool isReadableStoreFile(const juce::File& file, juce::int64 maximumBytes)
{
#if JUCE_WINDOWS
    return file.existsAsFile() && file.getSize() <= maximumBytes;
#else
    // The framework counts a pipe or a device as a file; only stat tells them apart.
    struct stat info
    {
    };
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) && juce::int64(info.st_size) <= maximumBytes;
#endif
}

} // namespace tarnwhistle
