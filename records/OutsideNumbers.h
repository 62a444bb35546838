#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarnwhistle
{

/** A number from outside (a chunk attribute, a JSON field) as a double, or the
    fallback when it is not a finite number. Text is read with from_chars: the
    framework's own number readers overflow a signed integer on a long digit
    run or exponent, and its conversion of a double to int has no bounds. */
inline double outsideNumber(const juce::var& value, double fallback) noexcept
{
    double number = fallback;
    if (value.isInt() || value.isBool())
        number = static_cast<int>(value);
    else if (value.isInt64())
        number = static_cast<double>(static_cast<juce::int64>(value));
    else if (value.isDouble())
        number = static_cast<double>(value);
    else if (value.isString())
    {
        // Held here: the pointer below points into it.
        const auto trimmed = value.toString().trimStart();
        const auto* text = trimmed.toRawUTF8();
        if (*text == '+')
            ++text;
        const auto* end = text + std::strlen(text);
        double parsed = 0.0;
        const auto [stop, error] = std::from_chars(text, end, parsed);
        if (error == std::errc() && stop != text)
            number = parsed;
    }
    return std::isfinite(number) ? number : fallback;
}

/** The same as a float: the fallback also for a number beyond a float's range. */
inline float outsideFloat(const juce::var& value, float fallback) noexcept
{
    const auto number = outsideNumber(value, static_cast<double>(fallback));
    return std::abs(number) > static_cast<double>(std::numeric_limits<float>::max()) ? fallback
                                                                                     : static_cast<float>(number);
}

/** The same, truncated toward zero as a cast would and held to lo..hi. */
inline int outsideInt(const juce::var& value, int lo, int hi, int fallback) noexcept
{
    const auto number = outsideNumber(value, static_cast<double>(fallback));
    return static_cast<int>(
        std::trunc(juce::jlimit(static_cast<double>(lo), static_cast<double>(hi), number)));
}

/** A flag from outside as the framework reads one (a non-zero number or "true"),
    without its integer reader. */
inline bool outsideBool(const juce::var& value, bool fallback) noexcept
{
    if (value.isVoid())
        return fallback;
    if (value.isString() && value.toString().trim().equalsIgnoreCase("true"))
        return true;
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return outsideNumber(value, 0.0) != 0.0;
    return static_cast<bool>(value);
}

} // namespace tarnwhistle
