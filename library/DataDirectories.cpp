/*
 * Creates the folders each store needs under a data root, reporting the first failure as a
 * juce::Result with a fixed text. makeFolder climbs to the nearest existing folder and makes each
 * missing level on the way back down. ensureRoot runs the older-folder migration before making the
 * root, and the three store functions all start with it; ensureTargetDirectory skips it.
 */
#include "library/DataDirectories.h"

#include "library/LegacyDataMigration.h"

#include <cerrno>

#include <sys/stat.h>

namespace tarnwhistle
{

namespace
{
/** The folder and any missing folders above it. One that another process
    made at the same moment is made as well. */
bool makeFolder(const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    const auto parent = folder.getParentDirectory();
    // The parent of the filesystem root is the root itself, which ends the recursion there.
    if (parent != folder && !makeFolder(parent))
        return false;
    // A mkdir that loses a race fails with EEXIST and still counts when a folder now stands there;
    // a plain file at that name gives false.
    return ::mkdir(folder.getFullPathName().toRawUTF8(), 0777) == 0 ||
           (errno == EEXIST && folder.isDirectory());
}

juce::Result ensureFolder(const juce::File& folder, const char* failureText)
{
    return makeFolder(folder) ? juce::Result::ok() : juce::Result::fail(failureText);
}

juce::Result ensureRoot(const juce::File& root)
{
    // A failed migration comes back with its own text, and no folder is made.
    if (auto migrated = migrateLegacyDataDirectory(root); migrated.failed())
        return migrated;
    return ensureFolder(root, "Could not create Tarnwhistle data directory");
}
} // namespace

juce::Result ensureLibraryDirectories(const juce::File& root)
{
    auto result = ensureRoot(root);
    // Library is ensured on its own before Entries, so a failure there carries the Library text.
    if (result.wasOk())
        result = ensureFolder(root.getChildFile("Library"), "Could not create Library directory");
    if (result.wasOk())
        result = ensureFolder(root.getChildFile("Library").getChildFile("Entries"),
                              "Could not create Library/Entries directory");
    return result;
}

juce::Result ensureScenesDirectory(const juce::File& root)
{
    auto result = ensureRoot(root);
    if (result.wasOk())
        result = ensureFolder(root.getChildFile("Scenes"), "Could not create Scenes directory");
    return result;
}

juce::Result ensureCharactersDirectory(const juce::File& root)
{
    auto result = ensureRoot(root);
    if (result.wasOk())
        result = ensureFolder(root.getChildFile("Characters"), "Could not create Characters directory");
    return result;
}

juce::Result ensureTargetDirectory(const juce::File& targetFile)
{
    return ensureFolder(targetFile.getParentDirectory(), "Could not create target directory");
}

} // namespace tarnwhistle
