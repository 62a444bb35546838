#pragma once

#include "records/LibraryHistoryEvent.h"

namespace tarnwhistle
{

/** One history line's object; a void payload is written as null. */
juce::var historyEventToJson(const LibraryHistoryEvent& event);

/** The event of one parsed line; a value that is not an object gives an event
    with every field empty and time 0. */
LibraryHistoryEvent historyEventFromJson(const juce::var& value);

} // namespace tarnwhistle
