#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** A stored time as file text: ISO 8601 with separators, milliseconds and the
    local offset; "" for an unset time (below 1). */
juce::String timeToText(juce::int64 millisSinceEpoch);

/** File text back to milliseconds; empty or unparseable text gives 0. */
juce::int64 timeFromText(const juce::String& text);

} // namespace tarnwhistle
