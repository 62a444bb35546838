#pragma once

#include <cmath>

namespace tarnwhistle
{

/** A fraction as a whole percentage, an exact half rounded away from zero
    (62.5 % reads 63 %). Every percentage text uses this one rule, so that the
    same confidence never reads as two numbers side by side. */
inline int wholePercent(float fraction) noexcept
{
    const auto percent = fraction * 100.0f;
    return std::isfinite(percent) && std::fabs(percent) < 1.0e9f ? static_cast<int>(std::lround(percent)) : 0;
}

} // namespace tarnwhistle
