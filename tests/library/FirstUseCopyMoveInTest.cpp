// The move-in alone decides what the data folder keeps: it never replaces
// anything, on any disk, and names whatever it cannot move; the note, written
// last, says all of it.

#include "records/FolderLister.h"
#include "tests/library/OlderDataFolderFixture.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/ScopedFailingStat.h"
#include "tests/support/ScopedFailingWrite.h"
#include "tests/support/ScopedFileSystemBoundary.h"
#include "tests/support/ScopedForeignDisk.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{

using FirstUseCopyMoveIn = FirstUseCopy;

const juce::String keptLine = ": the data folder already holds an item of this name, which was kept";

TEST_F(FirstUseCopyMoveIn, aHostThatEndsOnceTheCopyIsFinishedLosesNothingOfIt)
{
    ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/hall.wav"), "old hall"));
    makePipe("feed");

    // The host ends right after the whole copy was marked finished.
    ChildProcesses host;
    host.start(
        [this]
        {
            const ScopedActionAfterRename endsHere(
                root.getChildFile(thisMachinesCopyFolderName()).getChildFile(legacyCopyStageMarks[copyWhole]),
                [] { ::_exit(9); });
            saveAScene();
            return 0;
        });
    host.go();
    ASSERT_EQ(host.wait().front(), 9);
    ASSERT_TRUE(root.getChildFile(thisMachinesCopyFolderName()).isDirectory());

    // Before the next load the user puts files of their own where the older ones go.
    ASSERT_TRUE(writeText(root.getChildFile("settings.txt"), "my settings"));
    ASSERT_TRUE(writeText(root.getChildFile("Old IRs/hall.wav"), "my hall"));
    ASSERT_TRUE(writeText(root.getChildFile(legacyCopyNoteFileName), "my notes"));

    ASSERT_TRUE(saveAScene().wasOk());

    EXPECT_EQ(store.listEntries(false).size(), 1);
    EXPECT_TRUE(root.getChildFile("Scenes/a.tarnscene").existsAsFile());
    EXPECT_EQ(root.getChildFile("settings.txt").loadFileAsString(), "my settings");
    EXPECT_EQ(root.getChildFile("Old IRs/hall.wav").loadFileAsString(), "my hall");
    EXPECT_EQ(root.getChildFile(legacyCopyNoteFileName).loadFileAsString(), "my notes");
    const auto lines = noteLines("Not copied from the older data folder 2.txt");
    for (const auto& line :
         {juce::String("feed: is a named pipe"), "settings.txt" + keptLine, "Old IRs/hall.wav" + keptLine})
        EXPECT_TRUE(lines.contains(line)) << line << "\n in:\n" << lines.joinIntoString("\n");
    EXPECT_EQ(lines.size(), 3);
    expectNoCopyInTheWay();
}

TEST_F(FirstUseCopyMoveIn, aNoteThatCannotBeWrittenWaitsForTheNextTry)
{
    makePipe("feed");
    const auto code = aLoadOfItsOwn(
        [this]
        {
            const auto copy = root.getChildFile(thisMachinesCopyFolderName());
            {
                // The note is made whole in the finished copy before it is linked in.
                const ScopedFailingWrite diskFull(copy.getChildFile(legacyCopyNoteWorkName), 0);
                if (!saveAScene().wasOk() || copyDue() != noSpace)
                    return 1;
            }
            // Everything else is in; what the note is to say waits with the
            // finished copy, which is not in until it is said.
            if (entryNames() != "Old Hall" || !root.getChildFile("settings.txt").existsAsFile() ||
                !copy.isDirectory() || copyDue() != noSpace)
                return 2;
            return aMinuteLater([this] { return listTheLibrary().wasOk() && copyDue().isEmpty() ? 0 : 3; });
        });
    EXPECT_EQ(code, 0);

    expectMigrated();
    EXPECT_EQ(noteLines(), juce::StringArray{"feed: is a named pipe"});
}

/** The disks a data folder may be on, as the move-in meets them. */
struct Disk
{
    const char* what;
    ScopedForeignDisk::Kind kind;
};
const Disk disks[] = {
    {"a disk that can be told not to replace", {}},
    {"a disk that cannot be told not to replace and takes no links, as exFAT through its FUSE driver",
     {0, false, true, false}},
    {"FAT through its FUSE driver, which loses what a renamed folder holds", ScopedForeignDisk::fat},
};

TEST_F(FirstUseCopyMoveIn, aHostThatEndsAnywhereLeavesEveryNameWholeAndOneWholeNote)
{
    addFiles("Old IRs", 2, 70000); // more than one write each
    makePipe("feed");              // something for the note to name
    const auto endsHere = [] { ::_exit(9); };

    for (const auto& disk : disks)
    {
        SCOPED_TRACE(disk.what);
        // The host ends at each write the copy makes under the data folder in
        // turn, and after each rename that puts something at a final name (a
        // disk that cannot be told not to replace gets its folders made, not
        // renamed in).
        std::vector<std::pair<juce::String, std::function<void()>>> stops;
        for (int write = 0; write < 40; ++write)
            stops.push_back({"at write " + juce::String(write), [=]
                             {
                                 const ScopedActionAtWrite endsAtWrite(root, endsHere, write);
                                 saveAScene();
                             }});
        for (const auto* name : {"settings.txt", "Old IRs", legacyCopyNoteFileName})
            stops.push_back({juce::String("once ") + name + " is in", [=]
                             {
                                 const ScopedActionAfterRename endsOnceIn(root.getChildFile(name), endsHere);
                                 saveAScene();
                             }});

        int writesStoppedAt = 0, renamesStoppedAfter = 0;
        for (const auto& [where, run] : stops)
        {
            SCOPED_TRACE(where);
            ASSERT_TRUE(FolderLister::removeTree(root));
            const auto code = aLoadOfItsOwn(
                [&]
                {
                    const ScopedForeignDisk foreign(root.getParentDirectory(), disk.kind);
                    run();
                    return 0;
                });
            if (code == 0)
                continue; // no such write or rename on this disk
            ASSERT_EQ(code, 9);
            (where.startsWith("at write") ? writesStoppedAt : renamesStoppedAfter) += 1;

            // The next load.
            {
                const ScopedForeignDisk foreign(root.getParentDirectory(), disk.kind);
                ASSERT_TRUE(saveAScene().wasOk());
            }
            expectMigrated();
            expectEveryFilesBytesArrived(root);
            juce::StringArray notes;
            for (const auto& entry : FolderLister::list(root).entries)
                if (entry.name.startsWith("Not copied"))
                    notes.add(entry.name);
            EXPECT_EQ(notes, juce::StringArray{legacyCopyNoteFileName});
            EXPECT_EQ(noteLines(), juce::StringArray{"feed: is a named pipe"});
        }
        // Each small file, the two large ones twice, the list, the note, the scene.
        EXPECT_GE(writesStoppedAt, 10);
        EXPECT_GE(renamesStoppedAfter, 2) << "settings.txt and the note go in by a rename on every disk";
    }
}

TEST_F(FirstUseCopyMoveIn, aWholeCopyTheVersionBeforeLeftIsMovedInFromWhereItLiesOnEveryDisk)
{
    // The version before kept its whole copy under another name, with the
    // list of what stayed behind beside it, and ended before it was in.
    ASSERT_TRUE(legacy.moveFileTo(home.folder().getChildFile("older folder")));
    const auto older = home.folder().getChildFile("older folder");
    const auto whole = root.getChildFile(legacyCopyWholeFolderName);

    for (const auto& disk : disks)
    {
        SCOPED_TRACE(disk.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_TRUE(older.copyDirectoryTo(whole));
        ASSERT_TRUE(writeText(whole.getChildFile(legacyCopyListName), "feed: is a named pipe\n"));
        ASSERT_TRUE(writeText(root.getChildFile("settings.txt"), "my settings"));
        {
            const ScopedForeignDisk foreign(root.getParentDirectory(), disk.kind);
            ASSERT_TRUE(saveAScene().wasOk());
        }

        EXPECT_EQ(root.getChildFile("settings.txt").loadFileAsString(), "my settings");
        EXPECT_TRUE(root.getChildFile("Scenes/a.tarnscene").existsAsFile());
        EXPECT_EQ(store.listEntries(false).size(), 1);
        EXPECT_EQ(noteLines(), (juce::StringArray{"feed: is a named pipe", "settings.txt" + keptLine}));
        expectNoCopyInTheWay();
    }
}

TEST_F(FirstUseCopyMoveIn, keepsEveryItemOfTheUsersOnEveryDisk)
{
    ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/ir.wav"), "old ir"));
    ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/hall.wav"), "old hall"));
    ASSERT_TRUE(writeText(legacy.getChildFile("notes/day one.txt"), "old notes"));

    for (const auto& disk : disks)
    {
        SCOPED_TRACE(disk.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_TRUE(writeText(root.getChildFile("settings.txt"), "my settings"));
        ASSERT_TRUE(writeText(root.getChildFile("Old IRs/hall.wav"), "my hall"));
        ASSERT_TRUE(
            writeText(root.getChildFile("notes"), "a file of mine where the older folder has a folder"));
        {
            const ScopedForeignDisk foreign(root.getParentDirectory(), disk.kind);
            ASSERT_TRUE(saveAScene().wasOk());
        }

        EXPECT_EQ(root.getChildFile("settings.txt").loadFileAsString(), "my settings");
        EXPECT_EQ(root.getChildFile("Old IRs/hall.wav").loadFileAsString(), "my hall");
        EXPECT_EQ(root.getChildFile("notes").loadFileAsString(),
                  "a file of mine where the older folder has a folder");
        EXPECT_EQ(root.getChildFile("Old IRs/ir.wav").loadFileAsString(), "old ir")
            << "folders of one name merge";
        EXPECT_EQ(store.listEntries(false).size(), 1);
        auto lines = noteLines();
        lines.sort(false);
        EXPECT_EQ(lines, (juce::StringArray{"Old IRs/hall.wav" + keptLine, "notes/" + keptLine,
                                            "settings.txt" + keptLine}));
        expectNoCopyInTheWay();
    }
}

TEST_F(FirstUseCopyMoveIn, aLookThatFailsDecidesNothing)
{
    ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/ir.wav"), "old ir"));

    struct Case
    {
        const char* what;
        const char* looked;
        ScopedForeignDisk::Kind disk;
        int looksBeforeFailure;
    };
    const Case cases[] = {
        {"a folder the data folder holds too", "Old IRs", {}, 0},
        {"a file, on a disk that cannot be told not to replace", "settings.txt", {0, false, true, false}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_TRUE(writeText(root.getChildFile("Old IRs/keep.wav"), "mine"));

        // Whatever comes of the look, nothing is dropped without a word: the
        // item arrives, or the copy fails and is tried again.
        const auto code = aLoadOfItsOwn(
            [&]
            {
                {
                    const ScopedForeignDisk disk(root, c.disk);
                    const ScopedFailingStat cannotLook(root.getChildFile(c.looked), EIO,
                                                       c.looksBeforeFailure);
                    const auto saved = saveAScene();
                    if (cannotLook.failures() == 0)
                        return 3; // the look never failed: nothing was tried
                    if (!saved.wasOk())
                        return 4;
                    if (copyDue().isEmpty())
                        return 0;
                    if (copyDue() != "The older data folder is not copied yet: Input/output error")
                        return 1;
                }
                return aMinuteLater([this]
                                    { return listTheLibrary().wasOk() && copyDue().isEmpty() ? 0 : 2; });
            });
        EXPECT_EQ(code, 0);

        EXPECT_EQ(root.getChildFile("Old IRs/ir.wav").loadFileAsString(), "old ir");
        EXPECT_EQ(root.getChildFile("Old IRs/keep.wav").loadFileAsString(), "mine");
        expectMigrated();
        EXPECT_FALSE(root.getChildFile(legacyCopyNoteFileName).exists());
    }
}

} // namespace
} // namespace tarnwhistle::test
