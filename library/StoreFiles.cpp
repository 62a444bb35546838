/*
 * Checks store files before they are read, and builds the failure a list returns for a store
 * folder it could not read whole.
 */
#include "library/StoreFiles.h"

#include "records/RegularFile.h"

#include <system_error>

namespace tarnwhistle
{

bool isReadableStoreFile(const juce::File& file, juce::int64 maximumBytes)
{
    return isRegularFile(file) && file.getSize() <= maximumBytes;
}

juce::Result unreadFolderFailure(const juce::String& folderName, const FolderLister::Listing& listing)
{
    auto error = listing.error;
    // The listing's own error wins; otherwise the first left-out entry with a nonzero error gives
    // the reason, and later ones are passed over once error is set.
    for (const auto& leftOut : listing.leftOut)
        if (error == 0)
            error = leftOut.error;

    juce::String text = "Could not read the " + folderName + " folder";
    if (error != 0)
        text << ": " << std::generic_category().message(error);
    return juce::Result::fail(text);
}

} // namespace tarnwhistle
