// What a user's machine does when the disk fills part-way through a write:
// each store write runs in a child process under a file-size limit, and must
// report the failure and leave the file it would have replaced whole.

#include "library/CharacterStore.h"
#include "library/ExportFiles.h"
#include "library/HistoryEventJson.h"
#include "library/JsonFile.h"
#include "library/RecordIds.h"
#include "library/SceneStore.h"
#include "library/StorePaths.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ChildProcesses.h"

#include <functional>

namespace tarnwhistle::test
{
namespace
{

// Checks that a store write cut short by a file-size limit, run in a child process through
// ChildProcesses, fails with its usual error text, leaves the file it would have replaced byte for
// byte as it was, and leaves no temporary file beside it. The fixture adds scene and character
// stores over the same root as the library store. namesBeside snapshots a folder before and after
// each write. failsWith turns the child's Result into the small int it returns. The cases cover
// whole-file rewrites, history appends, another writer that gets in first at the limit, a limit
// lowered just before the write, and a capture's source copy.
class FullDisk : public LibraryFixture
{
protected:
    // Built over the fixture's root, so these stores see the same data folder as the library store
    // used below.
    SceneStore scenes{root};
    CharacterStore characters{root};

    /** Every name in the file's folder, hidden ones included. */
    static juce::StringArray namesBeside(const juce::File& file)
    {
        juce::StringArray names;
        for (const auto& child :
             file.getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false))
            names.add(child.getFileName());
        // Sorted case-sensitively, so two snapshots of the same folder compare equal whatever
        // order the listing gave.
        names.sort(false);
        return names;
    }

    /** 0 when the result is the failure expected, 1 for a success, 2 for another text. */
    static int failsWith(const juce::Result& result, const juce::String& failure)
    {
        // A write that went through is told apart from one that failed with the wrong text: 1
        // against 2.
        if (result.wasOk())
            return 1;
        return result.getErrorMessage() == failure ? 0 : 2;
    }
};

TEST_F(FullDisk, aWriteCutShortFailsAndLeavesTheOldFileWhole)
{
    const auto entry = capture(hallEntry());
    const auto exportFile = home.folder().getChildFile("Desktop/hall.tarndna");

    SceneRecord scene;
    scene.name = "Verse";
    // 3000 zero bytes make the scene file large enough that half its size falls well inside the
    // rewrite.
    scene.stateBlob.setSize(3000, true);
    ASSERT_TRUE(scenes.saveScene(scene).wasOk());
    const auto savedScene = *scenes.findSceneByName("Verse");

    CharacterRow row;
    row.name = "Warm Hall";
    row.family = "Hall";
    row.characterId = createRecordId();
    // One history node of "node " repeated 300 times, 1500 characters, gives the Character file
    // the bulk the limit needs to cut.
    row.historyNodes =
        juce::var(juce::Array<juce::var>{juce::var(juce::String::repeatedString("node ", 300))});
    ASSERT_TRUE(characters.saveCharacter(row).wasOk());
    ASSERT_TRUE(writeDnaExport(entry, exportFile).wasOk());

    struct Case
    {
        const char* what;
        juce::File file;
        std::function<juce::Result()> write;
        const char* failure;
    };
    // Each case names the file its write replaces and the exact failure text the write must give.
    const Case cases[] = {
        {"entry rename", entriesFolder().getChildFile(entry.dnaId).getChildFile("dna.json"),
         [&] { return store.renameEntry(entry.dnaId, "A much longer name than the hall had"); },
         "Could not write Library entry manifest"},
        {"scene rename", juce::File(savedScene.file),
         [&] { return scenes.renameScene(savedScene.sceneId, "Chorus"); }, "Could not write Scene file"},
        {"scene save", juce::File(savedScene.file),
         [&]
         {
             // The blob doubles to 6000 bytes, so the new file is larger than the old one and
             // cannot fit under half its size.
             auto again = *scenes.loadScene(savedScene.sceneId);
             again.stateBlob.setSize(6000, true);
             return scenes.saveScene(again);
         },
         "Could not write Scene file"},
        {"Character rename", root.getChildFile("Characters").getChildFile(row.characterId + ".tarnchar"),
         [&] { return characters.renameCharacter(row.characterId, "Warmer Hall"); },
         "Could not write Character file"},
        {"DNA export", exportFile, [&] { return writeDnaExport(entry, exportFile); },
         "Could not write DNA export"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::MemoryBlock before;
        // All five files already exist from the setup above, so this load gives the bytes to
        // compare against after the cut write.
        ASSERT_TRUE(c.file.loadFileAsData(before));
        const auto namesBefore = namesBeside(c.file);

        // Half the old file's size: for a 4000-byte file the limit is 2000, so the new version
        // stops part-way.
        const auto limit = static_cast<rlim_t>(before.getSize() / 2);
        EXPECT_EQ(
            ChildProcesses::runWithFileSizeLimit(limit, [&] { return failsWith(c.write(), c.failure); }), 0);

        juce::MemoryBlock after;
        ASSERT_TRUE(c.file.loadFileAsData(after));
        // Equal bytes show the part-way write never reached the file that was there.
        EXPECT_EQ(after, before);
        EXPECT_EQ(namesBeside(c.file), namesBefore) << "no temporary file is left behind";
    }

    // After every case the parent's stores still read the originals: no cut write changed an
    // entry, scene or Character.
    EXPECT_EQ(store.loadEntry(entry.dnaId)->name, entry.name);
    EXPECT_EQ(store.listEntries(true).size(), 1);
    EXPECT_EQ(scenes.listScenes().size(), 1);
    EXPECT_EQ(scenes.loadScene(savedScene.sceneId)->stateBlob.getSize(), 3000u);
    EXPECT_EQ(characters.loadCharacter(row.characterId)->name, "Warm Hall");
}

TEST_F(FullDisk, aHistoryAppendCutShortFailsAndCostsNoOtherLine)
{
    const auto entry = capture(hallEntry());
    const auto log = entriesFolder().getChildFile(entry.dnaId).getChildFile("history.jsonl");
    const auto logBytes = log.getSize();

    LibraryHistoryEvent event{createRecordId(), entry.dnaId, "log", 1741940813589, "Cut short", {}};
    // Twenty bytes past the log's end is less than any history line with two record ids in it, so
    // the append cannot go in whole.
    const auto limit = static_cast<rlim_t>(logBytes + 20);
    EXPECT_EQ(ChildProcesses::runWithFileSizeLimit(
                  limit, [&]
                  { return failsWith(store.appendHistoryEvent(event), "Could not append Library history"); }),
              0);
    // An append goes in whole or not at all: no part of the line stays to spoil the next one.
    EXPECT_EQ(log.getSize(), logBytes) << "nothing of a line that cannot go in whole is written";

    event.eventId = createRecordId();
    event.summary = "Written whole";
    // Without a limit the next append works, and the log then reads the capture's event plus this
    // one.
    ASSERT_TRUE(store.appendHistoryEvent(event).wasOk());

    const auto history = store.readHistory(entry.dnaId);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].type, "captured");
    EXPECT_EQ(history[1].summary, "Written whole");
}

TEST_F(FullDisk, anAppendOvertakenByAnotherWriterAtTheLimitFailsAndTheHostLives)
{
    struct Case
    {
        const char* what;
        rlim_t roomLeft; // between the end of the other host's line and the limit
    };
    const Case cases[] = {{"the other line ends at the limit", 0}, {"the other line ends short of it", 9}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto dnaId = createRecordId();
        const auto log = historyFileFor(root, dnaId);
        ASSERT_TRUE(store.appendHistoryEvent({createRecordId(), dnaId, "log", 5, "Earlier", {}}).wasOk());

        // This host has checked that its line fits and is about to write it when
        // the other host's line goes in first.
        const LibraryHistoryEvent other{createRecordId(), dnaId, "log", 8, "The other host's line", {}};
        // Sets the limit so that the other line, as counted here, ends roomLeft bytes short of it.
        // For example, a 100-byte log, a 150-byte count and 9 bytes of room give a limit of 259.
        const auto otherLineBytes = toOneLineJson(historyEventToJson(other)).getNumBytesAsUTF8() + 2;
        const auto limit = static_cast<rlim_t>(log.getSize()) + otherLineBytes + c.roomLeft;
        // The child stops at its write to this log. While it waits, the parent appends the other
        // line, so the child's line then meets a file that has already grown.
        const auto run = ChildProcesses::runWithFileSizeLimitHeldAtWrite(
            limit, [&](const juce::String& path) { return path == log.getFullPathName(); },
            [&](pid_t) { EXPECT_TRUE(store.appendHistoryEvent(other).wasOk()); },
            [&]
            {
                const LibraryHistoryEvent mine{createRecordId(), dnaId, "log", 6, "This host's line", {}};
                return failsWith(store.appendHistoryEvent(mine), "Could not append Library history");
            });
        ASSERT_TRUE(run.reached);
        EXPECT_EQ(run.code, 0) << "the append fails with its usual text, and the process lives";
        EXPECT_EQ(static_cast<rlim_t>(log.getSize()), limit);

        ASSERT_TRUE(store.appendHistoryEvent({createRecordId(), dnaId, "log", 7, "Later", {}}).wasOk());
        juce::StringArray summaries;
        for (const auto& event : store.readHistory(dnaId))
            summaries.add(event.summary);
        // The child's line is absent, and the lines around it keep their order.
        EXPECT_EQ(summaries.joinIntoString(" | "), "Earlier | The other host's line | Later");
    }
}

TEST_F(FullDisk, aWholeFileWriteWhoseLimitDropsBeforeItsWriteFailsAndTheHostLives)
{
    SceneRecord scene;
    scene.name = "Verse";
    scene.stateBlob.setSize(3000, true);
    ASSERT_TRUE(scenes.saveScene(scene).wasOk());
    const auto saved = *scenes.findSceneByName("Verse");
    const auto file = juce::File(saved.file);
    juce::MemoryBlock before;
    ASSERT_TRUE(file.loadFileAsData(before));
    const auto namesBefore = namesBeside(file);

    // The limit leaves room for the new file when it is checked; by the time the
    // first bytes go, another thread of the host has lowered it to nothing.
    const auto run = ChildProcesses::runWithFileSizeLimitHeldAtWrite(
        1 << 20,
        [&](const juce::String& path) {
            // The child is held at its first write to a .tmp file in the scene's folder.
            return juce::File(path).getParentDirectory() == file.getParentDirectory() &&
                   path.endsWith(".tmp");
        },
        [](pid_t child)
        {
            // Soft limit 0 with the hard limit left at 1 MiB: set from the parent on the held
            // child's pid, so any byte written now passes it.
            const rlimit none{0, 1 << 20};
            EXPECT_EQ(::prlimit(child, RLIMIT_FSIZE, &none, nullptr), 0);
        },
        [&] { return failsWith(scenes.renameScene(saved.sceneId, "Chorus"), "Could not write Scene file"); });
    ASSERT_TRUE(run.reached);
    EXPECT_EQ(run.code, 0) << "the write fails with its usual text, and the process lives";

    juce::MemoryBlock after;
    ASSERT_TRUE(file.loadFileAsData(after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(namesBeside(file), namesBefore) << "no temporary file is left behind";
}

TEST_F(FullDisk, aCaptureWhoseSourceCopyWouldPassTheLimitKeepsTheEntryWithoutTheCopy)
{
    const auto source = home.folder().getChildFile("irs/long_hall.wav");
    ASSERT_TRUE(source.getParentDirectory().createDirectory());
    // A 64 KiB source against the 32 KiB limit below, so the source copy cannot fit.
    juce::MemoryBlock bytes(64 * 1024, true);
    ASSERT_TRUE(source.replaceWithData(bytes.getData(), bytes.getSize()));

    auto entry = hallEntry("long_hall.wav");
    entry.dnaId = createRecordId();
    // The capture itself still reports success: the entry is kept without the copy.
    EXPECT_EQ(
        ChildProcesses::runWithFileSizeLimit(
            32 * 1024, [&] { return store.captureEntry(entry, source, nullptr, nullptr).wasOk() ? 0 : 1; }),
        0);

    const auto folder = entriesFolder().getChildFile(entry.dnaId);
    EXPECT_TRUE(store.loadEntry(entry.dnaId).has_value());
    EXPECT_FALSE(folder.getChildFile("source.wav").exists()) << "a copy is whole or absent";
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*.tmp"), 0)
        << "no temporary file is left behind";
}

} // namespace
} // namespace tarnwhistle::test
