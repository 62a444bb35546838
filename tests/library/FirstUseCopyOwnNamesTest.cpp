// Which names and folders are the first-use copy's own: the lock is the data
// folder itself, a half-made copy of its own goes at the next load, anything
// else at one of its names is the user's and never in its way, and the copy
// never walks into the data folder or into itself.

#include "records/FolderLister.h"
#include "tests/library/OlderDataFolderFixture.h"
#include "tests/support/ChildProcesses.h"

#include <iostream>

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{

// Fixture for these tests: besides the base fixture's home, data folder and older folder, it keeps
// a project folder of the user's outside the data folder. Links of the user's can point into it,
// and a test can check afterwards that nothing went into it.
class FirstUseCopyOwnNames : public FirstUseCopy
{
protected:
    // The user's project folder under the home. It holds only song.wav, so a test can count its
    // entries to see that nothing was written through a link.
    juce::File project = home.folder().getChildFile("Music/MyProject");

    void SetUp() override
    {
        // The base fixture's SetUp runs first. A failed write then stops SetUp with a fatal
        // failure, and gtest does not run the test body.
        FirstUseCopy::SetUp();
        ASSERT_TRUE(writeText(project.getChildFile("song.wav"), "mine"));
    }
};

// The user and group id the child drops to when the tests run as root. asAnOrdinaryUser first
// gives that id the whole home, so the child can still work in it without root's rights.
constexpr uid_t nobody = 65534;

/** Runs body in a child as an ordinary user, whom permissions stop: this one,
    or nobody when the tests run as root, with the home made nobody's first;
    asRoot, when given, runs before the rights are dropped, for what root
    leaves behind. 77 when the child cannot become that user. */
int asAnOrdinaryUser(const juce::File& home, const std::function<int()>& body,
                     const std::function<bool()>& asRoot = {})
{
    // One child per call, so dropping rights never touches the test process itself. Each test that
    // calls this sees only the child's exit code.
    ChildProcesses child;
    child.start(
        [&]
        {
            // Only root can change owners and drop to another id. A test already running as an
            // ordinary user runs body as it is, since permissions already stop it.
            if (::geteuid() == 0)
            {
                // static because makeNobodys must stay captureless to convert to the plain
                // function pointer nftw takes, and a captureless lambda may still name a static
                // local.
                static uid_t owner = nobody;
                const auto makeNobodys = [](const char* path, const struct stat*, int, FTW*)
                { return ::lchown(path, owner, owner); };
                // Order matters: the walk uses FTW_PHYS, so lchown changes each link itself, not
                // what it points at. asRoot then runs while still root. Groups are cleared before
                // the gid and the gid set before the uid, because once setuid drops root the other
                // two can no longer be changed. Any failing step gives 77.
                if (::nftw(home.getFullPathName().toRawUTF8(), makeNobodys, 16, FTW_PHYS) != 0 ||
                    (asRoot && !asRoot()) || ::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 ||
                    ::setuid(nobody) != 0)
                    return 77;
            }
            else if (asRoot)
            {
                // asRoot needs root, so a non-root run cannot set the case up. It reports 77, and
                // the caller skips the case instead of failing it.
                return 77;
            }
            // Only after every step above has worked does body run, and its return value is the
            // child's exit code.
            return body();
        });
    child.go();
    // The first of the codes wait gives is the child's: body's own code, 77, or whatever body
    // returned for a step of its own.
    return child.wait().front();
}

// The parent of the data folder is made read-only by the ordinary user. A save can only work if
// the lock and every working name of the copy lie inside the data folder.
TEST_F(FirstUseCopyOwnNames, theLockIsTheDataFolderSoAReadOnlyFolderAboveItIsNoBar)
{
    // A data folder of the user's own in a folder that is not: nothing of the
    // copy goes beside it.
    ASSERT_TRUE(root.createDirectory().wasOk());
    // The folder the lock must not go into, checked for stray entries at the end.
    const auto parent = root.getParentDirectory();

    const auto code = asAnOrdinaryUser(home.folder(),
                                       [&]
                                       {
                                           // Done in the child after rights are dropped, on a
                                           // folder the child's user owns. 10 keeps a setup
                                           // failure apart from a store failure, which gives 1.
                                           if (::chmod(parent.getFullPathName().toRawUTF8(), 0555) != 0)
                                               return 10;
                                           const auto saved = saveAScene();
                                           return saved.wasOk() ? 0 : 1;
                                       });
    ::chmod(parent.getFullPathName().toRawUTF8(), 0755);
    // 77 means asAnOrdinaryUser could not become the ordinary user. The permission this test
    // relies on would then not hold.
    if (code == 77)
        GTEST_SKIP() << "the tests cannot become an ordinary user here";
    EXPECT_EQ(code, 0);
    expectMigrated();
    // Nothing beside the data folder: no lock, working copy or note was placed in the read-only
    // parent.
    EXPECT_EQ(FolderLister::list(parent).entries.size(), 1u) << "only the data folder is there";
}

// Each case leaves a file at the lock's name that the ordinary user cannot open for writing. The
// store must pass over it to the next name, the lock name plus " 2". It must also leave the file's
// text as it was.
TEST_F(FirstUseCopyOwnNames, aLockFileThisUserMayNotOpenForWritingIsPassedOver)
{
    // A pipe the copy cannot take gives the note a line, so the note's writing also has to happen
    // under the lock that was taken.
    makePipe("feed"); // so that the note is placed under the lock too
    const auto lock = root.getChildFile(legacyCopyLockName);
    struct Case
    {
        const char* what;
        // Run as root in the child before rights are dropped, to leave a file the user could not
        // make alone.
        std::function<bool()> leave; // run as root
    };
    const Case cases[] = {
        {"a file root left there",
         [&] {
             // Owned by root with mode 0644, the ordinary user may read it but not write it.
             return lock.replaceWithText("root's") && ::chmod(lock.getFullPathName().toRawUTF8(), 0644) == 0;
         }},
        {"a file of the user's made read-only",
         [&]
         {
             // Here the user owns the file but it has no write bit. Being the owner, the user
             // could change the mode; the test's last check shows the text is still root's.
             return lock.replaceWithText("root's") &&
                    ::chown(lock.getFullPathName().toRawUTF8(), nobody, nobody) == 0 &&
                    ::chmod(lock.getFullPathName().toRawUTF8(), 0444) == 0;
         }},
        {"an immutable file", [&] { return lock.replaceWithText("root's") && setImmutable(lock, true); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // An immutable lock from the case before would stop removeTree, so immutability is cleared
        // first.
        setImmutable(lock, false);
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_TRUE(root.createDirectory().wasOk());
        // Passing c.leave as asRoot makes a non-root run report 77 for every case, and each case
        // is then skipped.
        const auto code = asAnOrdinaryUser(
            home.folder(),
            [&]
            {
                // Two loads: the second also meets the taken lock name and must likewise save and
                // find no copy due.
                for (int load = 0; load < 2; ++load)
                    if (!saveAScene().wasOk() || !copyDue().isEmpty())
                        return 1;
                return 0;
            },
            c.leave);
        if (code == 77)
        {
            // A case that cannot be set up is reported and passed over alone. GTEST_SKIP would end
            // the whole test and its remaining cases.
            std::cout << "[ SKIPPED  ] " << c.what << ": the tests cannot leave such a file here\n";
            continue;
        }
        EXPECT_EQ(code, 0);
        expectMigrated();
        EXPECT_EQ(noteLines(), juce::StringArray{"feed: is a named pipe"});
        EXPECT_EQ(lock.loadFileAsString(), "root's") << "the user's file stays as it was";
        // The lock went to the next name in turn.
        EXPECT_TRUE(root.getChildFile(juce::String(legacyCopyLockName) + " 2").existsAsFile());
    }
    // No immutable file is left behind for the fixture to remove.
    setImmutable(lock, false);
}

// The user's Old IRs folder takes nothing new. The older folder's hall.wav and Plates folder must
// be named in the note with the system's reason. The rest still arrives, and no load reports a
// copy due.
TEST_F(FirstUseCopyOwnNames, aFolderOfTheUsersThatTakesNothingKeepsTheItemsOutAndTheRestArrives)
{
    ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/hall.wav"), "old hall"));
    ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/Plates/plate.wav"), "old plate"));
    const auto folder = root.getChildFile("Old IRs");
    // Shared middle of each note line. The case's system reason, in parentheses, follows it.
    const juce::String refused = ": the data folder's folder it belongs in did not take it";

    struct Case
    {
        const char* what;
        std::function<bool()> make; // run as root
        juce::String reason;
    };
    const Case cases[] = {
        {"read-only", [&] { return ::chmod(folder.getFullPathName().toRawUTF8(), 0555) == 0; },
         " (Permission denied)"},
        {"root's",
         [&]
         {
             // A folder owned by root with mode 0755: others, the ordinary user among them, may
             // list and enter it but not create in it.
             return ::chown(folder.getFullPathName().toRawUTF8(), 0, 0) == 0 &&
                    ::chmod(folder.getFullPathName().toRawUTF8(), 0755) == 0;
         },
         " (Permission denied)"},
        {"immutable", [&] { return setImmutable(folder, true); }, " (Operation not permitted)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears immutability from the case before, which would stop removeTree.
        setImmutable(folder, false);
        ASSERT_TRUE(FolderLister::removeTree(root));
        // The user's own item in the folder, which must stay untouched.
        ASSERT_TRUE(writeText(folder.getChildFile("mine.wav"), "mine"));
        const auto code = asAnOrdinaryUser(
            home.folder(),
            [&]
            {
                // No store operation fails for it, at the first load or a later one.
                for (int load = 0; load < 2; ++load)
                    if (!saveAScene().wasOk() || !copyDue().isEmpty() || entryNames() != "Old Hall")
                        return 1;
                return 0;
            },
            c.make);
        // Cleared straight after the child, before removeTree of the next case or the fixture's
        // teardown meets an immutable folder.
        setImmutable(folder, false);
        if (code == 77)
        {
            std::cout << "[ SKIPPED  ] " << c.what << ": the tests cannot make such a folder here\n";
            continue;
        }
        EXPECT_EQ(code, 0);
        expectMigrated();
        EXPECT_EQ(folder.getChildFile("mine.wav").loadFileAsString(), "mine");
        EXPECT_FALSE(folder.getChildFile("hall.wav").exists());
        auto lines = noteLines();
        lines.sort(false);
        // A folder that is not taken is named once with a trailing slash, and what it holds is not
        // named on its own. Sorting case-sensitively puts "Old IRs/Plates/" before "Old
        // IRs/hall.wav", since 'P' comes before 'h'.
        EXPECT_EQ(lines, (juce::StringArray{"Old IRs/Plates/" + refused + c.reason,
                                            "Old IRs/hall.wav" + refused + c.reason}))
            << lines.joinIntoString("\n");
    }
}

// A copy beside the data folder, left by an earlier version, is merged into a data folder already
// in use. The user's same-named items are kept; the older ones stay where they were. What arrived
// is removed from the earlier copy, and the note gives full paths.
TEST_F(FirstUseCopyOwnNames, anEarlierCopyMergedIntoADataFolderInUseLosesNothing)
{
    // An earlier version left its copy beside the data folder, which the
    // user has used since, with a scene and settings of the same names.
    const auto earlierCopy = root.getSiblingFile(root.getFileName() + ".migrated");
    ASSERT_TRUE(legacy.copyDirectoryTo(earlierCopy));
    // Same name as the older folder's scene, which holds "{}", as the check below shows.
    ASSERT_TRUE(writeText(root.getChildFile("Scenes/a.tarnscene"), "{\"mine\": 1}"));
    ASSERT_TRUE(writeText(root.getChildFile("settings.txt"), "my settings"));

    ASSERT_TRUE(saveAScene().wasOk());

    EXPECT_EQ(entryNames(), "Old Hall");
    EXPECT_EQ(root.getChildFile("settings.txt").loadFileAsString(), "my settings");
    EXPECT_EQ(root.getChildFile("Scenes/a.tarnscene").loadFileAsString(), "{\"mine\": 1}");
    // What could not move in stays where it was, and the note says where.
    EXPECT_EQ(earlierCopy.getChildFile("settings.txt").loadFileAsString(), "old settings");
    EXPECT_EQ(earlierCopy.getChildFile("Scenes/a.tarnscene").loadFileAsString(), "{}");
    // Library arrived in full, so it is gone from the earlier copy.
    EXPECT_FALSE(earlierCopy.getChildFile("Library").exists()) << "what arrived goes from it";
    const auto kept = ": the data folder already holds an item of this name, which was kept";
    // Lines about items of the earlier copy start with its full path and a slash. The line for the
    // copy itself has nothing after that slash.
    const auto where = earlierCopy.getFullPathName() + "/";
    auto lines = noteLines();
    lines.sort(false);
    EXPECT_EQ(lines,
              (juce::StringArray{where + ": is an earlier copy of the older data folder; what of it did "
                                         "not arrive in this folder stays in it",
                                 where + "Scenes/a.tarnscene" + kept, where + "settings.txt" + kept}));

    // A later load leaves it, and the note, as they are.
    ASSERT_TRUE(saveAScene().wasOk());
    EXPECT_EQ(earlierCopy.getChildFile("settings.txt").loadFileAsString(), "old settings");
    // A second load writes no second note.
    EXPECT_FALSE(root.getChildFile("Not copied from the older data folder 2.txt").exists());
}

// The earlier copy holds a mount point. Removing the copy once it is merged must not delete what
// the mounted disk holds, neither on a tmpfs of its own nor on a folder bound there.
TEST_F(FirstUseCopyOwnNames, removingAnEarlierCopyNeverGoesIntoADiskMountedInIt)
{
    const auto earlierCopy = root.getSiblingFile(root.getFileName() + ".migrated");
    const auto elsewhere = home.folder().getChildFile("elsewhere");
    ASSERT_TRUE(writeText(elsewhere.getChildFile("theirs.wav"), "theirs"));

    struct Case
    {
        const char* what;
        std::function<bool(const juce::File& at)> mount;
    };
    const Case cases[] = {
        {"a disk of its own",
         [](const juce::File& at)
         {
             // Written after the mount, so theirs.wav lies on the tmpfs and not in the folder
             // beneath it.
             return ::mount("tmpfs", at.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=1m") == 0 &&
                    at.getChildFile("theirs.wav").replaceWithText("theirs");
         }},
        {"another folder of the same disk, bound there",
         [&](const juce::File& at)
         {
             // A bind mount shows elsewhere's files at a second path. Deleting through at would
             // delete them from elsewhere.
             return ::mount(elsewhere.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8(),
                            nullptr, MS_BIND, nullptr) == 0;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_TRUE(FolderLister::removeTree(earlierCopy));
        ASSERT_TRUE(legacy.copyDirectoryTo(earlierCopy));
        const auto at = earlierCopy.getChildFile("Mounted");
        // The mount point inside the earlier copy.
        ASSERT_TRUE(at.createDirectory().wasOk());

        ChildProcesses child;
        child.start(
            [&]
            {
                // A mount namespace of the child's own, made recursively private, keeps the mount
                // from reaching the host and ends it with the child. Any refusal gives 77.
                if (::unshare(CLONE_NEWNS) != 0 ||
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !c.mount(at))
                    return 77;
                // What the mount holds is copied in like any other folder, as Mounted/theirs.wav.
                if (!saveAScene().wasOk() || entryNames() != "Old Hall" ||
                    root.getChildFile("Mounted/theirs.wav").loadFileAsString() != "theirs")
                    return 1;
                // What the mounted disk holds is still there.
                return at.getChildFile("theirs.wav").loadFileAsString() == "theirs" ? 0 : 2;
            });
        child.go();
        const auto code = child.wait().front();
        if (code == 77)
            GTEST_SKIP() << "this machine lets no test mount a disk of its own";
        EXPECT_EQ(code, 0);
        // Checked in the parent, where the bind mount does not exist: in that case, removal
        // through the mount would have emptied elsewhere.
        EXPECT_EQ(elsewhere.getChildFile("theirs.wav").loadFileAsString(), "theirs");
    }
}

// A half-made copy left in the data folder is removed at the next load in both cases: when no
// older folder is there, and when a data folder in use means no copy is due.
TEST_F(FirstUseCopyOwnNames, aHalfMadeCopyGoesAtTheNextLoadWhetherOrNotACopyIsDue)
{
    // Only the first case moves the older folder here. The test later checks its existence to tell
    // the cases apart.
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
        // The save itself worked alongside the removal.
        EXPECT_TRUE(SceneStore(root).findSceneByName("Chorus").has_value());

        // True only in the first case.
        if (movedAway.exists())
        {
            // It came back, to a data folder that is in use now.
            ASSERT_TRUE(movedAway.moveFileTo(legacy));
            EXPECT_TRUE(saveAScene().wasOk());
            // The older folder came back, but the data folder now holds a scene. settings.txt,
            // which the older folder holds, stays absent because no copy is made.
            EXPECT_FALSE(root.getChildFile("settings.txt").exists());
        }
    }
}

// An item of the user's sits at one of the copy's working names. Over two loads, the copy arrives
// and the user's item is kept. Nothing goes through a link into the project, and no numbered
// working name is left.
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
    // Every case makes a note, so the note's working names are also met.
    makePipe("feed"); // so that a note is made, through every working name
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.name) + ": " + c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_TRUE(root.createDirectory().wasOk());
        const auto item = root.getChildFile(c.name);
        const juce::String what = c.what;
        // A link to a folder points at the project, and a link to a file at song.wav.
        // createSymbolicLink's false leaves any existing item at that name in place.
        if (what == "file")
            ASSERT_TRUE(item.replaceWithText("mine"));
        else
            ASSERT_TRUE((what.endsWith("folder") ? project : project.getChildFile("song.wav"))
                            .createSymbolicLink(item, false));

        // The second load meets the item again with the copy already in.
        for (int load = 0; load < 2; ++load)
        {
            const auto saved = saveAScene();
            ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();
        }

        EXPECT_EQ(store.listEntries(false).size(), 1);
        EXPECT_TRUE(root.getChildFile("Scenes/a.tarnscene").existsAsFile());
        // The older folder's settings arrived in spite of the item.
        EXPECT_EQ(root.getChildFile("settings.txt").loadFileAsString(), "old settings");
        EXPECT_EQ(noteLines(), juce::StringArray{"feed: is a named pipe"});
        if (what == "file")
            EXPECT_EQ(item.loadFileAsString(), "mine");
        else
            EXPECT_TRUE(item.isSymbolicLink());
        EXPECT_EQ(project.getChildFile("song.wav").loadFileAsString(), "mine");
        // The project still holds only song.wav, so nothing was written through a link to it.
        EXPECT_EQ(FolderLister::list(project).entries.size(), 1u) << "nothing went into the user's folder";
        // Neither working name is left behind in a numbered form after the two loads.
        for (const auto* own : {legacyCopyFolderName, legacyCopyWholeFolderName})
            EXPECT_FALSE(root.getChildFile(juce::String(own) + " 2").exists()) << own;
    }
}

// An earlier copy holds a folder its user may not write. What it holds comes in, but the folder
// cannot be removed. Over two loads of two saves each, it comes in once and the note names it
// once.
TEST_F(FirstUseCopyOwnNames, anEarlierCopyThatCannotBeRemovedIsCopiedInOnce)
{
    // An earlier version left its copy beside the data folder, with a folder
    // in it the user may not write: it comes in, but cannot be removed.
    const auto earlierCopy = root.getSiblingFile(root.getFileName() + ".migrated");
    ASSERT_TRUE(legacy.copyDirectoryTo(earlierCopy));
    const auto locked = earlierCopy.getChildFile("Locked");
    ASSERT_TRUE(writeText(locked.getChildFile("kept.wav"), "kept"));

    // Each pass is a new child, as a new load would be, with the unremovable folder still there.
    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE(load);
        const auto code = asAnOrdinaryUser(home.folder(),
                                           [&]
                                           {
                                               // The ordinary user owns Locked after the chown to
                                               // nobody in a root run, or already in a plain run,
                                               // so it may make the folder read-only. 10 keeps that
                                               // step's failure apart.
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
    // kept.wav is in both places: it arrived, but could not be removed from Locked.
    EXPECT_TRUE(locked.getChildFile("kept.wav").existsAsFile()) << "it could not be removed";
    juce::StringArray notes;
    for (const auto& entry : FolderLister::list(root).entries)
        if (entry.name.startsWith("Not copied"))
            notes.add(entry.name);
    // Only one item whose name starts with "Not copied" lies in the data folder after four saves
    // over two loads.
    EXPECT_EQ(notes, juce::StringArray{legacyCopyNoteFileName}) << "one note, however many saves and loads";
    const auto lines = noteLines();
    ASSERT_EQ(lines.size(), 1) << lines.joinIntoString("\n");
    EXPECT_EQ(lines[0],
              earlierCopy.getFullPathName() +
                  "/: is an earlier copy of the older data folder; what of it did not arrive in this "
                  "folder stays in it");
    // The earlier copy's top folder stayed writable, so what arrived from it there was removed.
    EXPECT_FALSE(earlierCopy.getChildFile("settings.txt").exists()) << "what arrived goes from it";
}

// The older folder is a link to the folder holding the data folder. A plain walk of it would copy
// the data folder into itself; the copy must pass over it and name it.
TEST_F(FirstUseCopyOwnNames, neverWalksIntoTheDataFolder)
{
    // The older folder is a link to the folder that holds the data folder,
    // beside another program's settings.
    ASSERT_TRUE(FolderLister::removeTree(legacy));
    const auto parent = root.getParentDirectory();
    ASSERT_TRUE(writeText(parent.getChildFile("Other Plug-in/settings.txt"), "theirs"));
    ASSERT_TRUE(writeText(root.getChildFile("unrelated.txt"), "mine"));
    // Replaces the removed older folder with the link.
    ASSERT_TRUE(parent.createSymbolicLink(legacy, false));

    ASSERT_TRUE(saveAScene().wasOk());

    // The other program's folder lies in what the link shows, so it arrives like any item.
    EXPECT_EQ(root.getChildFile("Other Plug-in/settings.txt").loadFileAsString(), "theirs");
    EXPECT_FALSE(root.getChildFile(root.getFileName()).exists()) << "no copy of the data folder in itself";
    // Four files besides the marks, as the message lists them.
    EXPECT_EQ(filesBesidesTheMarks(root).size(), 4u) << "settings.txt, unrelated.txt, the scene and the note";
    EXPECT_EQ(
        noteLines(),
        juce::StringArray{root.getFileName() +
                          "/: is the data folder, or the copy being made in it, which is not copied into "
                          "itself"});
}

} // namespace
} // namespace tarnwhistle::test
