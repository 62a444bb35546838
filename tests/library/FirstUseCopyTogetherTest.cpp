// Hosts that start together over one older data folder, as a host that scans
// plug-ins in parallel processes does, or two hosts opened at once: whatever
// the data folder's disk does with locks, they line up, and every file
// arrives once.

#include "records/FolderLister.h"
#include "tests/library/ChildProcesses.h"
#include "tests/library/OlderDataFolderFixture.h"
#include "tests/support/ScopedForeignDisk.h"

#include <functional>
#include <thread>
#include <vector>

namespace tarnwhistle::test
{
namespace
{

using FirstUseCopyTogether = FirstUseCopy;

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
            const auto host = [&]
            {
                const auto saved = saveAScene();
                return saved.wasOk() && LibraryStore(root).listEntries(false).size() == 1 ? 0 : 1;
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
                        return first + 2 * second;
                    })};
                EXPECT_EQ(codes, std::vector<int>{0}) << "each thread sees the whole library";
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
                EXPECT_EQ(codes, std::vector<int>({0, 0})) << "each host sees the whole library";
            }

            // A third load finds nothing left to do, and nothing missing.
            {
                const ScopedForeignDisk disk(root.getParentDirectory(), c.disk);
                ASSERT_TRUE(saveAScene().wasOk());
            }
            expectMigrated();
            expectEveryFileArrivedWhole(root);
            EXPECT_FALSE(root.getChildFile(legacyCopyNoteFileName).exists()) << "nothing stayed behind";
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace
} // namespace tarnwhistle::test
