// Which names and folders are the first-use copy's own: the lock is the data
// folder itself, a half-made copy of its own goes at the next load, anything
// else at one of its names is the user's and never in its way, and the copy
// never walks into the data folder or into itself.

#include "records/FolderLister.h"
#include "tests/library/ChildProcesses.h"
#include "tests/library/OlderDataFolderFixture.h"

#include <ftw.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{

class FirstUseCopyOwnNames : public FirstUseCopy
{
protected:
    juce::File project = home.folder().getChildFile("Music/MyProject");

    void SetUp() override
    {
        FirstUseCopy::SetUp();
        ASSERT_TRUE(writeText(project.getChildFile("song.wav"), "mine"));
    }
};

/** Runs body in a child as an ordinary user, whom permissions stop: this one,
    or nobody when the tests run as root, with the home made nobody's first.
    77 when the child cannot become that user. */
int asAnOrdinaryUser(const juce::File& home, const std::function<int()>& body)
{
    ChildProcesses child;
    child.start(
        [&]
        {
            if (::geteuid() == 0)
            {
                constexpr uid_t nobody = 65534;
                static uid_t owner = nobody;
                const auto makeNobodys = [](const char* path, const struct stat*, int, FTW*)
                { return ::lchown(path, owner, owner); };
                if (::nftw(home.getFullPathName().toRawUTF8(), makeNobodys, 16, FTW_PHYS) != 0 ||
                    ::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                    return 77;
            }
            return body();
        });
    child.go();
    return child.wait().front();
}

TEST_F(FirstUseCopyOwnNames, theLockIsTheDataFolderSoAReadOnlyFolderAboveItIsNoBar)
{
    // A data folder of the user's own in a folder that is not: nothing of the
    // copy goes beside it.
    ASSERT_TRUE(root.createDirectory().wasOk());
    const auto parent = root.getParentDirectory();

    const auto code = asAnOrdinaryUser(home.folder(),
                                       [&]
                                       {
                                           if (::chmod(parent.getFullPathName().toRawUTF8(), 0555) != 0)
                                               return 10;
                                           const auto saved = saveAScene();
                                           return saved.wasOk() ? 0 : 1;
                                       });
    ::chmod(parent.getFullPathName().toRawUTF8(), 0755);
    if (code == 77)
        GTEST_SKIP() << "the tests cannot become an ordinary user here";
    EXPECT_EQ(code, 0);
    expectMigrated();
    EXPECT_EQ(FolderLister::list(parent).entries.size(), 1u) << "only the data folder is there";
}

TEST_F(FirstUseCopyOwnNames, aHalfMadeCopyGoesAtTheNextLoadWhetherOrNotACopyIsDue)
{
    const auto movedAway = home.folder().getChildFile("unmounted");
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"the older folder is away", [&] { ASSERT_TRUE(legacy.moveFileTo(movedAway)); }},
        {"the data folder is in use",
         [&] { ASSERT_TRUE(root.getChildFile("Scenes").createDirectory().wasOk()); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        const auto halfMade = root.getChildFile(legacyCopyFolderName);
        ASSERT_TRUE(
            writeText(halfMade.getChildFile("Old IRs/big.wav"), juce::String::repeatedString("x", 4096)));
        c.arrange();

        EXPECT_TRUE(saveAScene().wasOk());
        EXPECT_FALSE(halfMade.exists());
        EXPECT_TRUE(SceneStore(root).findSceneByName("Chorus").has_value());

        if (movedAway.exists())
        {
            // It came back, to a data folder that is in use now.
            ASSERT_TRUE(movedAway.moveFileTo(legacy));
            EXPECT_TRUE(saveAScene().wasOk());
            EXPECT_FALSE(root.getChildFile("settings.txt").exists());
        }
    }
}

TEST_F(FirstUseCopyOwnNames, somethingOfTheUsersAtOneOfItsNamesIsNeverInTheWay)
{
    struct Case
    {
        const char* name;
        const char* what;
    };
    const Case cases[] = {
        {legacyCopyFolderName, "file"},
        {legacyCopyFolderName, "link to a folder"},
        {legacyCopyFolderName, "link to a file"},
        {legacyCopyWholeFolderName, "file"},
        {legacyCopyWholeFolderName, "link to a folder"},
        {legacyCopyWholeFolderName, "link to a file"},
    };
    makePipe("feed"); // so that a note is made, through every working name
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.name) + ": " + c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_TRUE(root.createDirectory().wasOk());
        const auto item = root.getChildFile(c.name);
        const juce::String what = c.what;
        if (what == "file")
            ASSERT_TRUE(item.replaceWithText("mine"));
        else
            ASSERT_TRUE((what.endsWith("folder") ? project : project.getChildFile("song.wav"))
                            .createSymbolicLink(item, false));

        for (int load = 0; load < 2; ++load)
        {
            const auto saved = saveAScene();
            ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();
        }

        EXPECT_EQ(store.listEntries(false).size(), 1);
        EXPECT_TRUE(root.getChildFile("Scenes/a.tarnscene").existsAsFile());
        EXPECT_EQ(root.getChildFile("settings.txt").loadFileAsString(), "old settings");
        EXPECT_EQ(noteLines(), juce::StringArray{"feed: is a named pipe"});
        if (what == "file")
            EXPECT_EQ(item.loadFileAsString(), "mine");
        else
            EXPECT_TRUE(item.isSymbolicLink());
        EXPECT_EQ(project.getChildFile("song.wav").loadFileAsString(), "mine");
        EXPECT_EQ(FolderLister::list(project).entries.size(), 1u) << "nothing went into the user's folder";
        for (const auto* own : {legacyCopyFolderName, legacyCopyWholeFolderName})
            EXPECT_FALSE(root.getChildFile(juce::String(own) + " 2").exists()) << own;
    }
}

TEST_F(FirstUseCopyOwnNames, anEarlierCopyThatCannotBeRemovedIsCopiedInOnce)
{
    // An earlier version left its copy beside the data folder, with a folder
    // in it the user may not write: it comes in, but cannot be removed.
    const auto earlierCopy = root.getSiblingFile(root.getFileName() + ".migrated");
    ASSERT_TRUE(legacy.copyDirectoryTo(earlierCopy));
    const auto locked = earlierCopy.getChildFile("Locked");
    ASSERT_TRUE(writeText(locked.getChildFile("kept.wav"), "kept"));

    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE(load);
        const auto code = asAnOrdinaryUser(home.folder(),
                                           [&]
                                           {
                                               if (::chmod(locked.getFullPathName().toRawUTF8(), 0555) != 0)
                                                   return 10;
                                               for (int save = 0; save < 2; ++save)
                                                   if (!saveAScene().wasOk())
                                                       return 1;
                                               return 0;
                                           });
        if (code == 77)
            GTEST_SKIP() << "the tests cannot become an ordinary user here";
        EXPECT_EQ(code, 0);
    }
    ::chmod(locked.getFullPathName().toRawUTF8(), 0755);

    EXPECT_EQ(store.listEntries(false).size(), 1);
    EXPECT_EQ(root.getChildFile("Locked/kept.wav").loadFileAsString(), "kept");
    EXPECT_TRUE(locked.getChildFile("kept.wav").existsAsFile()) << "it could not be removed";
    juce::StringArray notes;
    for (const auto& entry : FolderLister::list(root).entries)
        if (entry.name.startsWith("Not copied"))
            notes.add(entry.name);
    EXPECT_EQ(notes, juce::StringArray{legacyCopyNoteFileName}) << "one note, however many saves and loads";
    const auto lines = noteLines();
    ASSERT_EQ(lines.size(), 1) << lines.joinIntoString("\n");
    EXPECT_EQ(lines[0], earlierCopy.getFullPathName() +
                            "/: is an earlier copy of the older data folder; what of it did not arrive in this "
                            "folder stays in it");
    EXPECT_FALSE(earlierCopy.getChildFile("settings.txt").exists()) << "what arrived goes from it";
}

TEST_F(FirstUseCopyOwnNames, neverWalksIntoTheDataFolder)
{
    // The older folder is a link to the folder that holds the data folder,
    // beside another program's settings.
    ASSERT_TRUE(FolderLister::removeTree(legacy));
    const auto parent = root.getParentDirectory();
    ASSERT_TRUE(writeText(parent.getChildFile("Other Plug-in/settings.txt"), "theirs"));
    ASSERT_TRUE(writeText(root.getChildFile("unrelated.txt"), "mine"));
    ASSERT_TRUE(parent.createSymbolicLink(legacy, false));

    ASSERT_TRUE(saveAScene().wasOk());

    EXPECT_EQ(root.getChildFile("Other Plug-in/settings.txt").loadFileAsString(), "theirs");
    EXPECT_FALSE(root.getChildFile(root.getFileName()).exists()) << "no copy of the data folder in itself";
    EXPECT_EQ(filesBesidesTheMarks(root).size(), 4u) << "settings.txt, unrelated.txt, the scene and the note";
    EXPECT_EQ(
        noteLines(),
        juce::StringArray{root.getFileName() +
                          "/: is the data folder, or the copy being made in it, which is not copied into "
                          "itself"});
}

} // namespace
} // namespace tarnwhistle::test
