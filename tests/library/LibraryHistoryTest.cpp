/*
 * Tests the per-entry history log. LibraryStore::appendHistoryEvent writes each event as one JSON
 * object on a CRLF-terminated line of history.jsonl in the entry's folder, and readHistory parses
 * the file back oldest first. The cases cover the exact line format and timestamp text, skipping
 * lines that do not parse, and recovering from a line torn by a crash, even one cut inside a UTF-8
 * character. They also cover payload round trips, and what the store creates or reports for a
 * missing log, an id with no entry and a blocked folder.
 */
#include "library/RecordIds.h"
#include "tests/library/LibraryFixture.h"

namespace tarnwhistle::test
{
namespace
{

class LibraryHistory : public LibraryFixture
{
protected:
    // One id per test: every event and the log path use it, so each test works on a single entry
    // folder.
    juce::String dnaId = createRecordId();

    LibraryHistoryEvent event(const juce::String& type, const juce::String& summary,
                              juce::var payload = {}) const
    {
        // Each event gets a fresh event id but the same fixed millisecond timestamp, which the
        // first test checks in its rendered text.
        return {createRecordId(), dnaId, type, 1741940813589, summary, std::move(payload)};
    }

    juce::File log() const { return entriesFolder().getChildFile(dnaId).getChildFile("history.jsonl"); }
};

TEST_F(LibraryHistory, eventsAreAppendedAsCrLfLinesAndReadOldestFirst)
{
    // The rendered timestamp carries the local UTC offset, so the zone is fixed to keep the
    // expected text stable.
    useZoneOneHourEastOfUtc();
    const auto first = event("captured", "Captured from hall.wav");
    ASSERT_TRUE(store.appendHistoryEvent(first).wasOk());
    ASSERT_TRUE(store.appendHistoryEvent(event("renamed", "Renamed to Hall")).wasOk());

    const auto text = log().loadFileAsString();
    // Checks the exact key order and spacing of the first line, and that a second object follows
    // straight after its CRLF.
    EXPECT_TRUE(
        text.startsWith("{\"event_id\": \"" + first.eventId + "\", \"dna_id\": \"" + dnaId +
                        "\", \"type\": \"captured\", \"timestamp\": \"2025-03-14T09:26:53.589+01:00\", "
                        "\"summary\": \"Captured from hall.wav\", \"payload\": null}\r\n{"))
        << text;
    EXPECT_TRUE(text.endsWith("}\r\n"));
    // trimEnd drops the final CRLF, so only the two event lines are counted and not an empty third
    // one.
    EXPECT_EQ(juce::StringArray::fromLines(text.trimEnd()).size(), 2);

    const auto history = store.readHistory(dnaId);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].eventId, first.eventId);
    EXPECT_EQ(history[0].type, "captured");
    // The timestamp text is parsed back to the same epoch milliseconds that were appended.
    EXPECT_EQ(history[0].timestamp, 1741940813589);
    EXPECT_EQ(history[1].type, "renamed");
    EXPECT_EQ(history[1].dnaId, dnaId);
    // An empty payload is written as null and read back as void.
    EXPECT_TRUE(history[0].payload.isVoid());
}

TEST_F(LibraryHistory, unreadableLinesAreSkipped)
{
    ASSERT_TRUE(store.appendHistoryEvent(event("captured", "one")).wasOk());
    // Adds an empty line, an unclosed object and plain text between two real events; none of them
    // may become an event.
    ASSERT_TRUE(log().appendText("\r\n{\"type\": \"broken\", \r\nplain words\r\n"));
    ASSERT_TRUE(store.appendHistoryEvent(event("renamed", "two")).wasOk());

    const auto history = store.readHistory(dnaId);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].summary, "one");
    EXPECT_EQ(history[1].summary, "two");
}

TEST_F(LibraryHistory, aTornLastLineDoesNotSwallowTheNextEvent)
{
    ASSERT_TRUE(store.appendHistoryEvent(event("captured", "before the crash")).wasOk());
    // This fragment has no line ending, so the next append must begin a fresh line; otherwise the
    // later event would be joined to the fragment and lost.
    ASSERT_TRUE(log().appendText("{\"event_id\": \"half-writ"));

    ASSERT_TRUE(store.appendHistoryEvent(event("renamed", "after the crash")).wasOk());

    const auto history = store.readHistory(dnaId);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].summary, "before the crash");
    EXPECT_EQ(history[1].summary, "after the crash");
}

TEST_F(LibraryHistory, aLineCutInsideACharacterCostsOnlyThatLine)
{
    ASSERT_TRUE(store.appendHistoryEvent(event("captured", "before the crash")).wasOk());
    // A crash while "Café" was appended: the line stops between the two bytes of é.
    const char torn[] = "{\"event_id\": \"x\", \"type\": \"renamed\", \"summary\": \"Renamed to Caf\xc3";
    // sizeof minus one keeps the array's terminating zero out of the file.
    ASSERT_TRUE(log().appendData(torn, sizeof(torn) - 1));
    ASSERT_TRUE(store.appendHistoryEvent(event("renamed", "after the crash")).wasOk());
    // A complete line with the whole two-byte character follows the torn one, showing that
    // decoding recovers after the broken line.
    const char whole[] = "{\"type\": \"renamed\", \"summary\": \"Renamed to Caf\xc3\xa9\"}\r\n";
    ASSERT_TRUE(log().appendData(whole, sizeof(whole) - 1));

    const auto history = store.readHistory(dnaId);
    // Three events survive; only the torn line is lost.
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].summary, "before the crash");
    EXPECT_EQ(history[1].summary, "after the crash");
    EXPECT_EQ(history[2].summary, juce::String(juce::CharPointer_UTF8("Renamed to Caf\xc3\xa9")));
}

TEST_F(LibraryHistory, payloadObjectsRoundTrip)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty("character_id", "abc");
    // A numeric payload value comes back as a number that casts to the same int.
    payload->setProperty("blend_percent", 35);
    ASSERT_TRUE(store.appendHistoryEvent(event("character_merge", "Merged", juce::var(payload))).wasOk());

    const auto history = store.readHistory(dnaId);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].payload["character_id"].toString(), "abc");
    EXPECT_EQ(static_cast<int>(history[0].payload["blend_percent"]), 35);
}

TEST_F(LibraryHistory, readingAMissingLogCreatesNothing)
{
    EXPECT_TRUE(store.readHistory(dnaId).isEmpty());
    // Reading must create neither the data root nor any folder on the way to the log.
    EXPECT_FALSE(root.exists());
}

TEST_F(LibraryHistory, appendingForAnIdWithoutEntryMakesAFolderThatListsIgnore)
{
    ASSERT_TRUE(store.appendHistoryEvent(event("log", "orphan")).wasOk());
    EXPECT_TRUE(log().existsAsFile());
    // The folder holds only the log, because no manifest is written for an unknown id; that is why
    // listEntries leaves it out.
    EXPECT_EQ(log().getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE(store.listEntries(true).isEmpty());
}

TEST_F(LibraryHistory, appendReportsAFolderThatCannotBeMade)
{
    ASSERT_TRUE(entriesFolder().createDirectory().wasOk());
    // A plain file with the id's name stands where the entry folder must go, so creating the
    // folder fails.
    ASSERT_TRUE(entriesFolder().getChildFile(dnaId).replaceWithText("in the way"));
    EXPECT_EQ(store.appendHistoryEvent(event("log", "x")).getErrorMessage(),
              "Could not create Library history directory");
}

} // namespace
} // namespace tarnwhistle::test
