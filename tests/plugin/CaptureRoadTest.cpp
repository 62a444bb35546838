/*
 * Drives the processor's IR capture road end to end: tests write decaying-noise WAV files into a
 * temporary home, start file, file-list or folder captures, and pump the message loop until the
 * processor is idle. Capture calls return at once, and results arrive only through the message
 * loop. The checks then read status text, version counters, capture progress and rows, library
 * entries and saved state. The concurrency cases start overlapping jobs, clear mid-job or destroy
 * the processor, and check that only the newest job's result is applied.
 */
#include "plugin/SkelvaneAudioProcessor.h"
#include "tests/support/BrokenIrFiles.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/OverlongNames.h"
#include "tests/support/ScopedFailingReaddir.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using tarnwhistle::CaptureRowStatus;
using tarnwhistle::test::runMessageLoopUntil;

namespace
{
// Each test gets an "irs" folder under its own temporary home, plus helpers to write synthetic IRs
// and to tell when no capture job is running.
class CaptureRoad : public testing::Test
{
protected:
    void SetUp() override
    {
        irs = home.folder().getChildFile("irs");
        irs.createDirectory();
    }

    // Frames are seconds times 48000, so the default 1.5 s gives 72000 frames. rt60 sets how fast
    // the noise decays, and distinct seeds give distinct noise. Parent folders are created, so
    // nested paths such as "set/deeper/b_hall.wav" work.
    juce::File writeIr(const juce::String& relativePath, double rt60 = 1.2, juce::int64 seed = 1,
                       double seconds = 1.5, int channels = 2)
    {
        const auto file = irs.getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        const auto noise = tarnwhistle::test::makeDecayingNoise(channels, static_cast<int>(48000 * seconds),
                                                                48000.0, rt60, seed);
        // EXPECT rather than ASSERT, so the helper still returns the file when writing fails.
        EXPECT_TRUE(tarnwhistle::test::writeTestAudioFile(file, noise, 48000.0));
        return file;
    }

    // Both flags must be clear: folder tests wait on this rather than on the analysis flag alone.
    static bool idle(SkelvaneAudioProcessor& p) { return !p.isAnalysisRunning() && !p.isBatchCaptureRunning(); }

    // A library of its own for every test, also when several run in one process.
    tarnwhistle::test::TemporaryHome home;
    juce::File irs;
};
} // namespace

TEST_F(CaptureRoad, oneFileIsAnalysedStoredAndMadeActive)
{
    const auto file = writeIr("big_hall.wav");
    SkelvaneAudioProcessor processor;
    // The counters are snapshotted first, so the checks below test exact deltas.
    const auto status = processor.getStatusVersion();
    const auto library = processor.getLibraryVersion();
    const auto progress = processor.getCaptureProgressVersion();

    // The call only starts the job. Status and the progress counter change before it returns, and
    // a single-file capture leaves the folder name and rows empty.
    processor.captureIrFileToLibrary(file);
    EXPECT_EQ(processor.getStatusMessage(), "Analysing big_hall.wav");
    EXPECT_TRUE(processor.isAnalysisRunning());
    EXPECT_FALSE(processor.isBatchCaptureRunning());
    EXPECT_EQ(processor.getCaptureProgressVersion(), progress + 1);
    EXPECT_TRUE(processor.getCaptureProgress().folder.isEmpty());
    EXPECT_TRUE(processor.getCaptureRows().isEmpty());

    // The analysis result is applied from the message loop, so the loop must run before anything
    // is stored.
    ASSERT_TRUE(runMessageLoopUntil([&] { return !processor.isAnalysisRunning(); }));
    EXPECT_EQ(processor.getStatusMessage(), "Captured to My Library: Big Hall");
    // Two status moves, one for "Analysing" and one for the outcome, against one library move for
    // the stored entry.
    EXPECT_EQ(processor.getStatusVersion(), status + 2);
    EXPECT_EQ(processor.getLibraryVersion(), library + 1);

    const auto entries = processor.getLibraryEntries(true);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(processor.getActiveLibraryEntryId(), entries[0].dnaId);
    EXPECT_TRUE(processor.hasImportedIrProfile());
    EXPECT_EQ(processor.getImportedIrProfile().sourceName, "big_hall.wav");
    EXPECT_TRUE(entries[0].tags.contains("captured"));

    // The same file again merges into the entry it duplicates.
    processor.captureIrFileToLibrary(file);
    ASSERT_TRUE(runMessageLoopUntil([&] { return !processor.isAnalysisRunning(); }));
    EXPECT_EQ(processor.getStatusMessage(), "Merged into My Library: Big Hall");
    // The merge leaves the entry count at one.
    EXPECT_EQ(processor.getLibraryEntries(true).size(), 1);
}

namespace
{
/** About two seconds of the plug-in's answer to a click, from a freshly prepared engine. */
juce::AudioBuffer<float> renderClick(SkelvaneAudioProcessor& processor)
{
    // 188 blocks of 512 make 96256 samples, a little over two seconds at 48 kHz.
    constexpr int blockSize = 512;
    // Preparing on every call restarts the engine from silence, so the before and after renders
    // are comparable.
    processor.prepareToPlay(48000.0, blockSize);
    juce::AudioBuffer<float> output(2, 188 * blockSize);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        block.clear();
        // The click is a single full-scale sample at the start of the first block on both
        // channels; every later block is silent input.
        if (start == 0)
        {
            block.setSample(0, 0, 1.0f);
            block.setSample(1, 0, 1.0f);
        }
        // processBlock works in place, so the block now holds the output that is copied into place
        // at start.
        processor.processBlock(block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom(ch, start, block, ch, 0, blockSize);
    }
    return output;
}
} // namespace

TEST_F(CaptureRoad, aCapturedIrChangesTheSound)
{
    SkelvaneAudioProcessor processor;
    auto* morph = processor.parameters.getParameter("morph");
    // setValueNotifyingHost takes a normalised value, hence convertTo0to1. It is set before the
    // first render, so both renders share it.
    morph->setValueNotifyingHost(morph->convertTo0to1(0.8f));
    const auto before = renderClick(processor);

    // A short room (rt60 0.35, seed 21, 0.6 s) keeps the analysis quick.
    processor.captureIrFileToLibrary(writeIr("tight_room.wav", 0.35, 21, 0.6));
    ASSERT_TRUE(runMessageLoopUntil([&] { return !processor.isAnalysisRunning(); }));
    ASSERT_TRUE(processor.hasImportedIrProfile());
    const auto after = renderClick(processor);

    double difference = 0.0, energy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < before.getNumSamples(); ++i)
        {
            const double a = before.getSample(ch, i), b = after.getSample(ch, i);
            difference += (a - b) * (a - b);
            energy += a * a;
        }
    // The squared difference must exceed 1% of the first render's energy, which is a change of
    // more than 10% in RMS terms, because sqrt(0.01) is 0.1.
    EXPECT_GT(difference, 0.01 * energy);
}

TEST_F(CaptureRoad, aRestoredChunkReactivatesTheStoredEntry)
{
    SkelvaneAudioProcessor processor;
    processor.captureIrFileToLibrary(writeIr("big_hall.wav"));
    ASSERT_TRUE(runMessageLoopUntil([&] { return !processor.isAnalysisRunning(); }));
    const auto entryId = processor.getActiveLibraryEntryId();
    ASSERT_TRUE(entryId.isNotEmpty());

    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);

    // A second processor on the same home must find the entry through the library id stored in the
    // chunk.
    SkelvaneAudioProcessor restored;
    restored.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    EXPECT_EQ(restored.getStatusMessage(), "Restored Big Hall");
    EXPECT_EQ(restored.getActiveLibraryEntryId(), entryId);
    ASSERT_TRUE(restored.getActiveLibraryEntry().has_value());
    EXPECT_EQ(restored.getImportedIrProfile().sourceName, "big_hall.wav");

    juce::MemoryBlock again;
    restored.getStateInformation(again);
    // Saving the restored state must give back the same bytes, so a save and restore round trip
    // loses nothing.
    EXPECT_EQ(chunk, again);
}

TEST_F(CaptureRoad, missingSourcesAndFailedAnalysesChangeOnlyTheStatus)
{
    SkelvaneAudioProcessor processor;
    const auto status = processor.getStatusVersion();

    // A missing file is refused at once: the status moves by exactly one and no job starts.
    processor.captureIrFileToLibrary(irs.getChildFile("nothing.wav"));
    EXPECT_EQ(processor.getStatusMessage(), "IR source was not found");
    EXPECT_EQ(processor.getStatusVersion(), status + 1);
    EXPECT_FALSE(processor.isAnalysisRunning());

    processor.captureIrFolderToLibrary(irs.getChildFile("no folder"));
    EXPECT_EQ(processor.getStatusMessage(), "IR folder was not found");
    EXPECT_FALSE(processor.isAnalysisRunning());

    // A .wav name with text inside passes the existence check and fails only in the analysis, so
    // this case needs the loop.
    const auto notAudio = irs.getChildFile("notes.wav");
    notAudio.replaceWithText("this is not audio");
    processor.captureIrFileToLibrary(notAudio);
    ASSERT_TRUE(runMessageLoopUntil([&] { return !processor.isAnalysisRunning(); }));
    // Whatever the failure text is, the status must not be left at "Analysing".
    EXPECT_FALSE(processor.getStatusMessage().startsWith("Analysing"));
    EXPECT_FALSE(processor.hasImportedIrProfile());
    EXPECT_TRUE(processor.getLibraryEntries(true).isEmpty());
}

// The status line moves on with every action; what the last capture came to,
// and why the last IR action failed, stay for the windows to show. A failure
// replaces the outcome, and its end moves the counter every window polls.
TEST_F(CaptureRoad, aCapturesOutcomeAndAnIrActionsFailureOutliveTheStatusLine)
{
    SkelvaneAudioProcessor processor;
    // An ASSERT inside a lambda only returns from the lambda, so a timeout here fails the test but
    // does not stop it.
    const auto wait = [&] { ASSERT_TRUE(runMessageLoopUntil([&] { return idle(processor); })); };
    processor.captureIrFileToLibrary(writeIr("big_hall.wav"));
    wait();
    EXPECT_EQ(processor.getCaptureProgress().outcome, "Captured to My Library: Big Hall");
    EXPECT_EQ(processor.getIrActionFailure(), "");
    const auto bigHall = processor.getActiveLibraryEntryId();
    juce::MemoryBlock chunk;
    // This chunk, with Big Hall active, is restored at the start of every round below.
    processor.getStateInformation(chunk);

    const auto notAudio = irs.getChildFile("notes.wav");
    ASSERT_TRUE(notAudio.replaceWithText("this is not audio"));
    irs.getChildFile("empty").createDirectory();
    // Two failures are found synchronously (missing file or folder), one in the analysis (text in
    // a .wav), and one in the folder scan (no IR files). Each key is the exact failure text
    // expected.
    const std::pair<const char*, std::function<void()>> failures[] = {
        {"IR source was not found", [&] { processor.captureIrFileToLibrary(irs.getChildFile("gone.wav")); }},
        {"IR folder was not found", [&] { processor.captureIrFolderToLibrary(irs.getChildFile("gone")); }},
        {"Could not open IR file", [&] { processor.captureIrFileToLibrary(notAudio); }},
        {"No supported IR files in empty",
         [&] { processor.captureIrFolderToLibrary(irs.getChildFile("empty")); }},
    };
    // Each failure leaves the IR loaded, and stands until what ends it.
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"another action's status",
         [&] { ASSERT_TRUE(processor.setLibraryEntryFavourite(bigHall, true).wasOk()); }},
        {"an IR loaded", [&] { ASSERT_TRUE(processor.activateLibraryEntry(bigHall, false).wasOk()); }},
        {"the IR removed", [&] { processor.clearImportedIR(); }},
        {"an IR recalled",
         [&] { processor.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize())); }},
    };
    // Every failure meets every ending, making 16 rounds.
    for (const auto& [failure, fail] : failures)
        for (const auto& [what, end] : endings)
        {
            SCOPED_TRACE(juce::String(failure) + ", then " + what);
            // Restoring also ends any failure a previous round left standing, so each round starts
            // from Big Hall active with no failure.
            processor.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
            fail();
            wait();
            EXPECT_EQ(processor.getIrActionFailure(), failure);
            EXPECT_EQ(processor.getCaptureProgress().outcome, "") << "no older success beside the failure";
            EXPECT_EQ(processor.getActiveLibraryEntryId(), bigHall);

            const auto polled = processor.getCaptureProgressVersion();
            end();
            // Only the favourite toggle leaves the failure in place; the other three endings clear
            // it.
            const auto ended = juce::String(what) != "another action's status";
            EXPECT_EQ(processor.getIrActionFailure(), ended ? "" : failure);
            // The progress version must move exactly when the failure ends, so windows that poll
            // it redraw only then.
            EXPECT_EQ(processor.getCaptureProgressVersion() != polled, ended)
                << "the windows that poll it learn of the end, and only of it";
            EXPECT_EQ(processor.getCaptureProgress().outcome, "") << "nor after its end";
        }

    // The next capture starts with neither.
    processor.captureIrFolderToLibrary(irs);
    EXPECT_EQ(processor.getIrActionFailure(), "");
    EXPECT_EQ(processor.getCaptureProgress().outcome, "");
    wait();
    // A folder capture sets no outcome even when it finishes; its result lives in the progress
    // counts.
    EXPECT_EQ(processor.getCaptureProgress().outcome, "") << "a folder's counts say what became of it";
}

TEST_F(CaptureRoad, aFolderIsWalkedRecursivelyAndReportedRowByRow)
{
    // Three IRs sit at two depths. readme.txt is not counted, while broken.wav is counted for its
    // extension and is rejected, so the total is 4.
    writeIr("set/a_room.wav", 0.6, 1);
    writeIr("set/deeper/b_hall.wav", 2.5, 2);
    writeIr("set/deeper/c_plate.wav", 1.5, 3);
    irs.getChildFile("set/readme.txt").replaceWithText("not an IR");
    const auto notAudio = irs.getChildFile("set/broken.wav");
    notAudio.replaceWithText("not audio either");

    SkelvaneAudioProcessor processor;
    const auto library = processor.getLibraryVersion();
    processor.captureIrFolderToLibrary(irs.getChildFile("set"));
    // The job publishes its first count from its own thread, so on a busy
    // machine it may already have replaced the preparing text.
    const auto startStatus = processor.getStatusMessage();
    // Either text is accepted, because the worker may already have published its first count.
    EXPECT_TRUE(startStatus == "Preparing capture for set" || startStatus.startsWith("Capturing set ")) << startStatus;
    EXPECT_TRUE(processor.isBatchCaptureRunning());

    ASSERT_TRUE(runMessageLoopUntil([&] { return idle(processor); }));

    const auto progress = processor.getCaptureProgress();
    EXPECT_EQ(progress.folder, "set");
    EXPECT_EQ(progress.total, 4);
    EXPECT_EQ(progress.processed, 4);
    EXPECT_EQ(progress.rejected, 1);
    // The three good files may split among added, review and merged in any way; only their sum is
    // fixed.
    EXPECT_EQ(progress.added + progress.review + progress.merged, 3);

    const auto rows = processor.getCaptureRows();
    ASSERT_EQ(rows.size(), 4);
    for (const auto& row : rows)
    {
        if (row.fileName == "broken.wav")
        {
            EXPECT_EQ(row.status, CaptureRowStatus::rejected);
            EXPECT_TRUE(row.entryId.isEmpty());
            EXPECT_TRUE(row.message.isNotEmpty());
        }
        else
        {
            EXPECT_NE(row.status, CaptureRowStatus::rejected) << row.fileName;
            EXPECT_TRUE(row.entryId.isNotEmpty()) << row.fileName;
            EXPECT_TRUE(row.family.isNotEmpty()) << row.fileName;
        }
    }

    // The final status spells out every count in a fixed order: added, review, rejected, merged.
    const auto expectedStatus = "Folder capture complete: set | " + juce::String(progress.added) + " added, "
                                + juce::String(progress.review) + " review, 1 rejected, "
                                + juce::String(progress.merged) + " merged";
    EXPECT_EQ(processor.getStatusMessage(), expectedStatus);
    EXPECT_EQ(processor.getLibraryEntries(true).size(), 3);
    // An active entry and a single library bump are only required when at least one file was
    // added.
    if (progress.added > 0)
    {
        EXPECT_TRUE(processor.getActiveLibraryEntryId().isNotEmpty());
        EXPECT_EQ(processor.getLibraryVersion(), library + 1);
    }
}

TEST_F(CaptureRoad, aFolderHoldingAnAmbisonicPcmWavIsCaptured)
{
    // Some writers name the ambisonic B-format PCM sub-format in plain stereo
    // IRs; the framework reads it as integer PCM.
    const auto noise = tarnwhistle::test::makeDecayingNoise(2, 72000, 48000.0, 1.2, 5);
    // 72000 frames at 48 kHz make 1.5 s, written at 24 bits with the ambisonic PCM sub-format in
    // an extensible header.
    ASSERT_TRUE(tarnwhistle::test::writeExtensibleWavFile(irs.getChildFile("amp/cab room.wav"), noise,
                                                          48000.0, 24,
                                                          tarnwhistle::test::wavAmbisonicPcmSubFormat, 0x3));

    SkelvaneAudioProcessor processor;
    processor.captureIrFolderToLibrary(irs.getChildFile("amp"));
    ASSERT_TRUE(runMessageLoopUntil([&] { return idle(processor); }));

    EXPECT_EQ(processor.getCaptureProgress().total, 1);
    EXPECT_EQ(processor.getCaptureProgress().rejected, 0);
    const auto rows = processor.getCaptureRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_NE(rows[0].status, CaptureRowStatus::rejected) << rows[0].message;
    const auto entries = processor.getLibraryEntries(true);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].sourceName, "cab room.wav");
    EXPECT_TRUE(entries[0].profile.valid);
    EXPECT_EQ(entries[0].profile.sourceChannelCount, 2);
    EXPECT_DOUBLE_EQ(entries[0].profile.sourceSampleRate, 48000.0);
}

TEST_F(CaptureRoad, aSourceWhosePathWasNotUtf8IsRefusedBeforeAnythingOpensIt)
{
    // The framework reads every byte sequence of a chooser's answer that is not
    // UTF-8 as U+FFFD: such a path names some other file, here one that exists.
    const juce::String replaced(juce::CharPointer_UTF8("\xef\xbf\xbd"));
    // Files whose names hold the replacement character really exist, so any refusal must come from
    // the name, not from a missing file.
    const auto file = writeIr("hall " + replaced + ".wav");
    const auto folder = writeIr("pack " + replaced + "/room.wav").getParentDirectory();
    const auto plain = writeIr("plain.wav", 0.8, 2);

    SkelvaneAudioProcessor processor;
    // A bad name is refused for a single file, a folder, a list where it follows a good file, and
    // a list inside a folder so named. In the third case, one bad name refuses the whole list.
    const std::pair<const char*, std::function<void()>> starts[] = {
        {"one source", [&] { processor.captureIrFileToLibrary(file); }},
        {"a folder", [&] { processor.captureIrFolderToLibrary(folder); }},
        {"files of a folder",
         [&] {
             processor.captureIrFilesToLibrary(irs, {plain, file});
         }},
        {"files of a folder so named",
         [&] { processor.captureIrFilesToLibrary(folder, {folder.getChildFile("room.wav")}); }},
    };
    for (const auto& [what, start] : starts)
    {
        const auto status = processor.getStatusVersion();
        start();
        EXPECT_EQ(processor.getStatusMessage(), "IR name is not valid UTF-8") << what;
        EXPECT_EQ(processor.getStatusVersion(), status + 1) << what;
        // The refusal is synchronous: no job is left running after the call.
        EXPECT_TRUE(idle(processor)) << what;
    }
    // The loop still runs, so any late result would land before the library is checked for
    // emptiness.
    ASSERT_TRUE(runMessageLoopUntil([&] { return idle(processor); }));
    EXPECT_TRUE(processor.getLibraryEntries(true).isEmpty());
}

TEST_F(CaptureRoad, aFolderWithoutIrFilesEndsAtOnce)
{
    // Only a text file sits two levels down, so the scan finds nothing but still records the
    // folder name with a total of zero.
    irs.getChildFile("empty/sub").createDirectory();
    irs.getChildFile("empty/sub/notes.txt").replaceWithText("nothing here");

    SkelvaneAudioProcessor processor;
    processor.captureIrFolderToLibrary(irs.getChildFile("empty"));
    ASSERT_TRUE(runMessageLoopUntil([&] { return idle(processor); }));
    EXPECT_EQ(processor.getStatusMessage(), "No supported IR files in empty");
    EXPECT_EQ(processor.getCaptureProgress().folder, "empty");
    EXPECT_EQ(processor.getCaptureProgress().total, 0);
}

TEST_F(CaptureRoad, aFolderThatCannotBeReadWholeIsNotCapturedInPart)
{
    for (int i = 0; i < 4; ++i)
        writeIr("pack/deeper/ir " + juce::String(i) + ".wav", 0.6 + 0.3 * i, i + 1);

    SkelvaneAudioProcessor processor;
    {
        // Reading pack/deeper fails while this object lives. The wait happens inside this scope,
        // so the job's walk runs entirely under the failure.
        const tarnwhistle::test::ScopedFailingReaddir failing(irs.getChildFile("pack/deeper"), 3);
        processor.captureIrFolderToLibrary(irs.getChildFile("pack"));
        ASSERT_TRUE(runMessageLoopUntil([&] { return idle(processor); }));
    }
    EXPECT_EQ(processor.getStatusMessage(), "Could not read IR folder pack");
    // No rows and no entries: a walk that cannot list every folder captures nothing at all.
    EXPECT_TRUE(processor.getCaptureRows().isEmpty());
    EXPECT_TRUE(processor.getLibraryEntries(true).isEmpty());
}

TEST_F(CaptureRoad, aFolderWalkSurvivesLinkCycles)
{
    writeIr("loop/one.wav");
    const auto inner = irs.getChildFile("loop/inner");
    inner.createDirectory();
    // inner/back links back to loop, so a walk that followed links blindly would never end.
    // one.wav must still be counted exactly once.
    ASSERT_TRUE(irs.getChildFile("loop").createSymbolicLink(inner.getChildFile("back"), true));

    SkelvaneAudioProcessor processor;
    processor.captureIrFolderToLibrary(irs.getChildFile("loop"));
    ASSERT_TRUE(runMessageLoopUntil([&] { return idle(processor); }));
    EXPECT_EQ(processor.getCaptureProgress().total, 1);
    EXPECT_EQ(processor.getCaptureRows().size(), 1);
}

TEST_F(CaptureRoad, aFolderWalkLeavesOutNamesThatAreNotUtf8)
{
    writeIr("pack/a_room.wav", 0.6, 1);
    writeIr("pack/deeper/b_hall.wav", 2.5, 2);
    // Each folder gets three files that writeOverlongNamedFiles reports, plus one folder of that
    // kind in pack. Only the two real IRs may be counted.
    for (const auto* folder : {"pack", "pack/deeper"})
        ASSERT_EQ(tarnwhistle::test::writeOverlongNamedFiles(irs.getChildFile(folder)).size(), 3u);
    tarnwhistle::test::makeOverlongNamedFolder(irs.getChildFile("pack"));

    SkelvaneAudioProcessor processor;
    processor.captureIrFolderToLibrary(irs.getChildFile("pack"));
    ASSERT_TRUE(runMessageLoopUntil([&] { return idle(processor); }));

    EXPECT_EQ(processor.getCaptureProgress().total, 2);
    juce::StringArray captured;
    for (const auto& row : processor.getCaptureRows())
        captured.add(row.fileName);
    // Rows are sorted first, because the order of rows is not part of the check.
    captured.sort(false);
    EXPECT_EQ(captured, juce::StringArray({"a_room.wav", "b_hall.wav"}));
}

TEST_F(CaptureRoad, aPartnerThatHoldsNoIrLeavesTheNamedFileToBeCapturedAlone)
{
    // One kind's failure must not hide the others'.
    const auto check = [this](const tarnwhistle::test::BrokenIrFile& broken)
    {
        const auto folderName = juce::String(broken.what).replaceCharacter(' ', '_');
        const auto left = writeIr(folderName + "/Hall L.wav", 1.2, 1, 1.5, 1);
        ASSERT_TRUE(broken.make(irs.getChildFile(folderName + "/Hall R.wav")));

        SkelvaneAudioProcessor processor;
        processor.captureIrFileToLibrary(left);
        ASSERT_TRUE(runMessageLoopUntil([&] { return idle(processor); }));
        EXPECT_EQ(processor.getStatusMessage(), "Captured to My Library: Hall L");
        EXPECT_EQ(processor.getImportedIrProfile().sourceName, "Hall L.wav");
        // A channel count of one shows the left file was captured alone, without its broken
        // partner.
        EXPECT_EQ(processor.getImportedIrProfile().sourceChannelCount, 1);

        // The folder capture counts only what can be an IR; a regular file that
        // is none is a row of its own, and costs its partner nothing.
        processor.captureIrFolderToLibrary(irs.getChildFile(folderName));
        ASSERT_TRUE(runMessageLoopUntil([&] { return idle(processor); }));
        const auto rows = processor.getCaptureRows();
        // A broken partner that is a regular file becomes a rejected row of its own; any other
        // kind yields no row.
        ASSERT_EQ(rows.size(), broken.isRegularFile ? 2 : 1);
        for (const auto& row : rows)
        {
            if (row.fileName == "Hall L.wav")
            {
                // Hall L was already captured by the single-file run, so the folder pass merges
                // it.
                EXPECT_EQ(row.status, CaptureRowStatus::merged);
            }
            else
            {
                EXPECT_EQ(row.fileName, "Hall R.wav");
                EXPECT_EQ(row.status, CaptureRowStatus::rejected);
                EXPECT_EQ(row.message, "Could not open IR file");
            }
        }
        const auto entries = processor.getLibraryEntries(true);
        ASSERT_EQ(entries.size(), 1);
        // Deleting the entry lets the next broken kind start from an empty library.
        ASSERT_TRUE(processor.deleteLibraryEntry(entries[0].dnaId).wasOk());
    };

    for (const auto& broken : tarnwhistle::test::brokenIrFiles)
    {
        SCOPED_TRACE(broken.what);
        check(broken);
    }
}

TEST_F(CaptureRoad, ConcurrencyOnlyTheNewestOfTwoAnalysesIsApplied)
{
    // The first file is long (6 s, rt60 3.0), so its analysis is still running when the second
    // capture starts.
    const auto first = writeIr("first.wav", 3.0, 11, 6.0);
    const auto second = writeIr("second.wav", 0.8, 12);

    SkelvaneAudioProcessor processor;
    processor.captureIrFileToLibrary(first);
    processor.captureIrFileToLibrary(second);
    ASSERT_TRUE(runMessageLoopUntil([&] { return !processor.isAnalysisRunning(); }));
    // Let the first job's late hand-over arrive too, if it had not yet.
    runMessageLoopUntil([] { return false; }, 300);

    // Only the newer job may reach the status, the library and the active profile.
    EXPECT_EQ(processor.getStatusMessage(), "Captured to My Library: Second");
    const auto entries = processor.getLibraryEntries(true);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, "Second");
    EXPECT_EQ(processor.getImportedIrProfile().sourceName, "second.wav");
}

TEST_F(CaptureRoad, ConcurrencyClearingDuringAnAnalysisDropsItsResult)
{
    // A 12 s file keeps the analysis running when clear is called.
    const auto file = writeIr("slow.wav", 4.0, 5, 12.0);
    SkelvaneAudioProcessor processor;
    processor.captureIrFileToLibrary(file);
    // Clearing ends the running state synchronously and sets the no-IR status.
    processor.clearImportedIR();
    EXPECT_FALSE(processor.isAnalysisRunning());
    EXPECT_EQ(processor.getStatusMessage(), "No source IR loaded");

    // A predicate that never holds makes the loop run for the whole span, giving a stale result
    // every chance to arrive.
    runMessageLoopUntil([] { return false; }, 1500);
    EXPECT_FALSE(processor.hasImportedIrProfile());
    EXPECT_TRUE(processor.getLibraryEntries(true).isEmpty());
    EXPECT_EQ(processor.getStatusMessage(), "No source IR loaded");
}

TEST_F(CaptureRoad, ConcurrencyASecondFolderCaptureSupersedesTheFirst)
{
    // Twelve 4 s files make the first folder job long enough to be overtaken.
    for (int i = 0; i < 12; ++i)
        writeIr("many/take_" + juce::String(i) + ".wav", 2.0, 100 + i, 4.0);
    writeIr("few/one.wav", 0.7, 201);
    writeIr("few/two.wav", 1.1, 202);

    SkelvaneAudioProcessor processor;
    processor.captureIrFolderToLibrary(irs.getChildFile("many"));
    // Waiting for one processed file ensures the first job has stored something before it is
    // superseded.
    ASSERT_TRUE(runMessageLoopUntil([&] { return processor.getCaptureProgress().processed >= 1; }));
    processor.captureIrFolderToLibrary(irs.getChildFile("few"));
    ASSERT_TRUE(runMessageLoopUntil([&] { return idle(processor); }));
    runMessageLoopUntil([] { return false; }, 300);

    const auto progress = processor.getCaptureProgress();
    EXPECT_EQ(progress.folder, "few");
    EXPECT_EQ(progress.total, 2);
    const auto rows = processor.getCaptureRows();
    ASSERT_EQ(rows.size(), 2);
    for (const auto& row : rows)
        EXPECT_FALSE(row.fileName.startsWith("take_"));
    EXPECT_TRUE(processor.getStatusMessage().startsWith("Folder capture complete: few"));

    // What the first capture stored before it stopped stays; it stopped early.
    const auto stored = processor.getLibraryEntries(true).size();
    // At least three entries (one from "many" plus the two from "few") and fewer than the fourteen
    // written, so the first job stopped early.
    EXPECT_GE(stored, 3);
    EXPECT_LT(stored, 14);
}

TEST_F(CaptureRoad, ConcurrencyASupersededEmptyFolderJobPublishesNothing)
{
    const auto slow = writeIr("slow.wav", 4.0, 7, 12.0);
    const auto quick = writeIr("quick.wav", 0.6, 8);
    irs.getChildFile("hollow").createDirectory();

    SkelvaneAudioProcessor processor;
    processor.captureIrFileToLibrary(slow);                         // keeps the worker busy
    processor.captureIrFolderToLibrary(irs.getChildFile("hollow")); // waits in the queue...
    processor.captureIrFileToLibrary(quick);                        // ...and is superseded there

    // The wait is on the Quick status itself, since the superseded folder job never signals
    // anything.
    ASSERT_TRUE(runMessageLoopUntil(
        [&] { return processor.getStatusMessage() == "Captured to My Library: Quick"; }));
    runMessageLoopUntil([] { return false; }, 300);

    EXPECT_EQ(processor.getStatusMessage(), "Captured to My Library: Quick");
    // An empty folder name shows the queued hollow job never published any progress.
    EXPECT_TRUE(processor.getCaptureProgress().folder.isEmpty());
    EXPECT_FALSE(processor.isAnalysisRunning());
}

TEST_F(CaptureRoad, ConcurrencyDestroyingTheProcessorMidJobAppliesNothing)
{
    for (int i = 0; i < 6; ++i)
        writeIr("batch/take_" + juce::String(i) + ".wav", 2.0, 300 + i, 4.0);
    const auto single = writeIr("single.wav", 3.0, 400, 8.0);

    {
        SkelvaneAudioProcessor processor;
        processor.captureIrFolderToLibrary(irs.getChildFile("batch"));
        processor.captureIrFileToLibrary(single);
        // The short sleep lets the jobs start before the processor is destroyed.
        juce::Thread::sleep(20);
    }
    {
        SkelvaneAudioProcessor processor;
        // This processor is destroyed right after its job starts.
        processor.captureIrFileToLibrary(single);
    }

    // Nothing may arrive for a processor that is gone.
    runMessageLoopUntil([] { return false; }, 300);
    SkelvaneAudioProcessor fresh;
    // The fresh processor has no imported profile, so nothing from the destroyed processors was
    // applied to it. Only the number of stored entries is bounded.
    EXPECT_FALSE(fresh.hasImportedIrProfile());
    EXPECT_LE(fresh.getLibraryEntries(true).size(), 6);
}
