// The history log of an entry: one JSON object per line, appended, never rewritten.

#include "library/LibraryStore.h"

#include "library/DataDirectories.h"
#include "library/HistoryEventJson.h"
#include "library/JsonFile.h"
#include "library/StorePaths.h"
#include "records/RegularFile.h"

namespace tarnwhistle
{

namespace
{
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

    const auto text = (endsInsideALine(log) ? juce::String("\n") : juce::String()) + line + "\n";

    juce::FileOutputStream out(log);
    if (!out.openedOk() || !out.writeText(text, false, false, "\r\n"))
        return false;

    out.flush();
    return out.getStatus().wasOk();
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

    // Years of edits stay far inside this; a crafted log cannot flood memory.
    constexpr juce::int64 maxHistoryBytes = 16 << 20;
    const auto text = readStoreText(historyFileFor(root, dnaId), maxHistoryBytes);
    if (!text.has_value())
        return events;

    juce::StringArray lines;
    lines.addLines(*text);

    for (const auto& line : lines)
    {
        const auto value = parseStoreJson(line);
        if (!value.isVoid())
            events.add(historyEventFromJson(value));
    }
    return events;
}

} // namespace tarnwhistle
