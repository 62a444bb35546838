#pragma once

namespace tarnwhistle
{

// Shape-control slots that the editor's actions reach by number.
inline constexpr int distanceSlot = 0;
inline constexpr int earlyPopSlot = 5;
inline constexpr int tailGlowSlot = 6;
inline constexpr int mixSlot = 11;

} // namespace tarnwhistle
