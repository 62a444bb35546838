#include "library/LegacyTreeCopy.h"

#include "library/CheckedFileWrites.h"
#include "records/FolderLister.h"

#include <system_error>

namespace tarnwhistle
{

namespace
{
juce::String withSystemReason(const juce::String& what, int error)
{
    if (error == 0)
        return what;
    return what + " (" + juce::String(std::generic_category().message(error)) + ")";
}

juce::String whyNotCopied(const FileCopyResult& result)
{
    using Outcome = FileCopyResult::Outcome;
    switch (result.outcome)
    {
    case Outcome::sourceNotOpened:
        return withSystemReason("could not be opened", result.error);
    case Outcome::sourceNotRead:
        return result.error != 0 ? withSystemReason("could not be read to its end", result.error)
                                 : juce::String("changed while it was copied");
    case Outcome::targetNotWritten:
    case Outcome::copied:
        break;
    }
    return "could not be written here";
}
} // namespace

bool LegacyTreeCopy::copy(const juce::File& source, const juce::File& target)
{
    left.clear();
    if (target.createDirectory().failed())
        return false;
    copyFolder(source, target, {});
    return true;
}

void LegacyTreeCopy::copyFolder(const juce::File& source, const juce::File& target, const juce::String& path)
{
    // What could be listed is copied all the same: one unreadable name must not
    // keep the rest of the older library from the user.
    const auto listing = FolderLister::list(source);
    if (listing.error != 0)
        leave(path.isEmpty() ? juce::String("./") : path,
              withSystemReason("could not be read to its end", listing.error) +
                  "; what could be read of it was copied");

    for (const auto& leftOut : listing.leftOut)
        leave(path + leftOut.name, leftOut.error == 0
                                       ? juce::String("its name is not valid UTF-8")
                                       : withSystemReason("could not be looked at", leftOut.error));

    for (const auto& child : listing.entries)
    {
        if (child.isLink)
            continue;

        const auto destination = FolderLister::childOf(target, child.name);
        if (child.isFolder)
        {
            const auto folderPath = path + child.name + "/";
            if (destination.createDirectory().failed())
                leave(folderPath, "could not be created here");
            else
                copyFolder(child.file, destination, folderPath);
        }
        else if (child.isRegularFile)
        {
            if (const auto copied = copyFileWhole(child.file, destination); !copied.wasCopied())
                leave(path + child.name, whyNotCopied(copied));
        }
    }
}

void LegacyTreeCopy::leave(const juce::String& path, const juce::String& reason)
{
    left.push_back({path, reason});
}

juce::String LegacyTreeCopy::noteText(const juce::File& source) const
{
    juce::String text;
    text << "Tarnwhistle copied its older data folder into this one, except for what is listed below.\n"
         << "All of it is still in the older folder, which was left as it was:\n\n"
         << "    " << source.getFullPathName() << "\n\n"
         << "To bring an item over, copy it by hand from there to the same place in this folder.\n"
         << "In a name, \\x and two hex digits stand for a byte that is not text.\n\n";
    for (const auto& item : left)
        text << item.path << ": " << item.reason << "\n";
    return text;
}

} // namespace tarnwhistle
