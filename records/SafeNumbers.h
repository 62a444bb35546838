#pragma once

#include <algorithm>
#include <cmath>

namespace tarnwhistle
{

/** Bounds a value to lo..hi; a value that is not a number becomes lo. */
inline float clampSafe(float value, float lo, float hi) noexcept
{
    if (std::isnan(value))
        return lo;
    return std::min(std::max(value, lo), hi);
}

inline float clamp01(float value) noexcept
{
    return clampSafe(value, 0.0f, 1.0f);
}

/** For numbers that arrive from outside: anything not finite counts as 0 (absent),
    then the value is held to its documented range. */
inline float sanitised(float value, float lo, float hi) noexcept
{
    return std::clamp(std::isfinite(value) ? value : 0.0f, lo, hi);
}

inline float lerp(float a, float b, float t) noexcept
{
    return a + (b - a) * t;
}

} // namespace tarnwhistle
