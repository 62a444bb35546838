#include "library/LegacyDataMigration.h"

#include "records/RegularFile.h"

namespace tarnwhistle
{

namespace
{
bool rootIsInUse(const juce::File& root)
{
    if (!root.exists())
        return false;

    for (const auto* child : {"Library", "Scenes", "Characters", "Presets"})
        if (root.getChildFile(child).exists())
            return true;
    return false;
}

juce::File siblingOf(const juce::File& root, const char* suffix)
{
    return root.getSiblingFile(root.getFileName() + suffix);
}

// Moves everything in source into target: files replace files of the same name,
// folders merge into folders of the same name, as a copy over target would.
void moveContentsInto(const juce::File& source, const juce::File& target)
{
    if (target.createDirectory().failed())
        return;

    for (const auto& file : source.findChildFiles(juce::File::findFiles, false))
        file.moveFileTo(target.getChildFile(file.getFileName()));

    for (const auto& folder : source.findChildFiles(juce::File::findDirectories, false))
    {
        const auto destination = target.getChildFile(folder.getFileName());
        if (!destination.exists())
            folder.moveFileTo(destination);
        else if (destination.isDirectory())
            moveContentsInto(folder, destination);
    }
}

// Copies the folders and regular files below source. Anything else (a pipe, a
// device, a socket) is left behind: opening one to copy it would block.
bool copyRegularTree(const juce::File& source, const juce::File& target)
{
    if (target.createDirectory().failed())
        return false;

    for (const auto& child : source.findChildFiles(juce::File::findFilesAndDirectories, false, "*",
                                                   juce::File::FollowSymlinks::no))
    {
        const auto destination = target.getChildFile(child.getFileName());
        if (child.isDirectory())
        {
            if (!copyRegularTree(child, destination))
                return false;
        }
        else if (isRegularFile(child) && !child.copyFileTo(destination))
        {
            return false;
        }
    }
    return true;
}

void placeCompleteCopy(const juce::File& complete, const juce::File& root)
{
    if (!root.exists() && complete.moveFileTo(root))
        return;

    moveContentsInto(complete, root);
    complete.deleteRecursively();
}
} // namespace

juce::File legacyDataDirectoryFor(const juce::File& root)
{
    return root.getParentDirectory().getParentDirectory().getChildFile("Tarnwhistle");
}

void migrateLegacyDataDirectory(const juce::File& root)
{
    const auto copying = siblingOf(root, ".migrating");
    const auto complete = siblingOf(root, ".migrated");

    // A complete copy left behind means the last run stopped while moving it in.
    if (complete.isDirectory())
    {
        placeCompleteCopy(complete, root);
        return;
    }

    const auto legacy = legacyDataDirectoryFor(root);
    if (root == legacy || !legacy.isDirectory() || rootIsInUse(root))
        return;

    const auto parent = root.getParentDirectory();
    if (parent != root && !parent.exists())
        parent.createDirectory();

    copying.deleteRecursively();
    if (!copyRegularTree(legacy, copying) || !copying.moveFileTo(complete))
    {
        copying.deleteRecursively();
        return;
    }

    placeCompleteCopy(complete, root);
}

} // namespace tarnwhistle
