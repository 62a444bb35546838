// Whose failure it is, as the first-use copy tells it: an item the older folder
// will not give or the data folder's disk will not name stays behind and is
// named; a failure of the copy's own (no space, no descriptor, no memory, a
// disk that cannot be synced) stops it with nothing half-made, says so, and
// is tried again, while the stores go on without it.

#include "library/CharacterStore.h"
#include "library/SceneStore.h"
#include "records/FolderLister.h"
#include "tests/library/OlderDataFolderFixture.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/ScopedFailingOpen.h"
#include "tests/support/ScopedFailingReaddir.h"
#include "tests/support/ScopedFailingStat.h"
#include "tests/support/ScopedFailingWrite.h"
#include "tests/support/ScopedForeignDisk.h"
#include "tests/support/ScopedLockWatch.h"

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include <sys/resource.h>

namespace tarnwhistle::test
{
namespace
{

class FirstUseCopyFaults : public FirstUseCopy
{
protected:
    /** Names exFAT takes no file under, and two that differ in letter case alone. */
    void addNamesAForeignDiskRefuses() const
    {
        ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/Hall: Large.wav"), "colon"));
        ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/small.wav"), "small"));
        ASSERT_TRUE(writeText(legacy.getChildFile("Scenes/Hall.tarnscene"), "{\"upper\": 1}"));
        ASSERT_TRUE(writeText(legacy.getChildFile("Scenes/hall.tarnscene"), "{\"lower\": 1}"));
    }

    /** Everything but the refused names arrived, and each of those is named once. */
    void expectTheRestArrivedAndTheRefusedNamed(const juce::String& colonReason) const
    {
        expectMigrated();
        EXPECT_EQ(root.getChildFile("Old IRs/small.wav").loadFileAsString(), "small");
        EXPECT_EQ(store.listEntries(false).size(), 1);

        const auto lines = noteLines();
        EXPECT_TRUE(lines.contains("Old IRs/Hall: Large.wav: " + colonReason)) << lines.joinIntoString("\n");

        // Whichever of the two the disk took first arrived; the other is named.
        const auto upper = root.getChildFile("Scenes/Hall.tarnscene").loadFileAsString();
        const auto kept = upper.contains("upper") ? "hall.tarnscene" : "Hall.tarnscene";
        EXPECT_TRUE(upper.contains("upper") || upper.contains("lower"));
        EXPECT_TRUE(lines.contains(juce::String("Scenes/") + kept +
                                   ": the data folder's disk takes this name for another item already "
                                   "copied into the same folder, whose name differs only in letter case"))
            << lines.joinIntoString("\n");
        EXPECT_EQ(lines.size(), 2) << lines.joinIntoString("\n");
    }
};

TEST_F(FirstUseCopyFaults, aNameTheDataFoldersDiskRefusesIsNamedAndTheRestArrives)
{
    addNamesAForeignDiskRefuses();

    struct Case
    {
        const char* what;
        ScopedForeignDisk::Kind disk;
        const char* colonReason;
    };
    const Case cases[] = {
        {"exFAT through its FUSE driver", ScopedForeignDisk::exFat,
         "the data folder's disk does not take this name"},
        {"FAT through its FUSE driver", ScopedForeignDisk::fat,
         "the data folder's disk does not take this name (Operation not permitted)"},
        {"exFAT in the kernel",
         {EINVAL, true, false, false},
         "the data folder's disk does not take this name (Invalid argument)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_TRUE(root.createDirectory().wasOk());
        {
            const ScopedForeignDisk foreign(root, c.disk);
            const auto saved = saveAScene();
            ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();
            EXPECT_GT(foreign.refusals(), 0);
        }
        expectTheRestArrivedAndTheRefusedNamed(c.colonReason);
    }
}

TEST_F(FirstUseCopyFaults, aRealExFatOrFatDiskTakesTheRestOfTheOlderFolder)
{
    addNamesAForeignDiskRefuses();
    // Longer than the whole of the disk, which keeps no holes.
    {
        juce::FileOutputStream out(legacy.getChildFile("Old IRs/long silence.wav"));
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(out.setPosition(32 << 20));
        out.write("tail", 4);
    }
    const juce::String longerThanTheDisk =
        "Old IRs/long silence.wav: is larger than all of the data folder's disk that this user may have";
    // Past 4 GiB, of which only the last byte holds data.
    {
        juce::FileOutputStream out(legacy.getChildFile("Old IRs/five GiB.wav"));
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(out.setPosition(juce::int64(5) << 30));
        out.write("x", 1);
    }
    const auto image = home.folder().getChildFile("stick.img");
    const auto mountPoint = home.folder().getChildFile("stick");
    ASSERT_TRUE(mountPoint.createDirectory().wasOk());
    const auto quoted = [](const juce::File& file) { return "'" + file.getFullPathName() + "'"; };
    const auto device = home.folder().getChildFile("device");

    struct Case
    {
        const char* what;
        juce::String mount, release;
        const char* colonLine;
        const char* fiveGiBLine; // FAT takes no file of 4 GiB or more; it is named before a byte is written
    };
    const Case cases[] = {
        {"exFAT through its FUSE driver",
         "mkfs.exfat " + quoted(image) + " >/dev/null 2>&1 && losetup -f --show " + quoted(image) + " > " +
             quoted(device) + " 2>/dev/null && mount.exfat-fuse -o allow_other $(cat " + quoted(device) +
             ") " + quoted(mountPoint) + " >/dev/null 2>&1",
         "umount " + quoted(mountPoint) + "; losetup -d $(cat " + quoted(device) + ")",
         "Old IRs/Hall: Large.wav: the data folder's disk does not take this name",
         "Old IRs/five GiB.wav: is larger than all of the data folder's disk that this user may have"},
        {"FAT through its FUSE driver",
         "mkfs.vfat " + quoted(image) + " >/dev/null 2>&1 && fusefat -o rw+,allow_other " + quoted(image) +
             " " + quoted(mountPoint) + " >/dev/null 2>&1",
         "fusermount -u " + quoted(mountPoint),
         "Old IRs/Hall: Large.wav: the data folder's disk does not take this name (Operation not permitted)",
         "Old IRs/five GiB.wav: is larger than the data folder's disk takes for one file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_TRUE(FolderLister::removeTree(image));

        const auto code = onADiskOfItsOwn(
            root, mountPoint,
            [&]
            { return std::system(("truncate -s 16M " + quoted(image) + " && " + c.mount).toRawUTF8()) == 0; },
            [&](const juce::File&)
            {
                if (!saveAScene().wasOk())
                    return 1;
                const auto lines = noteLines();
                return root.getChildFile("Old IRs/small.wav").loadFileAsString() == "small" &&
                               store.listEntries(false).size() == 1 && lines.size() == 4 &&
                               lines.contains(c.colonLine) && lines.contains(longerThanTheDisk) &&
                               lines.contains(c.fiveGiBLine) && copyDue().isEmpty()
                           ? 0
                           : 2;
            },
            [&] { std::system(c.release.toRawUTF8()); });
        if (code == cannotMount)
        {
            std::cout << "[ SKIPPED  ] " << c.what
                      << ": this machine lets no test mount such a disk of its own\n";
            continue;
        }
        EXPECT_EQ(code, 0);
    }
}

TEST_F(FirstUseCopyFaults, aFatDiskThatFillsIsShortOfRoomNotRefusingNamesAndIsNotFilledAgain)
{
    // FAT through its FUSE driver answers EPERM to every new item and every
    // write once it is full.
    addFiles("Old IRs", 20, 3000);
    ScopedForeignDisk::Kind fat = ScopedForeignDisk::fat;

    struct Case
    {
        const char* what;
        std::function<std::shared_ptr<void>(ScopedForeignDisk&)> arm;
    };
    const Case cases[] = {
        {"a folder fills while the bytes still fit, and the rest of the disk has room for new names",
         [this](ScopedForeignDisk& disk)
         {
             const auto folder = root.getChildFile(thisMachinesCopyFolderName()).getChildFile("Old IRs");
             return std::make_shared<ScopedActionAtWrite>(
                 root, [&disk, folder] { disk.fillUp(folder); }, 4);
         }},
        {"a write is refused",
         [this](ScopedForeignDisk&) { return std::make_shared<ScopedFailingWrite>(root, 4, EPERM); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        const auto code = aLoadOfItsOwn(
            [&]
            {
                ScopedForeignDisk disk(root.getParentDirectory(), fat);
                {
                    const auto armed = c.arm(disk);
                    if (!listTheLibrary().wasOk() || copyDue() != noSpace)
                        return 1;
                }
                if (namesBesidesTheMarks(root) != juce::StringArray{"Library"})
                    return 2; // nothing half-made, and no item taken for one of a refused name
                // A disk that sets nothing aside cannot be asked whether it has
                // room now; only a write would tell, and fill it again.
                freezeClocksAt(aMinuteFromNow());
                const ScopedActionBeforeOpen walked(legacy.getChildFile("Old IRs"), [] { ::_exit(21); });
                return listTheLibrary().wasOk() && copyDue() == noSpace ? 0 : 3;
            });
        EXPECT_EQ(code, 0);

        // The next load tries again, and with room it all arrives.
        EXPECT_EQ(aLoadOfItsOwn(
                      [&]
                      {
                          const ScopedForeignDisk disk(root.getParentDirectory(), fat);
                          return listTheLibrary().wasOk() && entryNames() == "Old Hall" ? 0 : 1;
                      }),
                  0);
        expectMigrated();
        expectEveryFilesBytesArrived(root);
        EXPECT_FALSE(root.getChildFile(legacyCopyNoteFileName).exists());
    }
}

TEST_F(FirstUseCopyFaults, aRealFatStickThatFillsIsNotFilledAgainUntilTheNextLoad)
{
    // More than a stick that counts no blocks and sets nothing aside holds.
    addFiles("Old IRs", 24, 2000000);
    const auto image = home.folder().getChildFile("fat32.img");
    const auto stick = home.folder().getChildFile("stick");
    const auto quoted = [](const juce::File& file) { return "'" + file.getFullPathName() + "'"; };

    const auto code = onADiskOfItsOwn(
        root, stick,
        [&]
        {
            return std::system(("truncate -s 40M " + quoted(image) + " && mkfs.vfat -F 32 -S 512 -s 1 " +
                                quoted(image) + " >/dev/null 2>&1 && fusefat -o rw+,allow_other " +
                                quoted(image) + " " + quoted(stick) + " >/dev/null 2>&1")
                                   .toRawUTF8()) == 0;
        },
        [&](const juce::File& target)
        {
            // Each load a process of its own, forked from one that never asked.
            const auto firstLoad = aLoadOfItsOwn(
                [&]
                {
                    if (!listTheLibrary().wasOk() || copyDue() != noSpace ||
                        namesBesidesTheMarks(target) != juce::StringArray{"Library"})
                        return 1;
                    freezeClocksAt(aMinuteFromNow());
                    const ScopedActionBeforeOpen walked(legacy.getChildFile("Old IRs"), [] { ::_exit(21); });
                    return listTheLibrary().wasOk() && copyDue() == noSpace ? 0 : 2;
                });
            const auto nextLoad = aLoadOfItsOwn(
                [&]
                {
                    bool walked = false;
                    const ScopedActionBeforeOpen tried(legacy.getChildFile("Old IRs"),
                                                       [&] { walked = true; });
                    return listTheLibrary().wasOk() && copyDue() == noSpace && walked ? 0 : 3;
                });
            return firstLoad != 0 ? firstLoad : nextLoad;
        },
        [&] { std::system(("fusermount -u " + quoted(stick)).toRawUTF8()); });
    if (code == cannotMount)
        GTEST_SKIP() << "this machine lets no test mount such a disk of its own";
    EXPECT_EQ(code, 0);
}

TEST_F(FirstUseCopyFaults, anOlderFolderAwayForAMomentIsTriedAgainAndOneNotTheUsersIsNamed)
{
    struct Case
    {
        const char* what;
        std::function<std::shared_ptr<void>()> arm;
        const char* noteLine; // null: the copy's own failure, tried again
    };
    const Case cases[] = {
        {"its top cannot be opened for a moment",
         [this] { return std::make_shared<ScopedFailingOpen>(legacy, EIO); }, nullptr},
        {"its top cannot be read for a moment",
         [this] { return std::make_shared<ScopedFailingReaddir>(legacy, 0, EIO); }, nullptr},
        {"its top is not the user's to open",
         [this] { return std::make_shared<ScopedFailingOpen>(legacy, EACCES); },
         "./: could not be opened (Permission denied)"},
        {"a folder below it cannot be read",
         [this] { return std::make_shared<ScopedFailingReaddir>(legacy.getChildFile("Scenes"), 0, EIO); },
         "Scenes/: could not be read to its end (Input/output error); what could be read of it was copied"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        const auto code = aLoadOfItsOwn(
            [&]
            {
                auto armed = c.arm();
                const auto saved = saveAScene();
                armed.reset(); // the folder is back
                if (!saved.wasOk())
                    return 4;
                if (c.noteLine != nullptr)
                    return noteLines().contains(c.noteLine) && copyDue().isEmpty() ? 0 : 1;
                // The data folder is taken into use without the older one, which stays due.
                if (copyDue() != "The older data folder is not copied yet: Input/output error" ||
                    !root.getChildFile(legacyCopyDueName).existsAsFile())
                    return 2;
                return aMinuteLater(
                    [this]
                    {
                        return listTheLibrary().wasOk() && entryNames() == "Old Hall" &&
                                       copyDue().isEmpty() &&
                                       SceneStore(root).findSceneByName("Chorus").has_value() &&
                                       !root.getChildFile(legacyCopyNoteFileName).exists()
                                   ? 0
                                   : 3;
                    });
            });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(root.getChildFile("Scenes").isDirectory());
    }
}

TEST_F(FirstUseCopyFaults, aDataFolderThatTakesNoNewItemIsSaidInTheSystemsWordsAndTriedAgain)
{
    addFiles("Old IRs", 4, 2000);
    const juce::String notPermitted = "The older data folder is not copied yet: Operation not permitted";

    struct Case
    {
        const char* what;
        std::function<bool(bool)> flag;
        bool sayWhileFlagged; // else the copy is in, and only its folder could not go
    };
    const Case cases[] = {
        {"immutable", [this](bool on) { return setImmutable(root, on); }, true},
        {"append-only", [this](bool on) { return setAppendOnly(root, on); }, false},
    };
    // A disk that sets nothing aside once took EPERM for a full disk of its
    // kind, and waited for the next load.
    ScopedForeignDisk::Kind setsNothingAside;
    setsNothingAside.setsAside = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.flag(false);
        ASSERT_TRUE(FolderLister::removeTree(root));
        // In use already, with the copy due.
        ASSERT_TRUE(root.getChildFile("Scenes").createDirectory().wasOk());
        ASSERT_TRUE(root.getChildFile(legacyCopyDueName).replaceWithText(""));
        if (!c.flag(true))
            GTEST_SKIP() << "the tests' disk keeps no such flag";

        const auto code = aLoadOfItsOwn(
            [&]
            {
                const ScopedForeignDisk disk(root.getParentDirectory(), setsNothingAside);
                // The scenes, which have a folder already, go on.
                if (!saveAScene().wasOk())
                    return 1;
                if (copyDue() != (c.sayWhileFlagged ? notPermitted : juce::String()))
                    return 2;
                c.flag(false);
                return aMinuteLater(
                    [&]
                    {
                        const ScopedForeignDisk later(root.getParentDirectory(), setsNothingAside);
                        return listTheLibrary().wasOk() && copyDue().isEmpty() && entryNames() == "Old Hall"
                                   ? 0
                                   : 3;
                    });
            });
        c.flag(false);
        EXPECT_EQ(code, 0);
        expectMigrated();
        expectEveryFileArrivedWhole(root);
        EXPECT_TRUE(SceneStore(root).findSceneByName("Chorus").has_value());
    }
}

TEST_F(FirstUseCopyFaults, aDiskThatKeepsNoShapeTakesTheBytesWhole)
{
    // A FAT disk through its FUSE driver keeps neither holes nor permission
    // bits, and cannot say where a file's data lies.
    const auto sparse = legacy.getChildFile("Old IRs/long silence.wav");
    ASSERT_TRUE(writeText(legacy.getChildFile("Old IRs/hall.wav"), "hall"));
    ASSERT_EQ(::chmod(legacy.getChildFile("Old IRs").getFullPathName().toRawUTF8(), 0700), 0);
    {
        juce::FileOutputStream out(sparse);
        ASSERT_TRUE(out.openedOk());
        out.write("head", 4);
        ASSERT_TRUE(out.setPosition(300000));
        out.write("tail", 4);
    }

    struct Case
    {
        const char* what;
        juce::File disk;
    };
    const Case cases[] = {
        {"the older folder and the data folder on such a disk, which tells no holes", home.folder()},
        {"the data folder alone on it, so that the holes the older folder tells are written as zeros",
         root.getParentDirectory()},
    };
    ScopedForeignDisk::Kind fat;
    fat.keepsShape = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        {
            const ScopedForeignDisk disk(c.disk, fat);
            const auto saved = saveAScene();
            ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();
            EXPECT_GT(disk.refusals(), 0);
        }
        expectMigrated();
        expectEveryFilesBytesArrived(root);
        EXPECT_FALSE(root.getChildFile(legacyCopyNoteFileName).exists());
    }
}

/** Runs the copy in a child that may open only this many descriptors more than
    it holds: 0 when the copy arrived whole, 1 when it failed as our shortage
    and named nothing for it, 2 for anything else (a shortage taken for the
    older folder's fault, say). */
int copyWithDescriptorsToSpare(const juce::File& root, const juce::File& legacy, int spare,
                               ScopedForeignDisk::Kind disk)
{
    ChildProcesses child;
    child.start(
        [&]
        {
            const ScopedForeignDisk foreign(root.getParentDirectory(), disk);
            const auto open = FolderLister::list(juce::File("/proc/self/fd")).entries.size();
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            const auto original = limit;
            limit.rlim_cur = static_cast<rlim_t>(open) + static_cast<rlim_t>(spare);
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return 3;
            const auto result = migrateLegacyDataDirectory(root);
            ::setrlimit(RLIMIT_NOFILE, &original);

            const auto note = root.getChildFile(legacyCopyNoteFileName);
            const auto due = legacyCopyDueLine(root);
            if (result.wasOk() && due.isEmpty())
                return filesBesidesTheMarks(root) == regularFiles(legacy) && !note.exists() ? 0 : 2;
            // Short of descriptors before even the mark that keeps the copy
            // due could be made, the data folder cannot be used at all.
            const auto ours = result.failed()
                                  ? result.getErrorMessage() == "Could not create Tarnwhistle data directory"
                                  : due == "The older data folder is not copied yet: Too many open files";
            return ours && !note.exists() ? 1 : 2;
        });
    child.go();
    return child.wait().front();
}

TEST_F(FirstUseCopyFaults, noDescriptorLeftIsOurShortageAndADeepFolderNeedsFew)
{
    // A folder 21 levels deep with a file at the bottom.
    auto deep = legacy.getChildFile("Old IRs");
    for (int level = 0; level < 20; ++level)
        deep = deep.getChildFile("level " + juce::String(level));
    ASSERT_TRUE(writeText(deep.getChildFile("bottom.wav"), "bottom"));
    const auto deepInTheRoot = root.getChildFile(deep.getRelativePathFrom(legacy));

    struct Case
    {
        const char* what;
        ScopedForeignDisk::Kind disk;
        bool rootHoldsTheFolders; // so the move-in merges them, level by level
    };
    const Case cases[] = {
        {"an ordinary disk", {}, false},
        {"a disk that cannot be told not to replace, whose data folder holds the same folders",
         {0, false, true, false},
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto fresh = [&]
        {
            ASSERT_TRUE(FolderLister::removeTree(root));
            if (c.rootHoldsTheFolders)
            {
                ASSERT_TRUE(deepInTheRoot.createDirectory().wasOk());
            }
        };

        // A host that holds 985 of its 1,024 descriptors has room for the copy.
        fresh();
        EXPECT_EQ(copyWithDescriptorsToSpare(root, legacy, 39, c.disk), 0);

        // With fewer, wherever the first open fails, it is our failure and no
        // item is named for it.
        for (int spare = 0; spare <= 12; ++spare)
        {
            fresh();
            const auto code = copyWithDescriptorsToSpare(root, legacy, spare, c.disk);
            EXPECT_TRUE(code == 0 || code == 1) << spare << " to spare: " << code;
            // The next load, with room to spare, finishes what was begun.
            if (code == 1)
            {
                EXPECT_EQ(copyWithDescriptorsToSpare(root, legacy, 39, c.disk), 0) << spare << " to spare";
            }
        }
    }
}

TEST_F(FirstUseCopyFaults, aFailureOfOursStopsTheCopyWithNothingHalfMadeUntilItIsTriedAgain)
{
    addFiles("Old IRs", 6, 2000);
    const auto before = treeSnapshot(legacy);

    struct Case
    {
        const char* what;
        std::function<std::shared_ptr<void>()> arm;
        const char* reason;
    };
    const Case cases[] = {
        {"no space at the third write",
         [this] { return std::make_shared<ScopedFailingWrite>(root.getParentDirectory(), 2); },
         "No space left on device"},
        {"a quota reached at the first write",
         [this] { return std::make_shared<ScopedFailingWrite>(root.getParentDirectory(), 0, EDQUOT); },
         "Disk quota exceeded"},
        {"a disk that cannot be synced", [this] { return std::make_shared<ScopedFailingSync>(root); },
         "Input/output error"},
        {"no descriptor left for a folder of the older folder",
         [this] { return std::make_shared<ScopedFailingOpen>(legacy.getChildFile("Old IRs"), EMFILE); },
         "Too many open files"},
        {"no descriptor left for a file of the older folder",
         [this] { return std::make_shared<ScopedFailingOpen>(legacy.getChildFile("settings.txt"), ENFILE); },
         "Too many open files in system"},
        {"no memory to look at an entry",
         [this] { return std::make_shared<ScopedFailingStat>(legacy.getChildFile("settings.txt"), ENOMEM); },
         "Cannot allocate memory"},
        {"no memory to read a folder to its end",
         [this] { return std::make_shared<ScopedFailingReaddir>(legacy.getChildFile("Scenes"), 1, ENOMEM); },
         "Cannot allocate memory"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        const auto failure = juce::String("The older data folder is not copied yet: ") + c.reason;

        // Each load of the plug-in keeps its own last failure.
        const auto code = aLoadOfItsOwn(
            [&]
            {
                {
                    const auto armed = c.arm();
                    if (!listTheLibrary().wasOk() || copyDue() != failure)
                        return 1;
                }
                if (namesBesidesTheMarks(root) != juce::StringArray{"Library"})
                    return 2; // nothing half-made holds space
                // Space is back; within the minute the copy is not tried
                // again, and the user's work is saved all the same.
                if (!saveAScene().wasOk() || copyDue() != failure || store.listEntries(false).size() != 0)
                    return 3;
                return aMinuteLater(
                    [this]
                    {
                        return listTheLibrary().wasOk() && entryNames() == "Old Hall" &&
                                       copyDue().isEmpty() &&
                                       SceneStore(root).findSceneByName("Chorus").has_value() &&
                                       !root.getChildFile(legacyCopyNoteFileName).exists()
                                   ? 0
                                   : 4;
                    });
            });
        EXPECT_EQ(code, 0);
        expectMigrated();
        expectEveryFileArrivedWhole(root);
        EXPECT_EQ(treeSnapshot(legacy), before);
    }
}

TEST_F(FirstUseCopyFaults, twoOperationsArrivingTogetherMakeOneAttempt)
{
    addFiles("Old IRs", 6, 2000);
    const ScopedFailingWrite diskFull(root.getParentDirectory(), 3);
    const ScopedLockWatch locks;

    // The second operation arrives while the first copies, and waits at the lock.
    juce::Result second = juce::Result::fail("not run");
    std::thread secondHost;
    {
        const ScopedActionBeforeOpen meanwhile(legacy.getChildFile("settings.txt"),
                                               [&]
                                               {
                                                   secondHost =
                                                       std::thread([&] { second = listTheLibrary(); });
                                                   locks.waitForRequests(2);
                                               });
        EXPECT_TRUE(listTheLibrary().wasOk());
    }
    secondHost.join();

    EXPECT_TRUE(second.wasOk()) << second.getErrorMessage();
    EXPECT_EQ(copyDue(), noSpace);
    EXPECT_EQ(diskFull.failures(), 1) << "one attempt, not one for each operation";
}

} // namespace
} // namespace tarnwhistle::test
