/*
 * Gives each test a fresh home folder with three library entries of different statuses and ages,
 * plus a seven-event history on the ready entry. The processor is created only after both are
 * seeded. The wait helpers run the message loop with a time limit: 10 s for waitUntil and 60 s for
 * waitForCapture. singleSourceDrops and irActionSuccesses write IR files under irs/ and return
 * cases for tests to run later. The actions capture this, so they must run while the fixture
 * lives.
 */
#include "tests/browsers/SeededLibraryFixture.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/TestAudioFiles.h"

namespace tarnwhistle::test
{

void SeededLibraryFixture::SetUp()
{
    // Ages relative to now give ready 3 s, pending 2 s and archived 1 s, so archived is the
    // newest.
    const auto now = juce::Time::currentTimeMillis();
    ready = makeEntry("Cathedral Stone", "Cathedral", LibraryEntryStatus::active, now - 3000, 0.86f, 4.2f, true);
    ready.duplicateMergeCount = 2;
    ready.tags = {"stone"};
    pending = makeEntry("Garage Plate", "Plate", LibraryEntryStatus::review, now - 2000, 0.41f, 1.1f);
    archived = makeEntry("Old Booth", "Room", LibraryEntryStatus::archived, now - 1000, 0.7f, 0.4f);
    seedLibrary({ready, pending, archived});

    juce::Array<LibraryHistoryEvent> events;
    const char* kinds[][2] = {{"captured", "Captured Cathedral Stone"},
                              {"duplicate_merged", "Merged a duplicate capture"},
                              {"renamed", ""},
                              {"archived", "Archived Cathedral Stone"},
                              {"restored", "Restored Cathedral Stone"},
                              {"traded", "Shared with a friend"},
                              {"character_merged", "Fused into Hall(1)+Cathedral Stone"}};
    for (int i = 0; i < 7; ++i)
    {
        LibraryHistoryEvent event;
        event.eventId = juce::Uuid().toDashedString();
        event.dnaId = ready.dnaId;
        event.type = kinds[i][0];
        event.summary = kinds[i][1];
        // The first event's timestamp is zero. The rest run from six minutes ago (i=1) to one
        // minute ago (i=6), in table order.
        event.timestamp = i == 0 ? 0 : now - (7 - i) * 60000;
        if (event.type == "character_merged")
        {
            // The var holds the DynamicObject by reference count, so no delete is needed.
            auto* payload = new juce::DynamicObject();
            payload->setProperty("characterName", "Hall(1)+Cathedral Stone");
            payload->setProperty("blendPercent", 40);
            payload->setProperty("family", "Hall");
            event.payload = juce::var(payload);
        }
        else if (event.type == "renamed")
        {
            // The rename event carries a plain string instead of an object.
            event.payload = "Cathedral Stone";
        }
        events.add(event);
    }
    seedHistory(events);

    processor = std::make_unique<SkelvaneAudioProcessor>();
}

void SeededLibraryFixture::TearDown()
{
    // TearDown runs before the members are destroyed, so the processor is gone while home still
    // exists.
    processor.reset();
}

void SeededLibraryFixture::pump(int milliseconds)
{
    pumpMessages(milliseconds);
}

bool SeededLibraryFixture::waitUntil(const std::function<bool()>& condition)
{
    return runMessageLoopUntil(condition, 10000);
}

void SeededLibraryFixture::waitForCapture()
{
    // Both analysis and batch capture must have stopped; after 60 s the assertion fails and the
    // function returns.
    ASSERT_TRUE(runMessageLoopUntil(
        [this] { return !processor->isAnalysisRunning() && !processor->isBatchCaptureRunning(); }, 60000));
    // A further 20 ms of message loop runs after the capture ends.
    pump(20);
}

juce::File SeededLibraryFixture::writeIr(const juce::File& file, double decaySeconds)
{
    // The seed is shared by every call in the process and is incremented before use, so no two
    // written IRs share noise; the first call uses 12.
    static juce::int64 seed = 11;
    // Two channels of 48000 samples at 48 kHz make one second of decaying noise.
    const auto noise = makeDecayingNoise(2, 48000, 48000.0, decaySeconds, ++seed);
    EXPECT_TRUE(writeTestAudioFile(file, noise, 48000.0));
    return file;
}

std::vector<SeededLibraryFixture::SingleSourceDrop> SeededLibraryFixture::singleSourceDrops()
{
    // create() makes the irs folder as well; the file has a .wav name but holds only text.
    const auto notAudio = home.folder().getChildFile("irs/notes.wav");
    EXPECT_TRUE(notAudio.create().wasOk() && notAudio.replaceWithText("not audio"));
    const auto room = writeIr(home.folder().getChildFile("irs/stone_room.wav"));
    // This path lies next to stone_room.wav but is never written to disk.
    const auto unreadable = room.getParentDirectory().getFullPathName() + "/hall " +
                            juce::String(juce::CharPointer_UTF8("\xef\xbf\xbd")) + ".wav";
    return {
        {"not-an-ir", notAudio.getFullPathName(), "Could not open IR file", true},
        {"captured", room.getFullPathName(), "Captured to My Library: Stone Room", false},
        {"name-not-utf8", unreadable, "IR name is not valid UTF-8", true},
    };
}

std::vector<SeededLibraryFixture::IrActionSuccess> SeededLibraryFixture::irActionSuccesses()
{
    const auto room = writeIr(home.folder().getChildFile("irs/small_room.wav"), 0.5);
    return {
        {"capture",
         [this, room]
         {
             processor->captureIrFileToLibrary(room);
             waitForCapture();
         }},
        {"entry-put-to-use",
         [this] { ASSERT_TRUE(processor->activateLibraryEntry(ready.dnaId, false).wasOk()); }},
        {"remove-ir", [this] { processor->clearImportedIR(); }},
    };
}

void SeededLibraryFixture::failAnIrAction()
{
    // gone.wav is never written, so this capture must fail with irActionFailureText.
    processor->captureIrFileToLibrary(home.folder().getChildFile("irs/gone.wav"));
    waitForCapture();
    ASSERT_EQ(processor->getIrActionFailure(), irActionFailureText);
}

} // namespace tarnwhistle::test
