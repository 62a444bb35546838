// Two hosts on one machine share one data folder: each child process here
// plays one of them, and both start at the same moment.

#include "library/LegacyDataMigration.h"
#include "library/RecordIds.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/FrozenClock.h"

#include <set>
#include <string>

#include <sys/mman.h>

namespace tarnwhistle::test
{
namespace
{

class TwoHosts : public LibraryFixture
{
};

TEST_F(TwoHosts, appendingToOneHistoryAtOnceKeepsEveryLine)
{
    const auto entry = capture(hallEntry());
    constexpr int eventsPerHost = 200;

    ChildProcesses hosts;
    for (const auto* host : {"first", "second"})
        hosts.start(
            [&, host]
            {
                for (int i = 0; i < eventsPerHost; ++i)
                {
                    const LibraryHistoryEvent event{createRecordId(),
                                                    entry.dnaId,
                                                    "log",
                                                    1741940813589,
                                                    juce::String(host) + " " + juce::String(i),
                                                    {}};
                    if (store.appendHistoryEvent(event).failed())
                        return 1;
                }
                return 0;
            });
    hosts.go();
    EXPECT_EQ(hosts.wait(), std::vector<int>({0, 0}));

    const auto history = store.readHistory(entry.dnaId);
    ASSERT_EQ(history.size(), 1 + 2 * eventsPerHost);
    std::set<juce::String> summaries, ids;
    for (const auto& event : history)
    {
        summaries.insert(event.summary);
        ids.insert(event.eventId);
    }
    EXPECT_EQ(ids.size(), history.size());
    EXPECT_TRUE(summaries.count("first 0") == 1 &&
                summaries.count("second " + juce::String(eventsPerHost - 1)) == 1);
}

TEST_F(TwoHosts, idsMadeAtTheSameMomentInForkedProcessesNeverMeet)
{
    // Forked children start with the same memory. With every clock frozen at
    // one moment, the first id each makes is made in the same state at the same
    // instant, which a generator seeded from the clock and the process turns
    // into the same id. Each child writes its id into memory shared with us.
    constexpr std::size_t hostCount = 4;
    constexpr std::size_t idBytes = 40;
    auto* shared = static_cast<char*>(
        ::mmap(nullptr, hostCount * idBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);

    const auto moment = FrozenMoment::now();
    ChildProcesses hosts;
    for (std::size_t host = 0; host < hostCount; ++host)
        hosts.start(
            [shared, host, moment]
            {
                freezeClocksAt(moment);
                const auto id = createRecordId();
                id.copyToUTF8(shared + host * idBytes, idBytes);
                return isRecordId(id) ? 0 : 1;
            });
    hosts.go();
    ASSERT_EQ(hosts.wait(), std::vector<int>(hostCount, 0));

    std::set<std::string> ids;
    for (std::size_t host = 0; host < hostCount; ++host)
        ids.insert(shared + host * idBytes);
    ::munmap(shared, hostCount * idBytes);
    EXPECT_EQ(ids.size(), std::size_t(hostCount));
}

TEST_F(TwoHosts, startingOnOneOlderFolderCopiesEveryEntryOnce)
{
    constexpr int olderEntries = 300;
    juce::StringArray ids;
    for (int i = 0; i < olderEntries; ++i)
    {
        ids.add(createRecordId());
        const auto folder = legacy.getChildFile("Library/Entries").getChildFile(ids[i]);
        ASSERT_TRUE(folder.createDirectory().wasOk());
        ASSERT_TRUE(folder.getChildFile("dna.json")
                        .replaceWithText("{\"dna_id\": \"" + ids[i] + "\", \"name\": \"Old " +
                                         juce::String(i) + "\"}"));
    }

    // A race shows in some starts and not in others.
    for (int trial = 0; trial < 3; ++trial)
    {
        SCOPED_TRACE(trial);
        root.deleteRecursively();

        ChildProcesses hosts;
        for (int host = 0; host < 2; ++host)
            hosts.start([this]
                        { return LibraryStore(root).listEntries(true).size() == olderEntries ? 0 : 1; });
        hosts.go();
        EXPECT_EQ(hosts.wait(), std::vector<int>({0, 0})) << "each host sees the whole library";

        EXPECT_EQ(entryFolders().size(), olderEntries);
        for (const auto& id : ids)
            EXPECT_TRUE(entriesFolder().getChildFile(id).getChildFile("dna.json").existsAsFile()) << id;
        for (const auto* own : {legacyCopyFolderName, legacyCopyWholeFolderName})
            EXPECT_FALSE(root.getChildFile(own).exists()) << own << ": no copy of the copy's own is left";
    }
}

} // namespace
} // namespace tarnwhistle::test
