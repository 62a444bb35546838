// Hosts that start together over one older data folder, as a host that scans
// plug-ins in parallel processes does, two hosts opened at once, or two
// machines that share a home: whatever the data folder's disk does with
// locks, no store operation waits on another instance for long, nothing of
// the older folder is lost, and every file arrives once.

#include "library/LegacyCopyLock.h"
#include "library/LegacyCopyNote.h"
#include "records/FolderLister.h"
#include "records/OwnedDescriptor.h"
#include "tests/library/OlderDataFolderFixture.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/ScopedFailingWrite.h"
#include "tests/support/ScopedForeignDisk.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{

/** What the IR Library says while another instance holds the copy's lock. */
const juce::String anotherInstanceCopies =
    "The older data folder is not copied yet: another instance of the plug-in is copying it";

/** How long a child waits for word from the test before it gives up: a bound
    that only a hung test reaches. */
constexpr int hungMilliseconds = 120000;

/** Waits for a byte on fd, or for its other end to close; false when neither
    came within hungMilliseconds. byte is left as it was when none came. */
bool awaitWord(int fd, char& byte)
{
    pollfd ready{fd, POLLIN, 0};
    int polled = 0;
    while ((polled = ::poll(&ready, 1, hungMilliseconds)) < 0 && errno == EINTR)
    {
    }
    return polled > 0 && ::read(fd, &byte, 1) >= 0;
}

/** A pipe, both ends closed when it goes. */
struct Pipe
{
    int ends[2] = {-1, -1};

    Pipe()
    {
        if (::pipe(ends) != 0)
            ends[0] = ends[1] = -1;
    }
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void closeEnd(int end)
    {
        if (ends[end] >= 0)
            ::close(ends[end]);
        ends[end] = -1;
    }
    int readEnd() const { return ends[0]; }
    int writeEnd() const { return ends[1]; }
};

/** In a child about to stand for another machine that shares the home: a
    runtime folder of its own (made beforehand, the user's), in which this
    machine's lock for the copy lies and after which its working folder is
    named. Before any store operation. */
bool onAMachineOfItsOwn(const juce::File& runtime)
{
    return ::setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1) == 0;
}

/** The working folder a machine with this runtime folder makes its copy in. */
std::string copyFolderOfTheMachineWith(const juce::File& runtime)
{
    const std::string ours = std::getenv("XDG_RUNTIME_DIR") != nullptr ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    auto name = thisMachinesCopyFolderName();
    ::setenv("XDG_RUNTIME_DIR", ours.c_str(), 1);
    return name;
}

/** The names a snapshot of a folder holds, for a message. */
juce::String namesIn(const std::map<std::string, std::string>& snapshot)
{
    juce::StringArray names;
    for (const auto& [name, what] : snapshot)
        names.add(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
    return "{" + names.joinIntoString(", ") + "}";
}

/** Another instance of the plug-in, in a child, that holds the copy's lock
    on the data folder until the test lets it go: a host hung in the middle
    of the copy. Given a runtime folder, the holder stands for an instance
    whose lock of this machine's is not ours (another machine's, or another
    user's on a disk that shows every file as writable by all): it holds the
    data folder's lock file alone. */
class HeldCopyLock
{
public:
    HeldCopyLock(const juce::File& root, const juce::File& holdersRuntime)
    {
        holder.start(
            [&]
            {
                toHolder.closeEnd(1);
                fromHolder.closeEnd(0);
                if (holdersRuntime != juce::File() && !onAMachineOfItsOwn(holdersRuntime))
                    return 10;
                const OwnedDescriptor rootFd(
                    ::open(root.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                LegacyCopyLock lock;
                const char taken = rootFd.isOpen() && lock.take(rootFd.get()) == 0 ? 0 : 1;
                if (::write(fromHolder.writeEnd(), &taken, 1) != 1 || taken != 0)
                    return 11;
                // Held until the end of the pipe closes.
                char word = 0;
                return awaitWord(toHolder.readEnd(), word) ? 0 : 12;
            });
        holder.go();
        toHolder.closeEnd(0);
        fromHolder.closeEnd(1);
        char taken = 1;
        held = awaitWord(fromHolder.readEnd(), taken) && taken == 0;
    }

    ~HeldCopyLock() { letGo(); }

    HeldCopyLock(const HeldCopyLock&) = delete;
    HeldCopyLock& operator=(const HeldCopyLock&) = delete;

    bool isHeld() const { return held; }

    /** The holder lets go and ends: 0 when it held the lock until told to. */
    int letGo()
    {
        toHolder.closeEnd(1);
        if (code == -2)
            code = holder.wait().front();
        return code;
    }

private:
    Pipe toHolder, fromHolder;
    ChildProcesses holder;
    bool held = false;
    int code = -2;
};

class FirstUseCopyTogether : public FirstUseCopy
{
protected:
    /** Runtime folders of two machines that share the home. */
    const juce::File machines[2] = {home.folder().getChildFile("machine A run"),
                                    home.folder().getChildFile("machine B run")};

    void SetUp() override
    {
        FirstUseCopy::SetUp();
        for (const auto& runtime : machines)
            ASSERT_EQ(::mkdir(runtime.getFullPathName().toRawUTF8(), 0700), 0);
    }

    /** A host on the machine with this runtime folder, over that disk: its
        scene is saved, and it sees the older folder's entry in and nothing
        due. 0, or which of these failed. */
    int aHostOn(const juce::File& runtime, const ScopedForeignDisk::Kind& disk) const
    {
        if (!onAMachineOfItsOwn(runtime))
            return 10;
        const ScopedForeignDisk foreign(root.getParentDirectory(), disk);
        if (!saveAScene().wasOk())
            return 1;
        return entryNames() == "Old Hall" && copyDue().isEmpty() ? 0 : 2;
    }

    /** Every line of every note in the data folder. */
    juce::StringArray everyNotesLines() const
    {
        juce::StringArray lines;
        for (int number = 1; number <= legacyCopyNoteLastNumber; ++number)
            if (root.getChildFile(legacyCopyNoteName(number)).existsAsFile())
                lines.addArray(noteLines(legacyCopyNoteName(number)));
        return lines;
    }

    /** What of the older folder is in the data folder is whole. A file that is
        not there is named in a note (by itself or a folder it lies in) once
        the data folder holds the copy; before that, the copy is due and the
        IR Library says so. */
    void expectNothingLost() const
    {
        const auto copiedIn = root.getChildFile(legacyCopyInName).existsAsFile();
        if (!copiedIn)
        {
            EXPECT_NE(copyDue(), juce::String()) << "a copy that is not in is still due, and said";
        }
        const auto noted = everyNotesLines();
        const auto arrived = regularFiles(root);
        for (const auto& [path, contents] : regularFiles(legacy))
        {
            if (const auto found = arrived.find(path); found != arrived.end())
            {
                EXPECT_EQ(found->second, contents) << path;
                continue;
            }
            if (!copiedIn)
                continue;
            // Named by itself or by a folder it lies in; a path of
            // regularFiles begins with "/".
            const juce::String below(path.substr(1));
            juce::StringArray names{below};
            for (auto slash = below.indexOfChar('/'); slash >= 0; slash = below.indexOfChar(slash + 1, '/'))
                names.add(below.substring(0, slash + 1));
            bool named = false;
            for (const auto& line : noted)
                for (const auto& name : names)
                    named = named || line.startsWith(name + ": ");
            EXPECT_TRUE(named) << path
                               << " is neither in a data folder that says it holds the copy, nor named";
        }
    }

    /** Another instance holds the copy's lock: this load's store operations
        go on without the copy, which the next try a minute on brings in,
        merged with what was saved meanwhile. */
    void expectAHeldLockHoldsUpNoStoreOperation(const juce::File& holdersRuntime)
    {
        // The holder found the data folder there, as a host that copies does.
        ASSERT_TRUE(root.createDirectory().wasOk());
        {
            HeldCopyLock holder(root, holdersRuntime);
            ASSERT_TRUE(holder.isHeld());

            const auto listed = listTheLibrary();
            ASSERT_TRUE(listed.wasOk()) << listed.getErrorMessage();
            EXPECT_EQ(copyDue(), anotherInstanceCopies);
            const auto saved = saveAScene();
            ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();
            EXPECT_TRUE(SceneStore(root).findSceneByName("Chorus").has_value());
            EXPECT_EQ(entryNames(), juce::String());
            EXPECT_TRUE(root.getChildFile(legacyCopyDueName).existsAsFile())
                << "taken into use, it stays due";

            EXPECT_EQ(holder.letGo(), 0) << "the holder held the lock until it was let go";
        }

        EXPECT_EQ(
            aMinuteLater([this] { return listTheLibrary().wasOk() && entryNames() == "Old Hall" ? 0 : 1; }),
            0);
        EXPECT_EQ(copyDue(), juce::String());
        expectMigrated();
        expectEveryFileArrivedWhole(root);
        EXPECT_TRUE(SceneStore(root).findSceneByName("Chorus").has_value())
            << "what was saved meanwhile is kept";
        EXPECT_FALSE(root.getChildFile(legacyCopyDueName).exists());
        EXPECT_FALSE(root.getChildFile(legacyCopyNoteFileName).exists()) << "nothing stayed behind";
    }
};

TEST_F(FirstUseCopyTogether, twoHostsLineUpOnEveryDiskAndEveryFileArrivesOnce)
{
    addFiles("Old IRs", 40, 3000);
    ScopedForeignDisk::Kind noLocks;
    noLocks.refusesNoReplace = true;
    noLocks.locks = ScopedForeignDisk::Locks::none;

    struct Case
    {
        const char* what;
        ScopedForeignDisk::Kind disk;
        bool threads; // else processes
    };
    const Case cases[] = {
        {"a local disk", {}, false},
        {"a network home, which locks only a file open for writing", ScopedForeignDisk::networkHome, false},
        {"a disk that keeps no locks, two processes", noLocks, false},
        {"a disk that keeps no locks, two threads of one host", noLocks, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A race shows in some starts and not in others.
        for (int round = 0; round < 6; ++round)
        {
            SCOPED_TRACE(round);
            ASSERT_TRUE(FolderLister::removeTree(root));
            // Two instances that start together: the second may give up its
            // wait while the first still copies, but sees the library once
            // the first one's copy is in.
            const auto host = [&]
            {
                if (!saveAScene().wasOk())
                    return 1;
                // Within a minute of a wait it gave up, this load does not
                // copy again, so what it comes to see is the first one's
                // copy: the bound stays under that minute, and only a hang
                // reaches it.
                for (int waited = 0; entryNames() != "Old Hall"; waited += 10)
                {
                    if (waited > 40000)
                        return 2;
                    juce::Thread::sleep(10);
                }
                return 0;
            };

            std::vector<int> codes;
            if (c.threads)
            {
                codes = {aLoadOfItsOwn(
                    [&]
                    {
                        const ScopedForeignDisk disk(root.getParentDirectory(), c.disk);
                        int first = -1, second = -1;
                        std::thread other([&] { second = host(); });
                        first = host();
                        other.join();
                        return first + 10 * second;
                    })};
                EXPECT_EQ(codes, std::vector<int>{0}) << "each thread saves, then sees the whole library";
            }
            else
            {
                ChildProcesses hosts;
                for (int i = 0; i < 2; ++i)
                    hosts.start(
                        [&]
                        {
                            const ScopedForeignDisk disk(root.getParentDirectory(), c.disk);
                            return host();
                        });
                hosts.go();
                codes = hosts.wait();
                EXPECT_EQ(codes, std::vector<int>({0, 0})) << "each host saves, then sees the whole library";
            }

            // A third load finds nothing left to do, and nothing missing.
            {
                const ScopedForeignDisk disk(root.getParentDirectory(), c.disk);
                ASSERT_TRUE(saveAScene().wasOk());
            }
            EXPECT_EQ(copyDue(), juce::String());
            expectMigrated();
            expectEveryFileArrivedWhole(root);
            EXPECT_FALSE(root.getChildFile(legacyCopyNoteFileName).exists()) << "nothing stayed behind";
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

/** Two machines that share a home, on a disk whose locks do not reach from
    one to the other: one that keeps none, and a network disk mounted without
    its lock service, whose locks reach only the processes of the machine
    that took them. */
struct UnsharedLocks
{
    const char* what;
    ScopedForeignDisk::Kind disk;
};

std::vector<UnsharedLocks> disksWhoseLocksDoNotReachAnotherMachine()
{
    ScopedForeignDisk::Kind none;
    none.refusesNoReplace = true;
    none.locks = ScopedForeignDisk::Locks::none;
    auto nolock = ScopedForeignDisk::networkHome;
    nolock.locks = ScopedForeignDisk::Locks::onlyThisMachine;
    return {{"a disk that keeps no locks", none}, {"a network disk mounted with nolock", nolock}};
}

TEST_F(FirstUseCopyTogether, twoMachinesWhoseLocksDoNotReachEachOtherLoseNothing)
{
    addFiles("Old IRs", 40, 3000);
    const std::string copyFolders[2] = {copyFolderOfTheMachineWith(machines[0]),
                                        copyFolderOfTheMachineWith(machines[1])};
    ASSERT_NE(copyFolders[0], copyFolders[1]);

    for (const auto& c : disksWhoseLocksDoNotReachAnotherMachine())
    {
        SCOPED_TRACE(c.what);
        // A race shows in some starts and not in others.
        for (int round = 0; round < 8; ++round)
        {
            SCOPED_TRACE(round);
            ASSERT_TRUE(FolderLister::removeTree(root));

            ChildProcesses hosts;
            for (const auto& runtime : machines)
                hosts.start(
                    [&]
                    {
                        if (!onAMachineOfItsOwn(runtime))
                            return 10;
                        const ScopedForeignDisk disk(root.getParentDirectory(), c.disk);
                        if (!saveAScene().wasOk())
                            return 1;
                        return listTheLibrary().wasOk() ? 0 : 2;
                    });
            hosts.go();
            EXPECT_EQ(hosts.wait(), std::vector<int>({0, 0})) << "neither host's store operations fail";
            expectNothingLost();

            // One more load, on one machine or the other, brings in whatever
            // is still due, and leaves alone whatever the other machine's
            // working folder holds: only that machine can tell whether it is
            // still being made.
            const auto on = round % 2;
            const auto othersFolder = root.getChildFile(copyFolders[1 - on]);
            const auto othersBefore = treeSnapshot(othersFolder);
            EXPECT_EQ(aLoadOfItsOwn([&] { return aHostOn(machines[on], c.disk); }), 0);
            const auto othersAfter = treeSnapshot(othersFolder);
            EXPECT_TRUE(othersAfter == othersBefore)
                << "the other machine's working folder held " << namesIn(othersBefore) << ", and holds "
                << namesIn(othersAfter);
            EXPECT_FALSE(rawPathExists(root.getFullPathName().toStdString() + "/" + copyFolders[on]))
                << "this machine's own working folder is gone";
            EXPECT_TRUE(root.getChildFile(legacyCopyInName).existsAsFile());
            expectNothingLost();
            EXPECT_TRUE(SceneStore(root).findSceneByName("Chorus").has_value());
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST_F(FirstUseCopyTogether, anotherMachinesCopyUnderWayIsLeftAsItIsAndArrivesOnceWhenItGoesOn)
{
    addFiles("Old IRs", 40, 3000);
    const auto othersFolder = root.getChildFile(copyFolderOfTheMachineWith(machines[1]));

    for (const auto& c : disksWhoseLocksDoNotReachAnotherMachine())
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));

        // Machine B stops part-way through its copy, as a host that is slow,
        // or hung, on a machine of its own.
        ChildProcesses machineB;
        // Closed first, whatever ends the test: machine B then goes on.
        Pipe toB, fromB;
        machineB.start(
            [&]
            {
                toB.closeEnd(1);
                fromB.closeEnd(0);
                const ScopedActionAtWrite heldMidCopy(
                    othersFolder,
                    [&]
                    {
                        char word = 0;
                        if (::write(fromB.writeEnd(), &word, 1) != 1 || !awaitWord(toB.readEnd(), word))
                            ::_exit(11);
                    },
                    10);
                return aHostOn(machines[1], c.disk);
            });
        machineB.go();
        toB.closeEnd(0);
        fromB.closeEnd(1);
        char word = 1;
        ASSERT_TRUE(awaitWord(fromB.readEnd(), word) && word == 0) << "machine B came to its copy";
        const auto othersBefore = treeSnapshot(othersFolder);
        ASSERT_TRUE(othersFolder.getChildFile("Old IRs").isDirectory()) << "part of the copy is made";

        // Meanwhile, machine A brings the copy in itself.
        EXPECT_EQ(aLoadOfItsOwn([&] { return aHostOn(machines[0], c.disk); }), 0);
        const auto othersAfter = treeSnapshot(othersFolder);
        EXPECT_TRUE(othersAfter == othersBefore)
            << "machine B's copy under way is left as it is: it held " << namesIn(othersBefore)
            << ", and holds " << namesIn(othersAfter);
        EXPECT_TRUE(root.getChildFile(legacyCopyInName).existsAsFile());
        expectEveryFileArrivedWhole(root);

        // Machine B goes on: what it brings is there already.
        toB.closeEnd(1);
        EXPECT_EQ(machineB.wait(), std::vector<int>{0});
        EXPECT_FALSE(othersFolder.exists()) << "machine B's working folder goes once its copy is in";
        expectMigrated();
        expectEveryFileArrivedWhole(root);
        EXPECT_TRUE(everyNotesLines().isEmpty()) << everyNotesLines().joinIntoString("\n");
        EXPECT_TRUE(SceneStore(root).findSceneByName("Chorus").has_value());
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST_F(FirstUseCopyTogether, aLockHeldOnThisMachineHoldsUpNoStoreOperation)
{
    expectAHeldLockHoldsUpNoStoreOperation({});
}

TEST_F(FirstUseCopyTogether, aLockHeldOnTheDataFoldersDiskAloneHoldsUpNoStoreOperation)
{
    // A hung host of another user on a disk that shows every file as
    // writable by all, or one on another machine: this machine's lock is ours.
    expectAHeldLockHoldsUpNoStoreOperation(machines[1]);
}

} // namespace
} // namespace tarnwhistle::test
