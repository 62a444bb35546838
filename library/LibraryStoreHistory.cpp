// The history log of an entry: one JSON object per line, appended, never rewritten.

#include "library/LibraryStore.h"

#include "library/CheckedFileWrites.h"
#include "library/DataDirectories.h"
#include "library/HistoryEventJson.h"
#include "library/JsonFile.h"
#include "library/StorePaths.h"
#include "records/OutsideText.h"
#include "records/RegularFile.h"

#include <cstring>

namespace tarnwhistle
{

namespace
{
// Years of edits stay far inside this; a crafted log cannot flood memory.
constexpr juce::int64 maxHistoryBytes = 16 << 20;

// A crash can leave a last line without its line break; appending straight after
// it would glue the new event onto the damaged line and lose both.
bool endsInsideALine(const juce::File& log)
{
    const auto size = log.getSize();
    if (size <= 0)
        return false;

    juce::FileInputStream in(log);
    if (!in.openedOk() || !in.setPosition(size - 1))
        return false;

    const auto last = in.readByte();
    return last != '\n' && last != '\r';
}

bool appendLine(const juce::File& log, const juce::String& line)
{
    // Opening a FIFO or device put in the log's place would block for ever.
    if (log.exists() && !isRegularFile(log))
        return false;

    // A line, or a log, that reading would refuse is not written at all.
    if (checkOutsideText(line, OutsideTextKind::json, maxStoreTextBytes).failed())
        return false;

    const auto text = (endsInsideALine(log) ? juce::String("\r\n") : juce::String()) + line + "\r\n";
    const auto* utf8 = text.toRawUTF8();
    const auto numBytes = std::strlen(utf8);
    if (juce::jmax(juce::int64(0), log.getSize()) + juce::int64(numBytes) > maxHistoryBytes)
        return false;
    return appendToFile(log, utf8, numBytes);
}

/** Each line of the log on its own: a line cut off inside a character, or
    otherwise damaged, is skipped and costs no other line. */
void readLogLines(const char* data, std::size_t size, juce::Array<LibraryHistoryEvent>& events)
{
    if (size >= 3 && std::memcmp(data, "\xef\xbb\xbf", 3) == 0)
        data += 3, size -= 3;

    const auto* const end = data + size;
    while (data < end)
    {
        const auto* lineEnd = data;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;

        const auto length = static_cast<std::size_t>(lineEnd - data);
        if (length > 0 && isStrictUtf8(data, length))
        {
            const auto value = parseStoreJson(juce::String::fromUTF8(data, static_cast<int>(length)));
            if (!value.isVoid())
                events.add(historyEventFromJson(value));
        }
        data = lineEnd + 1;
    }
}
} // namespace

juce::Result LibraryStore::appendHistoryEvent(const LibraryHistoryEvent& event) const
{
    if (const auto ensured = ensureLibraryDirectories(root); ensured.failed())
        return ensured;

    const auto folder = entryDirectoryFor(root, event.dnaId);
    if (!folder.has_value() || folder->createDirectory().failed())
        return juce::Result::fail("Could not create Library history directory");

    if (!appendLine(folder->getChildFile("history.jsonl"), toOneLineJson(historyEventToJson(event))))
        return juce::Result::fail("Could not append Library history");
    return juce::Result::ok();
}

juce::Array<LibraryHistoryEvent> LibraryStore::readHistory(const juce::String& dnaId) const
{
    juce::Array<LibraryHistoryEvent> events;

    if (const auto bytes = readRegularFileBytes(historyFileFor(root, dnaId), maxHistoryBytes))
        readLogLines(static_cast<const char*>(bytes->getData()), bytes->getSize(), events);
    return events;
}

} // namespace tarnwhistle
