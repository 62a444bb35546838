// The first-use copy of an older data folder as users' machines meet it: data
// folders on other disks, disks that fill, older folders holding links, pipes
// and odd names, folders nested deeper than anything we make.

#include "library/CharacterStore.h"
#include "library/LegacyCopyNote.h"
#include "library/SceneStore.h"
#include "records/FolderLister.h"
#include "tests/library/OlderDataFolderFixture.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/ScopedDiskRoom.h"
#include "tests/support/ScopedFailingOpen.h"
#include "tests/support/ScopedFailingWrite.h"
#include "tests/support/ScopedFileSystemBoundary.h"
#include "tests/support/ScopedForeignDisk.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{

// The data folder is reached in three ways: through a link to another file system, as a mount
// point itself, or beside an earlier copy while its other file system already holds an entry of
// the store's.
TEST_F(FirstUseCopy, arrivesWholeWhereverTheRootLives)
{
    const auto otherDisk = home.folder().getChildFile("other disk/Tarnwhistle");
    const auto earlierCopy = root.getSiblingFile("Tarnwhistle.migrated");
    // The id of the entry already in the data folder in the third case. It must sit beside Old
    // Hall after the merge.
    const auto ownEntryId = createRecordId();

    struct Case
    {
        const char* what;
        bool rootIsALink;       // else the root itself is a mount point
        bool earlierCopyBeside; // an earlier version's copy that never arrived, and a root the store took
    };
    const Case cases[] = {
        {"a link to another file system", true, false},
        {"a mount point", false, false},
        {"an earlier copy beside a root on another file system that the store already uses", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& folder : {root, otherDisk, earlierCopy})
            ASSERT_TRUE(FolderLister::removeTree(folder));
        // Where the files really lie: otherDisk when root is a link to it, else root itself.
        const auto disk = c.rootIsALink ? otherDisk : root;
        ASSERT_TRUE(disk.createDirectory().wasOk());
        if (c.rootIsALink)
        {
            // The link needs the folder that holds it.
            ASSERT_TRUE(root.getParentDirectory().createDirectory().wasOk());
            // Makes root the link, pointing at otherDisk.
            ASSERT_TRUE(otherDisk.createSymbolicLink(root, false));
        }
        if (c.earlierCopyBeside)
        {
            ASSERT_TRUE(legacy.copyDirectoryTo(earlierCopy));
            // An entry the store already holds, as Library/Entries/<id>/dna.json with its own id
            // and the name New Room.
            const auto own = disk.getChildFile("Library/Entries").getChildFile(ownEntryId);
            ASSERT_TRUE(own.createDirectory().wasOk());
            ASSERT_TRUE(own.getChildFile("dna.json")
                            .replaceWithText("{\"dna_id\": \"" + ownEntryId + "\", \"name\": \"New Room\"}"));
        }

        {
            // Scoped to the save and the listing only. The checks after the block run without it.
            const ScopedFileSystemBoundary anotherFileSystem(disk);
            const auto saved = saveAScene();
            ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();
            juce::StringArray names;
            for (const auto& entry : store.listEntries(false))
                names.add(entry.name);
            // Sorted, so "New Room, Old Hall" does not hang on the order of the listing.
            names.sort(false);
            EXPECT_EQ(names.joinIntoString(", "), c.earlierCopyBeside ? "New Room, Old Hall" : "Old Hall");
        }

        // The link is still a link, not replaced by a folder.
        EXPECT_EQ(root.isSymbolicLink(), c.rootIsALink);
        expectMigrated();
        // Checked where the bytes lie, on disk, which in the link cases is not root's own folder.
        expectEveryFileArrivedWhole(disk);
        EXPECT_TRUE(SceneStore(root).findSceneByName("Chorus").has_value());
        // Nothing stayed behind, so no note is written.
        EXPECT_FALSE(root.getChildFile(legacyCopyNoteFileName).exists());
    }
}

// A disk that fills part-way through the copy must not make any store operation fail. The failure
// shows only through copyDue. After a minute, with room back, the copy merges in with the work
// saved meanwhile.
TEST_F(FirstUseCopy, aDiskThatFillsPartWayHoldsUpNothingAndTheCopyMergesInOnceSpaceIsBack)
{
    // 40 files of 3000 bytes, some 120 KB, so the fill comes part-way through.
    addFiles("Old IRs", 40, 3000);
    {
        // Wherever the copy is made, it is made in the folder that holds the root.
        const ScopedFailingWrite diskFull(root.getParentDirectory(), 20);

        // The listing succeeds though the copy failed.
        const auto listed = listTheLibrary();
        ASSERT_TRUE(listed.wasOk()) << listed.getErrorMessage();
        EXPECT_EQ(diskFull.failures(), 1) << "the copy stops at the failure";
        EXPECT_EQ(copyDue(), noSpace);
        EXPECT_TRUE(store.listEntries(false).isEmpty());
        // Starts as a failure, so only the call itself setting it to ok lets the check below pass.
        juce::Result characters = juce::Result::fail("not listed");
        EXPECT_TRUE(CharacterStore(root).listCharacters(&characters).isEmpty());
        EXPECT_TRUE(characters.wasOk()) << characters.getErrorMessage();
        // Still one failure after a second operation: within the minute the copy is not tried
        // again.
        EXPECT_EQ(diskFull.failures(), 1) << "the copy is not made again at every operation";

        expectNoCopyInTheWay();
        // The due mark stays while the data folder is in use, so a later operation knows to try
        // again.
        EXPECT_TRUE(root.getChildFile(legacyCopyDueName).existsAsFile())
            << "taken into use, the copy stays due";
    }

    // Space is back; within the minute the copy is not made again, and the
    // user's work is saved all the same.
    const auto saved = saveAScene();
    ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();
    // Still within the minute, so the save did not bring the copy in.
    EXPECT_EQ(copyDue(), noSpace);
    EXPECT_TRUE(store.listEntries(false).isEmpty());

    // aMinuteLater moves past the wait, so this listing is a real try.
    EXPECT_EQ(aMinuteLater([this] { return listTheLibrary().wasOk() && entryNames() == "Old Hall" ? 0 : 1; }),
              0);
    expectMigrated();
    expectEveryFileArrivedWhole(root);
    EXPECT_TRUE(SceneStore(root).findSceneByName("Chorus").has_value()) << "what was saved meanwhile is kept";
    EXPECT_EQ(copyDue(), "");
    // Both the due mark and the due message go once the copy is in.
    EXPECT_FALSE(root.getChildFile(legacyCopyDueName).exists());
    EXPECT_FALSE(root.getChildFile(legacyCopyNoteFileName).exists()) << "nothing stayed behind";
}

// A copy that does not fit is not retried until the disk shows room. This holds whether the disk
// shows too little room at the start or fills part-way. Until then an ask looks at the disk only,
// and never reads the older folder.
TEST_F(FirstUseCopy, aCopyThatCannotFitIsNotMadeAgainUntilTheDiskHasRoom)
{
    // 20 files of 4000 bytes is 80 KB of them, some 100 KB with the rest of the older folder.
    addFiles("Old IRs", 20, 4000); // some 100 KB in all

    struct Case
    {
        const char* what;
        bool failsAtAWrite; // else the copy sees before it starts that it cannot fit
    };
    const Case cases[] = {
        {"a disk that shows too little room: nothing is written", false},
        {"a disk that fills part-way while it shows room", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        const auto code = aLoadOfItsOwn(
            [&]
            {
                // 64 MiB of room when the copy is to fail at a write. Otherwise 32 KiB, less than
                // the folder's some 100 KB, so the copy sees beforehand that it cannot fit.
                ScopedDiskRoom disk(root.getParentDirectory(),
                                    c.failsAtAWrite ? juce::uint64(64) << 20 : 32 << 10);
                {
                    std::unique_ptr<ScopedFailingWrite> fills;
                    std::unique_ptr<ScopedActionAtWrite> neverWritten;
                    // In the first case the write fails part-way. In the other, any write under
                    // the data folder ends the child with 20, so writing after seeing too little
                    // room fails the test.
                    if (c.failsAtAWrite)
                        fills = std::make_unique<ScopedFailingWrite>(root.getParentDirectory(), 4);
                    else
                        neverWritten = std::make_unique<ScopedActionAtWrite>(root, [] { ::_exit(20); });
                    if (!listTheLibrary().wasOk() || copyDue() != noSpace)
                        return 1;
                }
                // Only Library besides the marks: the failed or refused copy left nothing that
                // takes room.
                if (namesBesidesTheMarks(root) != juce::StringArray{"Library"})
                    return 2; // nothing half-made holds space
                // From here both cases show 32 KiB, so every ask below sees too little room.
                disk.setFreeBytes(32 << 10);

                // The editor asks a failing store again every few seconds, for
                // minutes: while the disk has no room, an ask costs a look at
                // the disk, never a copy (which would first read the older
                // folder).
                auto later = aMinuteFromNow();
                // Each ask is a minute after the one before, so none falls within the wait and
                // each is a real try. The step also moves the clocks past the last ask for later
                // use.
                for (int ask = 0; ask < 3; ++ask, later.monotonicSeconds += 60, later.realtimeSeconds += 60)
                {
                    freezeClocksAt(later);
                    // The count of looks at the disk before this ask, to check below that the ask
                    // looked.
                    const auto asked = disk.asked();
                    // Opening the older folder's Old IRs would mean the copy began again. The
                    // child then ends with 21.
                    const ScopedActionBeforeOpen copied(legacy.getChildFile("Old IRs"), [] { ::_exit(21); });
                    if (!listTheLibrary().wasOk() || copyDue() != noSpace ||
                        store.listEntries(false).size() != 0)
                        return 3;
                    // An ask that did not look at the disk would not find out when room came back.
                    if (disk.asked() == asked)
                        return 4;
                }

                // The user makes room: the next ask brings the copy in.
                disk.setFreeBytes(juce::uint64(64) << 20);
                // With 64 MiB shown again, the very next ask brings the copy in.
                return listTheLibrary().wasOk() && entryNames() == "Old Hall" && copyDue().isEmpty() ? 0 : 5;
            });
        EXPECT_EQ(code, 0);
        expectMigrated();
        expectEveryFileArrivedWhole(root);
    }
}

// A tmpfs of 1 MB cannot take the 40 files of 50000 bytes, some 2 MB. The user's scene still fits.
// Once the tmpfs is remounted at 16 MB, the next try a minute on brings the copy in.
TEST_F(FirstUseCopy, aRealSmallDiskTakesTheCopyOnceItHasRoom)
{
    // A data folder linked to a small disk of its own that the older folder
    // does not fit on, until the disk is made larger.
    addFiles("Old IRs", 40, 50000);
    const auto disk = home.folder().getChildFile("small disk");
    const auto path = disk.getFullPathName();
    // Taken before the mount, and used after the remount to put the clocks past the wait.
    const auto later = aMinuteFromNow();

    const auto code = onADiskOfItsOwn(
        root, disk, [&] { return ::mount("tmpfs", path.toRawUTF8(), "tmpfs", 0, "size=1m") == 0; },
        [&](const juce::File& target)
        {
            // The user's scene fits where the older folder does not.
            if (!saveAScene().wasOk() || copyDue() != noSpace)
                return 1;
            // Only the user's Scenes: the failed copy left nothing on the small disk.
            if (namesBesidesTheMarks(target) != juce::StringArray{"Scenes"})
                return 2; // nothing half-made holds the little space there is

            // MS_REMOUNT changes the size of the mounted tmpfs in place, keeping what it holds.
            if (::mount(nullptr, path.toRawUTF8(), nullptr, MS_REMOUNT, "size=16m") != 0)
                return 11;
            freezeClocksAt(later);
            if (!listTheLibrary().wasOk() || entryNames() != "Old Hall" || !copyDue().isEmpty())
                return 3;
            // Every regular file of the older folder must be on the disk with the same contents.
            const auto copied = regularFiles(target);
            for (const auto& [name, contents] : regularFiles(legacy))
                if (copied.count(name) == 0 || copied.at(name) != contents)
                    return 4;
            if (!SceneStore(root).findSceneByName("Chorus").has_value())
                return 6;
            return namesBesidesTheMarks(target).size() == 4 ? 0 : 5; // Library, Old IRs, Scenes, settings.txt
        });
    // cannotMount means the disk could not be made here, so the test is skipped rather than
    // failed.
    if (code == cannotMount)
        GTEST_SKIP() << "this machine lets no test mount a file system of its own";
    EXPECT_EQ(code, 0);
}

// On a real 64 MB ext4, some of the disk is kept for root. A user may never have the 53 MB this
// file takes, so the file is named and hall.wav still arrives.
TEST_F(FirstUseCopy, aFileLargerThanAUserMayHaveOfARealDiskIsNamedAndTheRestArrives)
{
    // ext4 keeps 5 % of itself for root: of 64 MB, a user may never have the
    // 53 MB this file takes, though the disk counts more than that.
    ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/hall.wav"), "hall"));
    {
        juce::FileOutputStream out(legacy.getChildFile("Old IRs/large.wav"));
        ASSERT_TRUE(out.openedOk());
        // 1 MiB of zeros. The 53 writes below make the 53 MB file.
        const juce::MemoryBlock megabyte(1 << 20, true);
        for (int i = 0; i < 53; ++i)
            ASSERT_TRUE(out.write(megabyte.getData(), megabyte.getSize()));
    }
    const auto image = home.folder().getChildFile("ext4.img");
    const auto disk = home.folder().getChildFile("disk");
    // Single quotes pass paths with spaces to the shell whole.
    const auto quoted = [](const juce::File& file) { return "'" + file.getFullPathName() + "'"; };

    const auto code = onADiskOfItsOwn(
        root, disk,
        [&]
        {
            // truncate makes the image file, mkfs.ext4 -F makes the file system on it without
            // asking, and mount -o loop mounts it. Any failing step makes the shell's status
            // nonzero.
            return std::system(("truncate -s 64M " + quoted(image) + " && mkfs.ext4 -q -F " + quoted(image) +
                                " >/dev/null 2>&1 && mount -o loop " + quoted(image) + " " + quoted(disk) +
                                " >/dev/null 2>&1")
                                   .toRawUTF8()) == 0;
        },
        [&](const juce::File& target)
        {
            // A file that can never fit does not keep the copy due.
            if (!saveAScene().wasOk() || !copyDue().isEmpty() || entryNames() != "Old Hall")
                return 1;
            if (target.getChildFile("Old IRs/hall.wav").loadFileAsString() != "hall" ||
                target.getChildFile("Old IRs/large.wav").exists())
                return 2;
            return noteLines() ==
                           juce::StringArray{"Old IRs/large.wav: is larger than all of the data folder's "
                                             "disk that this user may have"}
                       ? 0
                       : 3;
        },
        [&] { std::system(("umount " + quoted(disk)).toRawUTF8()); });
    if (code == cannotMount)
        GTEST_SKIP() << "this machine lets no test mount a disk of its own";
    EXPECT_EQ(code, 0);
}

// A disk whose figures count nothing is not taken for full. Each case starts from 64 MiB free and
// blanks out part or all of what the disk reports, and the copy must still arrive.
TEST_F(FirstUseCopy, aDiskThatCountsNothingIsNotTakenForFull)
{
    addFiles("Old IRs", 10, 4000);

    struct Case
    {
        const char* what;
        std::function<void(ScopedDiskRoom&)> counts;
    };
    const Case cases[] = {
        {"no blocks, as a tmpfs without a limit or FAT of small clusters through its FUSE driver",
         [](ScopedDiskRoom& disk) { disk.countNoBlocks(); }},
        {"no items, as btrfs", [](ScopedDiskRoom& disk) { disk.countNoItems(); }},
        {"nothing at all: it does not answer", [](ScopedDiskRoom& disk) { disk.answerNothing(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        {
            ScopedDiskRoom disk(root.getParentDirectory(), juce::uint64(64) << 20);
            c.counts(disk);
            const auto saved = saveAScene();
            ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();
            // The disk was asked at least once, so the blanked figures were really met.
            EXPECT_GT(disk.asked(), 0);
        }
        expectMigrated();
        expectEveryFileArrivedWhole(root);
    }
}

// Real disks whose statvfs shows no blocks must take the copy: an unlimited tmpfs, and FAT32 of
// 512-byte clusters through its FUSE driver.
TEST_F(FirstUseCopy, aRealDiskThatCountsNoBlocksTakesTheCopy)
{
    addFiles("Old IRs", 10, 4000);
    const auto disk = home.folder().getChildFile("disk");
    const auto image = home.folder().getChildFile("fat32.img");
    const auto quoted = [](const juce::File& file) { return "'" + file.getFullPathName() + "'"; };
    // Returned when the mounted disk counts blocks after all, so a pass would not show what the
    // case means. The check after the run tells this apart from 0.
    constexpr int countsBlocks = 78;

    struct Case
    {
        const char* what;
        juce::String mount, release; // empty: a tmpfs
    };
    const Case cases[] = {
        {"a tmpfs without a limit", {}, {}},
        {"FAT32 of 512-byte clusters through its FUSE driver",
         "truncate -s 64M " + quoted(image) + " && mkfs.vfat -F 32 -S 512 -s 1 " + quoted(image) +
             " >/dev/null 2>&1 && fusefat -o rw+,allow_other " + quoted(image) + " " + quoted(disk) +
             " >/dev/null 2>&1",
         "fusermount -u " + quoted(disk)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& folder : {root, disk, image})
            ASSERT_TRUE(FolderLister::removeTree(folder));

        const auto code = onADiskOfItsOwn(
            root, disk,
            [&]
            {
                // A tmpfs mounted with size=0 has no size limit, and statvfs reports no blocks for
                // it.
                return c.mount.isEmpty()
                           ? ::mount("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=0") == 0
                           : std::system(c.mount.toRawUTF8()) == 0;
            },
            [&](const juce::File& target)
            {
                struct statvfs figures = {};
                // The disk must really count no blocks, or the case tests nothing.
                if (::statvfs(target.getFullPathName().toRawUTF8(), &figures) != 0 || figures.f_blocks != 0)
                    return countsBlocks;
                if (!saveAScene().wasOk() || store.listEntries(false).size() != 1)
                    return 1;
                // Compares the bytes of every file, not only the regular files' text.
                const auto copied = fileBytes(target);
                for (const auto& [name, contents] : fileBytes(legacy))
                    if (copied.count(name) == 0 || copied.at(name) != contents)
                        return 2;
                return 0;
            },
            [&]
            {
                // Only the FUSE case has a release command.
                if (c.release.isNotEmpty())
                    std::system(c.release.toRawUTF8());
            });
        if (code == cannotMount)
        {
            // A disk that cannot be mounted skips this case alone, so the other case still runs.
            std::cout << "[ SKIPPED  ] " << c.what
                      << ": this machine lets no test mount such a disk of its own\n";
            continue;
        }
        // A disk that counts blocks means the case's disk is not what it claims.
        EXPECT_NE(code, countsBlocks) << "the disk counts blocks after all";
        EXPECT_EQ(code, 0);
    }
}

// A quota of 1 MiB, which the disk's figures do not show, stands against a folder of some 3 MB. A
// failed try must not be repeated in a way that writes into the quota, or walks the older folder,
// until the quota is raised.
TEST_F(FirstUseCopy, aQuotaTheFiguresDoNotShowIsNeverFilledByATryAgain)
{
    // 30 files of 100000 bytes, 3,000,000 bytes in all.
    addFiles("Old IRs", 30, 100000); // some 3 MB
    const juce::String quotaReached = "The older data folder is not copied yet: Disk quota exceeded";
    // 1 << 20 bytes is 1 MiB.
    constexpr juce::uint64 quotaBytes = 1 << 20;

    struct Case
    {
        const char* what;
        bool setsAside;
    };
    const Case cases[] = {
        {"a disk that sets bytes aside when asked", true},
        {"a disk that sets nothing aside, so that only a write could ask it", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        // The default kind, changed only in whether it sets bytes aside.
        ScopedForeignDisk::Kind kind;
        kind.setsAside = c.setsAside;

        const auto code = aLoadOfItsOwn(
            [&]
            {
                const ScopedForeignDisk disk(root.getParentDirectory(), kind);
                ScopedQuota quota(root.getParentDirectory(), quotaBytes);
                if (!listTheLibrary().wasOk() || copyDue() != quotaReached)
                    return 1;
                // A disk that can be asked is asked before anything is written.
                const auto writtenAtFirst = quota.written();
                // A disk that sets bytes aside is asked before anything is written, so the failed
                // copy wrote nothing. On either disk, only Library is left besides the marks.
                if ((c.setsAside && writtenAtFirst != 0) ||
                    namesBesidesTheMarks(root) != juce::StringArray{"Library"})
                    return 2;
                // The user's own work goes in within the quota.
                if (!saveAScene().wasOk())
                    return 6;
                // What the quota holds after the user's scene, the mark no later try may add to.
                const auto writtenByTheUser = quota.written();

                // The editor asks a failing store again every few seconds. While
                // the quota stands, no try writes a byte, nor walks the older
                // folder again.
                auto later = aMinuteFromNow();
                // Each ask a minute after the last, so each is a real try. After the loop, later
                // is one further minute on.
                for (int ask = 0; ask < 3; ++ask, later.monotonicSeconds += 60, later.realtimeSeconds += 60)
                {
                    freezeClocksAt(later);
                    // Any walk of the older folder's Old IRs ends the child with 21.
                    const ScopedActionBeforeOpen walked(legacy.getChildFile("Old IRs"), [] { ::_exit(21); });
                    if (!listTheLibrary().wasOk() || copyDue() != quotaReached ||
                        quota.written() != writtenByTheUser)
                        return 3;
                }

                // The quota is raised: on a disk that can be asked, the try after
                // the minute brings the copy in; on one that cannot, the next load.
                quota.setBytes(juce::uint64(64) << 20);
                // later is a minute past the last ask, so this listing is a real try with the
                // raised quota.
                freezeClocksAt(later);
                if (!listTheLibrary().wasOk())
                    return 7;
                if (c.setsAside)
                    return entryNames() == "Old Hall" && copyDue().isEmpty() ? 0 : 4;
                // A disk that cannot be asked gives no sign of the raised quota within this load,
                // so it still reports the quota and has written nothing more.
                return copyDue() == quotaReached && quota.written() == writtenByTheUser ? 0 : 5;
            });
        EXPECT_EQ(code, 0);
        if (!c.setsAside)
        {
            // A fresh child is the next load, which tries the copy again and brings it in.
            EXPECT_EQ(aLoadOfItsOwn(
                          [&]
                          {
                              const ScopedForeignDisk disk(root.getParentDirectory(), kind);
                              return listTheLibrary().wasOk() && entryNames() == "Old Hall" ? 0 : 1;
                          }),
                      0);
        }
        expectMigrated();
        expectEveryFileArrivedWhole(root);
    }
}

// Every item that cannot come over is named on its own line, just once. Odd bytes in names are
// written as escapes: a link the user made, pipes, a socket, a name with a newline, names that are
// not UTF-8, and a device when one can be made.
TEST_F(FirstUseCopy, everythingLeftBehindIsNamedOnceOnALineOfItsOwn)
{
    // The user moved the entries to a larger disk and linked them.
    const auto bigDisk = home.folder().getChildFile("big disk/Entries");
    ASSERT_TRUE(bigDisk.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(legacy.getChildFile("Library/Entries").moveFileTo(bigDisk));
    // The older folder's Library/Entries becomes a link to where the user moved the entries.
    ASSERT_TRUE(bigDisk.createSymbolicLink(legacy.getChildFile("Library/Entries"), false));

    makePipe("Scenes/live\nfeed");
    makePipe("raw \\xFF name"); // a real backslash
    makePipe("raw \xFF name");  // a byte that is not text
    // A link whose name and target both hold a backslash.
    ASSERT_EQ(::symlink("C:\\xFF", rawChild(legacy, "back\\slash").c_str()), 0);
    // A folder named in a single byte that is not UTF-8, holding a file that therefore is named
    // with it.
    ASSERT_EQ(::mkdir(rawChild(legacy, "Caf\xe9").c_str(), 0755), 0);
    ASSERT_TRUE(writeRawFile(rawChild(legacy, "Caf\xe9/inside.txt")));

    // Binding creates the socket's file, which stays on disk after the socket is closed.
    const auto socketPath = rawChild(legacy, "control.sock");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so the zeroed address keeps a terminating NUL after the path.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    // Copies no NUL of its own; the zero-initialized address supplies it.
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(listener);

    // A real backslash is itself escaped, as \x5C, so a \xFF in a line stands only for a byte that
    // is not text. A newline is \x0A, and a folder is named with a trailing slash.
    std::vector<juce::String> expected = {
        "Library/Entries: is a link to " + bigDisk.getFullPathName() + ", which is not followed",
        "Scenes/live\\x0Afeed: is a named pipe",
        "raw \\x5CxFF name: is a named pipe",
        "raw \\xFF name: its name is not valid UTF-8",
        "back\\x5Cslash: is a link to C:\\x5CxFF, which is not followed",
        "Caf\\xE9/: its name is not valid UTF-8",
        "control.sock: is a socket",
    };
    // Only a process allowed to make devices can show one.
    if (::mknod(rawChild(legacy, "null").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0)
        expected.push_back("null: is a device");

    ASSERT_TRUE(saveAScene().wasOk());

    const auto lines = noteLines();
    // The count and the check that each line appears exactly once below together show each item
    // was named once.
    EXPECT_EQ(lines.size(), static_cast<int>(expected.size())) << lines.joinIntoString("\n");
    for (const auto& line : expected)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line << "\n in:\n"
                                                                   << lines.joinIntoString("\n");

    // What stayed behind is in the older folder alone.
    EXPECT_TRUE(store.listEntries(false).isEmpty()) << "the link was not followed";
    // None of the named items came over under its name.
    for (const auto* name : {"control.sock", "null", "back\\slash", "Scenes/live\nfeed"})
        EXPECT_FALSE(rawPathExists(rawChild(root, name))) << name;
    EXPECT_TRUE(root.getChildFile("Scenes/a.tarnscene").existsAsFile());
}

// An item the data folder holds is kept against the older folder's item of the same name, and
// named in the note. Folders of one name merge.
TEST_F(FirstUseCopy, nothingTheRootHoldsIsReplaced)
{
    ASSERT_TRUE(writeText(legacy.getChildFile("notes.txt"), "old notes"));
    ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/ir.wav"), "old"));
    ASSERT_TRUE(writeText(root.getChildFile("notes.txt"), "mine"));
    ASSERT_TRUE(writeText(root.getChildFile("Old IRs/keep.wav"), "mine too"));

    ASSERT_TRUE(saveAScene().wasOk());

    expectMigrated();
    EXPECT_EQ(root.getChildFile("notes.txt").loadFileAsString(), "mine");
    EXPECT_EQ(root.getChildFile("Old IRs/keep.wav").loadFileAsString(), "mine too");
    EXPECT_EQ(root.getChildFile("Old IRs/ir.wav").loadFileAsString(), "old") << "folders of one name merge";
    EXPECT_EQ(
        noteLines(),
        juce::StringArray{"notes.txt: the data folder already holds an item of this name, which was kept"});
}

// Names beside the data folder that only resemble the copy's own are left alone. A half-made copy
// inside the data folder is the copy's own and goes.
TEST_F(FirstUseCopy, leavesWhatOnlyLooksLikeItsOwnBesideTheRoot)
{
    // Case, spacing and suffix differ from any name the copy uses.
    const char* lookAlikes[] = {"Tarnwhistle.migrating backup", "TARNWHISTLE.MIGRATING",
                                "Tarnwhistle.migrating", "Tarnwhistle.migrating-1-abcdef12",
                                "tarnwhistle.MIGRATED"};
    for (const auto* name : lookAlikes)
        ASSERT_TRUE(writeText(root.getSiblingFile(name).getChildFile("keep.txt"), "mine")) << name;
    // A copy left part-way in the root is the copy's own, and goes.
    ASSERT_TRUE(writeText(root.getChildFile(legacyCopyFolderName).getChildFile("stale.txt"), "half"));

    ASSERT_TRUE(saveAScene().wasOk());

    expectMigrated();
    // The stale file was removed with the half-made copy, not moved into the data folder.
    EXPECT_FALSE(root.getChildFile("stale.txt").exists());
    for (const auto* name : lookAlikes)
        EXPECT_EQ(root.getSiblingFile(name).getChildFile("keep.txt").loadFileAsString(), "mine") << name;
}

// An item of the user's at the note's name, in either folder, is kept, and the note goes to the
// next name.
TEST_F(FirstUseCopy, theNoteNeverTakesTheNameOfAUsersItem)
{
    makePipe("feed"); // something to name

    struct Case
    {
        const char* what;
        bool inTheRoot; // else in the older folder
        bool isFolder;
    };
    const Case cases[] = {
        {"a folder of the older folder", false, true},
        {"a file of the older folder", false, false},
        {"a file the data folder holds", true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        // Removes the item the case before put in the older folder.
        ASSERT_TRUE(FolderLister::removeTree(legacy.getChildFile(legacyCopyNoteFileName)));
        // In the older folder the item arrives at the note's name; in the data folder it is
        // already there. Either way, the note's name is taken.
        const auto item = (c.inTheRoot ? root : legacy).getChildFile(legacyCopyNoteFileName);
        ASSERT_TRUE(writeText((c.isFolder ? item.getChildFile("inside.txt") : item), "mine"));

        const auto saved = saveAScene();
        ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();
        EXPECT_EQ(store.listEntries(false).size(), 1);

        const auto arrived = root.getChildFile(legacyCopyNoteFileName);
        EXPECT_EQ((c.isFolder ? arrived.getChildFile("inside.txt") : arrived).loadFileAsString(), "mine");
        // The note moved on to the name with " 2".
        EXPECT_EQ(noteLines("Not copied from the older data folder 2.txt"),
                  juce::StringArray{"feed: is a named pipe"});
    }
}

// With every numbered note name up to the last taken, the note goes to the number after it. The IR
// Library's findLegacyCopyNote still finds it there, counting its one item.
TEST_F(FirstUseCopy, aNoteWhoseFirstHundredNamesAreTakenIsPlacedWhereTheLibraryFindsIt)
{
    makePipe("feed"); // something to name
    ASSERT_TRUE(root.createDirectory().wasOk());
    // Takes every name from 1 to legacyCopyNoteLastNumber with a file of the user's.
    for (int number = 1; number <= legacyCopyNoteLastNumber; ++number)
        ASSERT_TRUE(writeText(root.getChildFile(legacyCopyNoteName(number)), "mine " + juce::String(number)));

    ASSERT_TRUE(saveAScene().wasOk());

    const auto placed = legacyCopyNoteName(legacyCopyNoteLastNumber + 1);
    EXPECT_EQ(noteLines(placed), juce::StringArray{"feed: is a named pipe"});
    const auto found = findLegacyCopyNote(root);
    ASSERT_TRUE(found.has_value()) << "the IR Library finds the note";
    EXPECT_EQ(found->file, root.getChildFile(placed));
    // One line, so one item.
    EXPECT_EQ(found->items, 1);
    for (int number = 1; number <= legacyCopyNoteLastNumber; ++number)
        EXPECT_EQ(root.getChildFile(legacyCopyNoteName(number)).loadFileAsString(),
                  "mine " + juce::String(number));
}

// A copy that arrives late merges its entry into the library the user has begun since. The data
// folder's index must then list both the captured entry and the older one.
TEST_F(FirstUseCopy, aCopyThatArrivesLateMergesItsEntriesIntoTheLibraryAndItsIndex)
{
    // The older library sums up its entry in an index of its own.
    {
        // The older library writes its own index from the entries it reads.
        LibraryStore older(legacy);
        auto outcome = juce::Result::ok();
        const auto entries = readStoredEntries(legacy, true, outcome);
        ASSERT_TRUE(entries.has_value() && entries->size() == 1);
        ASSERT_TRUE(older.writeIndex(*entries).wasOk());
    }
    {
        // The first try fails, so the copy stays due while the user works.
        const ScopedFailingWrite diskFull(root.getParentDirectory(), 0);
        ASSERT_TRUE(listTheLibrary().wasOk());
        ASSERT_EQ(copyDue(), noSpace);
    }

    // Meanwhile the user captures an entry, and saves a scene.
    const auto captured = capture(hallEntry());
    ASSERT_TRUE(saveAScene().wasOk());
    // Capturing and saving gave the data folder an index of its own, which the merge must add to.
    ASSERT_TRUE(root.getChildFile("Library/index.json").existsAsFile());

    EXPECT_EQ(aMinuteLater([this] { return listTheLibrary().wasOk() && copyDue().isEmpty() ? 0 : 1; }), 0);

    EXPECT_EQ(entryNames(), captured.name + ", Old Hall");
    juce::StringArray indexed;
    const auto index = juce::JSON::parse(root.getChildFile("Library/index.json"));
    // getArray gives null when entries is missing or not an array; indexed then stays empty and
    // the check below fails.
    if (const auto* entries = index.getProperty("entries", {}).getArray())
        for (const auto& entry : *entries)
            indexed.add(entry.getProperty("dna_id", {}).toString());
    indexed.sort(false);
    juce::StringArray expected{captured.dnaId, legacyEntryId};
    expected.sort(false);
    EXPECT_EQ(indexed, expected) << "the index sums up both";
    EXPECT_TRUE(SceneStore(root).findSceneByName("Chorus").has_value());
    // The older index is the copy's own business, not an item left behind.
    EXPECT_FALSE(root.getChildFile(legacyCopyNoteFileName).exists()) << "an index is no item of the user's";
}

// A tree 200 folders deep is copied down to 127 levels and the folder below is named. A copy that
// fails at its last write leaves nothing in the data folder.
TEST_F(FirstUseCopy, aTreeDeeperThanItsRemovalIsNamedAndAFailedCopyLeavesNothing)
{
    // 200 folders, one in the other, with a file at the bottom.
    auto deepest = rawChild(legacy, "deep");
    // The first folder. Each of the 199 more lies in the one before.
    ASSERT_EQ(::mkdir(deepest.c_str(), 0755), 0);
    for (int level = 1; level < 200; ++level)
    {
        deepest += "/d";
        ASSERT_EQ(::mkdir(deepest.c_str(), 0755), 0) << level;
    }
    ASSERT_TRUE(writeRawFile(deepest + "/bottom.txt"));
    makePipe("feed");

    {
        // The disk fills at the copy's last write, its list of what stayed behind.
        const ScopedFailingWrite diskFull(
            root.getChildFile(thisMachinesCopyFolderName()).getChildFile(legacyCopyListName), 0);
        EXPECT_TRUE(listTheLibrary().wasOk());
        EXPECT_EQ(copyDue(), noSpace);
        EXPECT_EQ(diskFull.failures(), 1);
    }
    expectNoCopyInTheWay();
    // Only Library besides the marks after the failure.
    EXPECT_EQ(namesBesidesTheMarks(root), juce::StringArray{"Library"})
        << "a failed copy leaves nothing behind";

    EXPECT_EQ(aMinuteLater([this] { return listTheLibrary().wasOk() && copyDue().isEmpty() ? 0 : 1; }), 0);
    expectMigrated();

    // A folder 127 levels down is copied; the one below it is named instead.
    std::string copied = rawChild(root, "deep");
    // named holds deep/ and 126 d/. One more d/ below makes it name the 128th folder.
    juce::String named = "deep/";
    for (int level = 1; level < 127; ++level)
    {
        copied += "/d";
        named += "d/";
    }
    EXPECT_TRUE(rawPathExists(copied));
    // The 128th folder did not arrive.
    EXPECT_FALSE(rawPathExists(copied + "/d"));
    named += "d/";
    EXPECT_EQ(
        noteLines(),
        (juce::StringArray{
            "feed: is a named pipe",
            named + ": lies more than 127 folders deep, where a copy is not made; nor of what it holds"}));
}

// Each copied file and folder keeps its mode, so private items stay private.
TEST_F(FirstUseCopy, whatWasPrivateStaysPrivate)
{
    struct Case
    {
        const char* path;
        mode_t mode;
    };
    const Case files[] = {
        {"private.txt", 0600}, {"shared.txt", 0640}, {"tool.sh", 0755}, {"Private/key", 0400}};
    // Folders first, so Private/key is written into the 0700 folder.
    const Case folders[] = {{"Private", 0700}, {"Group", 0750}};
    for (const auto& [path, mode] : folders)
    {
        ASSERT_TRUE(legacy.getChildFile(path).createDirectory().wasOk());
        ASSERT_EQ(::chmod(legacy.getChildFile(path).getFullPathName().toRawUTF8(), mode), 0);
    }
    for (const auto& [path, mode] : files)
    {
        ASSERT_TRUE(writeText(legacy.getChildFile(path), "secret"));
        ASSERT_EQ(::chmod(legacy.getChildFile(path).getFullPathName().toRawUTF8(), mode), 0);
    }

    ASSERT_TRUE(saveAScene().wasOk());

    // 07777 keeps the permission and special bits and drops the file-type bits.
    for (const auto& list : {std::vector<Case>(std::begin(files), std::end(files)),
                             std::vector<Case>(std::begin(folders), std::end(folders))})
        for (const auto& [path, mode] : list)
        {
            struct stat info
            {
            };
            ASSERT_EQ(::stat(root.getChildFile(path).getFullPathName().toRawUTF8(), &info), 0) << path;
            EXPECT_EQ(info.st_mode & 07777, mode) << path;
        }
}

// The data folder the copy makes takes the older folder's mode, whatever the umask. A file inside
// keeps its own 0644.
TEST_F(FirstUseCopy, aDataFolderTheCopyMakesIsNoWiderThanTheOlderFolder)
{
    ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/hall.wav"), "readable by all, in a private folder"));
    ASSERT_EQ(::chmod(legacy.getChildFile("Old IRs/hall.wav").getFullPathName().toRawUTF8(), 0644), 0);
    // Under umask 022 a new folder would be 0755. Matching 0700 and 0750 too shows the mode came
    // from the older folder.
    const auto previousMask = ::umask(022);
    for (const mode_t mode : {mode_t(0700), mode_t(0750), mode_t(0755)})
    {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_EQ(::chmod(legacy.getFullPathName().toRawUTF8(), mode), 0);

        ASSERT_TRUE(saveAScene().wasOk());

        struct stat info
        {
        };
        ASSERT_EQ(::stat(root.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        ASSERT_EQ(::stat(root.getChildFile("Old IRs/hall.wav").getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
    }
    ::umask(previousMask);
}

namespace
{
// 200 MiB.
constexpr off_t sparseLength = off_t(200) << 20;

/** 200 MiB that hold 8 KiB of data at the start and 4 KiB at the end, and
    nothing between. */
bool writeLongSilence(const juce::File& file)
{
    if (!file.getParentDirectory().createDirectory().wasOk())
        return false;
    // O_TRUNC starts from an empty file, so a file left by an earlier case holds no data between.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string head(8192, 'h'), tail(4096, 't');
    // The head lies at 0 and the tail ends at 200 MiB. The space between is never written, so a
    // disk that keeps holes leaves it unallocated.
    const bool written = fd >= 0 && ::pwrite(fd, head.data(), head.size(), 0) == 8192 &&
                         ::pwrite(fd, tail.data(), tail.size(), sparseLength - 4096) == 4096;
    // close runs even when open failed, and then fails too, so the result is false either way.
    return ::close(fd) == 0 && written;
}

/** The bytes the disk really holds for a file. */
juce::int64 bytesOnDisk(const juce::File& file)
{
    struct stat info
    {
    };
    // st_blocks counts 512-byte units. -1 means stat failed.
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 ? juce::int64(info.st_blocks) * 512 : -1;
}

// True when both files are 200 MiB long and agree in the first and last 8 KiB. The last window
// covers the 4 KiB tail and 4 KiB of hole.
bool holdsTheSameData(const juce::File& copy, const juce::File& original)
{
    juce::FileInputStream a(copy), b(original);
    if (a.getTotalLength() != sparseLength || b.getTotalLength() != sparseLength)
        return false;
    for (const juce::int64 at : {juce::int64(0), juce::int64(sparseLength) - 8192})
    {
        juce::MemoryBlock x, y;
        a.setPosition(at);
        b.setPosition(at);
        a.readIntoMemoryBlock(x, 8192);
        b.readIntoMemoryBlock(y, 8192);
        if (x != y)
            return false;
    }
    return true;
}
} // namespace

TEST_F(FirstUseCopy, holesStayHoles)
{
    const auto original = legacy.getChildFile("Old IRs/long silence.wav");
    ASSERT_TRUE(writeLongSilence(original));
    // More than 1 MiB allocated means the disk filled the holes, so the test could show nothing.
    if (bytesOnDisk(original) > (1 << 20))
        GTEST_SKIP() << "the tests' disk keeps no holes";

    ASSERT_TRUE(saveAScene().wasOk());

    const auto copy = root.getChildFile("Old IRs/long silence.wav");
    EXPECT_TRUE(holdsTheSameData(copy, original));
    // The copy too takes under 1 MiB, so its holes stayed holes.
    EXPECT_LE(bytesOnDisk(copy), 1 << 20);
}

// A tmpfs of 64 MB is shorter than the file's 200 MiB. The copy fits only by keeping the holes.
TEST_F(FirstUseCopy, aSparseFileTakesNoMoreOfASmallDiskThanItDid)
{
    const auto original = legacy.getChildFile("Old IRs/long silence.wav");
    ASSERT_TRUE(writeLongSilence(original));
    const auto disk = home.folder().getChildFile("small disk");

    const auto code = onADiskOfItsOwn(
        root, disk,
        [&] { return ::mount("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64m") == 0; },
        [&](const juce::File& target)
        {
            if (!saveAScene().wasOk())
                return 1;
            return holdsTheSameData(target.getChildFile("Old IRs/long silence.wav"), original) ? 0 : 2;
        });
    if (code == cannotMount)
        GTEST_SKIP() << "this machine lets no test mount a file system of its own";
    EXPECT_EQ(code, 0);
}

// A file that a disk or the process can never take is named with its reason, and the rest still
// arrives. This holds whether the limit shows beforehand, appears at a write, or comes from the
// process's own file-size limit.
TEST_F(FirstUseCopy, aFileTheDiskOrTheProcessCanNeverTakeIsNamedAndTheRestArrives)
{
    const auto original = legacy.getChildFile("Old IRs/long silence.wav");
    ASSERT_TRUE(writeLongSilence(original));
    ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/hall.wav"), "hall"));
    // The file's place in this machine's working copy, where the write failures are aimed.
    const auto copyOfIt =
        root.getChildFile(thisMachinesCopyFolderName()).getChildFile("Old IRs/long silence.wav");
    const juce::String largerThanAFile = "is larger than the data folder's disk takes for one file";
    // Fits aLoadOfItsOwn to the run member's type, so every case can choose how it is run.
    const auto inALoadOfItsOwn = [](const std::function<int()>& body) { return aLoadOfItsOwn(body); };

    // 4 GiB and a byte, of which only the last holds data.
    const auto pastFourGiB = [original]
    {
        const auto fd = ::open(original.getFullPathName().toRawUTF8(), O_WRONLY);
        const bool lengthened = fd >= 0 && ::pwrite(fd, "x", 1, (off_t(4) << 30)) == 1;
        return ::close(fd) == 0 && lengthened;
    };

    // A disk that keeps no holes, so that the 200 MB file takes all of its
    // length, of so many megabytes in all, free to a user and kept for root.
    const auto diskWithoutHoles = [this](juce::uint64 total, juce::uint64 free, juce::uint64 keptForRoot)
    {
        return [this, total, free, keptForRoot]
        {
            ScopedForeignDisk::Kind noHoles;
            noHoles.keepsShape = false;
            // piecewise_construct builds both scoped objects in place. The shared pointer keeps
            // them alive, and cast to void every arm function returns the same type.
            auto disk = std::make_shared<std::pair<ScopedForeignDisk, ScopedDiskRoom>>(
                std::piecewise_construct, std::forward_as_tuple(root.getParentDirectory(), noHoles),
                std::forward_as_tuple(root.getParentDirectory(), free << 20));
            disk->second.setTotalBytes(total << 20);
            disk->second.setKeptForRoot(keptForRoot << 20);
            return std::static_pointer_cast<void>(disk);
        };
    };

    struct Case
    {
        const char* what;
        std::function<bool()> prepare; // the older file, made larger
        std::function<std::shared_ptr<void>()> arm;
        std::function<int(const std::function<int()>&)> run;
        juce::String reason;
    };
    // In the second case a user may have at most 210 − 15 = 195 MiB, less than the file's 200,
    // though the disk holds 210.
    const Case cases[] = {
        {"longer than all of a disk that keeps no holes, as exFAT",
         {},
         diskWithoutHoles(64, 64, 0),
         inALoadOfItsOwn,
         "is larger than all of the data folder's disk that this user may have"},
        {"longer than a user may ever have of a disk that keeps some for root, as ext4, though not than all "
         "of it",
         {},
         diskWithoutHoles(210, 190, 15),
         inALoadOfItsOwn,
         "is larger than all of the data folder's disk that this user may have"},
        {"past the largest file a disk takes that says so only when it is written",
         {},
         [&] { return std::make_shared<ScopedFailingWrite>(copyOfIt, 0, EFBIG); },
         inALoadOfItsOwn,
         largerThanAFile},
        {"past the largest file FAT takes, which the system's own driver says of itself", pastFourGiB,
         [this]
         {
             ScopedForeignDisk::Kind fat;
             fat.saysItIsFat = true;
             return std::make_shared<ScopedForeignDisk>(root.getParentDirectory(), fat);
         },
         inALoadOfItsOwn, largerThanAFile},
        {"past the largest file FAT takes through its FUSE driver, named before a byte of it is written",
         pastFourGiB,
         [this, copyOfIt]
         {
             // Any write to the copy's file ends the child with 30. The file must be named before
             // a byte of it is written.
             auto disk = std::make_shared<std::pair<ScopedForeignDisk, ScopedActionAtWrite>>(
                 std::piecewise_construct,
                 std::forward_as_tuple(root.getParentDirectory(), ScopedForeignDisk::fat),
                 std::forward_as_tuple(copyOfIt, [] { ::_exit(30); }));
             return disk;
         },
         inALoadOfItsOwn, largerThanAFile},
        {"past this process's own file-size limit, which is not the disk's",
         {},
         [] { return nullptr; },
         [](const std::function<int()>& body) { return ChildProcesses::runWithFileSizeLimit(1 << 20, body); },
         withSystemReason("could not be written", EFBIG)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        // Remade every case, since the FAT cases lengthen it past 4 GiB.
        ASSERT_TRUE(writeLongSilence(original));
        if (c.prepare)
        {
            ASSERT_TRUE(c.prepare());
        }
        EXPECT_EQ(c.run(
                      [&]
                      {
                          // The armed objects live until the save and the check are done.
                          const auto armed = c.arm();
                          return saveAScene().wasOk() && copyDue().isEmpty() ? 0 : 1;
                      }),
                  0);
        expectMigrated();
        EXPECT_EQ(root.getChildFile("Old IRs/hall.wav").loadFileAsString(), "hall");
        // The file did not arrive half-written.
        EXPECT_FALSE(root.getChildFile("Old IRs/long silence.wav").exists());
        EXPECT_EQ(noteLines(), juce::StringArray{"Old IRs/long silence.wav: " + c.reason});
    }
}

// An entry swapped for a link while it is being copied is not followed. Nothing from outside
// reaches the data folder, the note says the entry changed, and the entry still arrives.
TEST_F(FirstUseCopy, anEntrySwappedForALinkWhileCopiedIsNotFollowed)
{
    const auto outside = home.folder().getChildFile("elsewhere");
    ASSERT_TRUE(writeText(outside.getChildFile("secret.txt"), "not the plug-in's"));
    const auto setAside = home.folder().getChildFile("set aside");

    struct Case
    {
        const char* name;
        juce::File linkTarget;
        const char* noteLine;
        // How many opens of the entry pass before the swap: a folder is opened once first to
        // measure what the copy needs.
        int opensBefore; // a folder is opened once to measure what the copy needs
    };
    const Case cases[] = {
        {"Scenes", outside, "Scenes/: changed while it was copied", 1},
        {"settings.txt", outside.getChildFile("secret.txt"), "settings.txt: changed while it was copied", 0},
    };
    for (const auto& [name, linkTarget, noteLine, opensBefore] : cases)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(FolderLister::removeTree(root));
        const auto original = legacy.getChildFile(name);
        {
            const ScopedActionBeforeOpen swap(
                original,
                [&]
                {
                    // The real item is set aside and a link to something outside takes its name.
                    original.moveFileTo(setAside);
                    linkTarget.createSymbolicLink(original, false);
                },
                opensBefore);
            ASSERT_TRUE(saveAScene().wasOk());
        }
        ASSERT_TRUE(original.isSymbolicLink()) << "the swap happened";

        // No copied file holds the outside file's text.
        for (const auto& [path, contents] : regularFiles(root))
            EXPECT_EQ(contents.find("not the plug-in's"), std::string::npos) << path;
        EXPECT_TRUE(noteLines().contains(noteLine)) << noteLines().joinIntoString("\n");
        EXPECT_EQ(store.listEntries(false).size(), 1);

        // Removes the link and puts the item back for the next case.
        ASSERT_TRUE(original.deleteFile());
        ASSERT_TRUE(setAside.moveFileTo(original));
    }
}

} // namespace
} // namespace tarnwhistle::test
