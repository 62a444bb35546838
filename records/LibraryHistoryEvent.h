#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** One event in a library entry's history log. */
struct LibraryHistoryEvent
{
    juce::String eventId;
    juce::String dnaId;
    juce::String type;
    juce::int64 timestamp = 0;
    juce::String summary;
    juce::var payload;
};

} // namespace tarnwhistle
