// The move-in alone decides what the data folder keeps: it never replaces
// anything, on any disk, and names whatever it cannot move; the note, written
// last, says all of it.

#include "records/FolderLister.h"
#include "tests/library/ChildProcesses.h"
#include "tests/library/OlderDataFolderFixture.h"
#include "tests/support/ScopedFailingStat.h"
#include "tests/support/ScopedFailingWrite.h"
#include "tests/support/ScopedFileSystemBoundary.h"
#include "tests/support/ScopedForeignDisk.h"

#include <memory>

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
            const ScopedActionAfterRename endsHere(root.getChildFile(legacyCopyFinishedName),
                                                   [] { ::_exit(9); });
            saveAScene();
            return 0;
        });
    host.go();
    ASSERT_EQ(host.wait().front(), 9);
    ASSERT_TRUE(root.getChildFile(legacyCopyFinishedName).isDirectory());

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
            {
                // The note is made whole in the finished copy before it is linked in.
                const ScopedFailingWrite diskFull(
                    root.getChildFile(legacyCopyFinishedName).getChildFile(legacyCopyNoteWorkName), 0);
                if (saveAScene().getErrorMessage() != noSpace)
                    return 1;
            }
            // Everything else is in; what the note is to say waits with the finished copy.
            if (store.listEntries(false).size() != 0 || !root.getChildFile("settings.txt").existsAsFile() ||
                !root.getChildFile(legacyCopyFinishedName).isDirectory())
                return 2;
            return aMinuteLater([this] { return saveAScene().wasOk() ? 0 : 3; });
        });
    EXPECT_EQ(code, 0);

    expectMigrated();
    EXPECT_EQ(noteLines(), juce::StringArray{"feed: is a named pipe"});
}

TEST_F(FirstUseCopyMoveIn, aHostThatEndsWhileItMakesTheNoteLeavesOneWholeNote)
{
    makePipe("feed");
    const auto finished = root.getChildFile(legacyCopyFinishedName);
    const auto endsHere = [] { ::_exit(9); };

    struct Case
    {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"while the note's bytes are written",
         [&]
         {
             std::unique_ptr<ScopedActionAtWrite> atTheNote;
             const ScopedActionAfterRename copyFinished(
                 finished, [&] { atTheNote = std::make_unique<ScopedActionAtWrite>(root, endsHere); });
             saveAScene();
         }},
        {"once the note is in, before the copy goes",
         [&]
         {
             const ScopedActionBeforeRename copyGoing(root.getChildFile(legacyCopyStagingName), endsHere);
             saveAScene();
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_EQ(aLoadOfItsOwn(
                      [&]
                      {
                          c.run();
                          return 0;
                      }),
                  9);

        ASSERT_TRUE(saveAScene().wasOk());

        juce::StringArray notes;
        for (const auto& entry : FolderLister::list(root).entries)
            if (entry.name.startsWith("Not copied"))
                notes.add(entry.name);
        EXPECT_EQ(notes, juce::StringArray{legacyCopyNoteFileName});
        EXPECT_EQ(noteLines(), juce::StringArray{"feed: is a named pipe"});
        expectMigrated();
    }
}

TEST_F(FirstUseCopyMoveIn, replacesNothingOnADiskThatCannotBeToldNotTo)
{
    ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/ir.wav"), "old ir"));
    ASSERT_TRUE(writeText(root.getChildFile("Old IRs/keep.wav"), "mine"));

    // Another program makes settings.txt in the data folder right after anyone
    // looks there and finds none.
    bool made = false;
    {
        const ScopedForeignDisk noNoReplace(root, {0, false, true, true});
        const ScopedActionAfterLook meanwhile(
            root.getChildFile("settings.txt"),
            [&] { made = writeText(root.getChildFile("settings.txt"), "theirs"); });
        ASSERT_TRUE(saveAScene().wasOk());
    }

    EXPECT_EQ(root.getChildFile("Old IRs/keep.wav").loadFileAsString(), "mine");
    EXPECT_EQ(root.getChildFile("Old IRs/ir.wav").loadFileAsString(), "old ir")
        << "folders of one name merge";
    if (made)
    {
        EXPECT_EQ(root.getChildFile("settings.txt").loadFileAsString(), "theirs");
        EXPECT_EQ(noteLines(), juce::StringArray{"settings.txt" + keptLine});
    }
    else
    {
        EXPECT_EQ(root.getChildFile("settings.txt").loadFileAsString(), "old settings");
    }
    EXPECT_EQ(store.listEntries(false).size(), 1);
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
        {"a file, on a disk that cannot be told not to replace, at its second look",
         "settings.txt",
         {0, false, true, true},
         1},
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
                    if (saved.wasOk())
                        return 0;
                    if (saved.getErrorMessage() != "Could not copy the older data folder: Input/output error")
                        return 1;
                }
                return aMinuteLater([this] { return saveAScene().wasOk() ? 0 : 2; });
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
