/*
 * Converts stored millisecond times to ISO 8601 text and back; 0 and empty text both mean unset.
 */
#include "library/StoreTime.h"

namespace tarnwhistle
{

juce::String timeToText(juce::int64 millisSinceEpoch)
{
    if (millisSinceEpoch < 1)
        return {};
    return juce::Time(millisSinceEpoch).toISO8601(true);
}

juce::int64 timeFromText(const juce::String& text)
{
    if (text.isEmpty())
        return 0;
    return juce::Time::fromISO8601(text).toMilliseconds();
}

} // namespace tarnwhistle
