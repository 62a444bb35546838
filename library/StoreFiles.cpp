#include "library/StoreFiles.h"

#include "records/RegularFile.h"

namespace tarnwhistle
{

bool isReadableStoreFile(const juce::File& file, juce::int64 maximumBytes)
{
    return isRegularFile(file) && file.getSize() <= maximumBytes;
}

} // namespace tarnwhistle
