#pragma once

#include "records/FolderLister.h"
#include "records/OutsideText.h"

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** True only for a regular file (not a folder, pipe or device) of at most
    maximumBytes. Checked before a store or import file is opened: opening a pipe
    would block, and a huge file must never be read into memory. */
bool isReadableStoreFile(const juce::File& file, juce::int64 maximumBytes);

/** The cap for the JSON files of scenes and Characters: the one their reader
    applies to every store file. */
constexpr juce::int64 maximumStoreFileBytes = static_cast<juce::int64>(maxStoreTextBytes);

/** What a list says of a store folder it could not read whole: "Could not read
    the <folderName> folder", with the system's reason when the listing has one
    (the error that stopped it, else that of the first entry it could not look
    at). A list never passes what it read of such a folder off as all of it. */
juce::Result unreadFolderFailure(const juce::String& folderName, const FolderLister::Listing& listing);

} // namespace tarnwhistle
