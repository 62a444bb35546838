#include "library/DataDirectories.h"

#include "library/LegacyDataMigration.h"

namespace tarnwhistle
{

namespace
{
juce::Result ensureRoot(const juce::File& root)
{
    if (auto migrated = migrateLegacyDataDirectory(root); migrated.failed())
        return migrated;
    if (root.createDirectory().failed())
        return juce::Result::fail("Could not create Tarnwhistle data directory");
    return juce::Result::ok();
}

juce::Result ensureFolder(const juce::File& folder, const char* failureText)
{
    if (folder.createDirectory().failed())
        return juce::Result::fail(failureText);
    return juce::Result::ok();
}
} // namespace

juce::Result ensureLibraryDirectories(const juce::File& root)
{
    auto result = ensureRoot(root);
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
    const auto folder = targetFile.getParentDirectory();
    if (!folder.isDirectory() && folder.createDirectory().failed())
        return juce::Result::fail("Could not create target directory");
    return juce::Result::ok();
}

} // namespace tarnwhistle
