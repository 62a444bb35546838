/*
 * Reads single keys of a parsed JSON object. Each reader looks the key up through find, then
 * converts the value with the outside helpers, which give the fallback for what they reject. A
 * missing key or a value that is not an object gives the fallback too.
 */
#include "library/JsonFields.h"

#include "library/StoreTime.h"
#include "records/OutsideNumbers.h"

#include <cmath>
#include <limits>

namespace tarnwhistle::jsonfields
{

namespace
{
// Null both when the value holds no object and when the key is absent, so each reader treats the
// two the same.
const juce::var* find(const juce::var& object, const juce::Identifier& key)
{
    if (auto* dynamicObject = object.getDynamicObject())
        return dynamicObject->getProperties().getVarPointer(key);
    return nullptr;
}
} // namespace

bool isJsonObject(const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

bool readBool(const juce::var& object, const juce::Identifier& key, bool fallback)
{
    const auto* value = find(object, key);
    return value != nullptr ? outsideBool(*value, fallback) : fallback;
}

juce::String readString(const juce::var& object, const juce::Identifier& key)
{
    const auto* value = find(object, key);
    // Any present value is turned to text by var::toString, so a number 5 reads as "5"; only a
    // missing key gives an empty string.
    return value != nullptr ? value->toString() : juce::String();
}

int readInt(const juce::var& object, const juce::Identifier& key, int fallback)
{
    const auto* value = find(object, key);
    if (value == nullptr)
        return fallback;

    // Out of the int range counts as absent rather than as the nearest bound.
    const auto number = outsideNumber(*value, fallback);
    // The range check comes before the cast, since converting an out-of-range double to int is
    // undefined: 3e9 gives the fallback, while 2.7 is cut to 2.
    if (number < static_cast<double>(std::numeric_limits<int>::min()) ||
        number > static_cast<double>(std::numeric_limits<int>::max()))
        return fallback;
    return static_cast<int>(number);
}

float readFloat(const juce::var& object, const juce::Identifier& key, float fallback)
{
    const auto* value = find(object, key);
    return value != nullptr ? outsideFloat(*value, fallback) : fallback;
}

double readDouble(const juce::var& object, const juce::Identifier& key, double fallback)
{
    const auto* value = find(object, key);
    return value != nullptr ? outsideNumber(*value, fallback) : fallback;
}

juce::int64 readTime(const juce::var& object, const juce::Identifier& key)
{
    // A missing key hands timeFromText an empty string.
    return timeFromText(readString(object, key));
}

} // namespace tarnwhistle::jsonfields
