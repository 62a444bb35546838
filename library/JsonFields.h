#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** Reading one key of a stored JSON object with the framework's conversions. A
    missing key gives the fallback; so does a number that is not finite or does
    not fit the field, so that nothing from a file can carry NaN, infinity or an
    out-of-range integer into the program. */
namespace jsonfields
{
/** A JSON object proper: the framework also counts arrays as objects. */
bool isJsonObject(const juce::var& value);

bool readBool(const juce::var& object, const juce::Identifier& key, bool fallback = false);
juce::String readString(const juce::var& object, const juce::Identifier& key);
int readInt(const juce::var& object, const juce::Identifier& key, int fallback = 0);
float readFloat(const juce::var& object, const juce::Identifier& key, float fallback = 0.0f);
double readDouble(const juce::var& object, const juce::Identifier& key, double fallback = 0.0);
juce::int64 readTime(const juce::var& object, const juce::Identifier& key);
} // namespace jsonfields

} // namespace tarnwhistle
