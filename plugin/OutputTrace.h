#pragma once

#include <array>

namespace tarnwhistle
{

/** A copy of the live dry/wet level trace that the editor draws. */
struct OutputTrace
{
    static constexpr int size = 192;

    std::array<float, size> dry{};
    std::array<float, size> wet{};
    /** The slot the next point fills; once the ring has wrapped, the oldest point. */
    int writeIndex = 0;
    /** At least one point was written since the last reset. */
    bool fresh = false;
};

} // namespace tarnwhistle
