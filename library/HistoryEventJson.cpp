/*
 * Converts a history event to and from its JSON object: the timestamp goes through timeToText and
 * readTime, and the payload is carried as any JSON value.
 */
#include "library/HistoryEventJson.h"

#include "library/JsonFields.h"
#include "library/StoreTime.h"

namespace tarnwhistle
{

using namespace jsonfields;

juce::var historyEventToJson(const LibraryHistoryEvent& event)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("event_id", event.eventId);
    object->setProperty("dna_id", event.dnaId);
    object->setProperty("type", event.type);
    object->setProperty("timestamp", timeToText(event.timestamp));
    object->setProperty("summary", event.summary);
    object->setProperty("payload", event.payload);
    return juce::var(object);
}

LibraryHistoryEvent historyEventFromJson(const juce::var& value)
{
    LibraryHistoryEvent event;
    // An array also holds a dynamic object in the framework, but isJsonObject is checked so a
    // non-object line gives an empty event.
    if (!isJsonObject(value))
        return event;

    event.eventId = readString(value, "event_id");
    event.dnaId = readString(value, "dna_id");
    event.type = readString(value, "type");
    event.timestamp = readTime(value, "timestamp");
    event.summary = readString(value, "summary");
    // The payload is copied as it stands rather than read as text, so an object or array keeps its
    // structure; a missing key leaves the default payload.
    if (auto* object = value.getDynamicObject())
        if (const auto* payload = object->getProperties().getVarPointer("payload"))
            event.payload = *payload;
    return event;
}

} // namespace tarnwhistle
