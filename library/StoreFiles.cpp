#include "library/StoreFiles.h"

#include <sys/stat.h>

namespace tarnwhistle
{

bool isReadableStoreFile(const juce::File& file, juce::int64 maximumBytes)
{
    struct stat info {};
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) && juce::int64(info.st_size) <= maximumBytes;
}

} // namespace tarnwhistle
