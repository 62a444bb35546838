#pragma once

#include <array>

namespace tarnwhistle
{

/** The loudspeaker position of one file of a split set, or of one channel of an
    interleaved multichannel file (by channel index). */
enum class SplitChannelRole : int
{
    frontLeft = 0,
    frontRight = 1,
    centre = 2,
    lfe = 3,
    surroundLeft = 4,
    surroundRight = 5,
    backLeft = 6,
    backRight = 7
};

/** How much of one role goes into the left and right output. */
struct SplitRoleGains
{
    float left = 0.0f;
    float right = 0.0f;
};

/** Gains for roles (or channel indices) 0..7; anything else gets nothing. */
SplitRoleGains splitRoleGains(int role) noexcept;

/** One file-name suffix that names a channel role. */
struct SplitChannelSuffix
{
    const char* suffix;
    int role;
};

/** Suffixes tried first, in order; a match that leaves no stem falls through
    to the next row. */
extern const std::array<SplitChannelSuffix, 22> splitChannelSuffixes;

/** Short suffixes tried after the table; the first that ends the stem decides. */
extern const std::array<SplitChannelSuffix, 6> splitChannelShortSuffixes;

} // namespace tarnwhistle
