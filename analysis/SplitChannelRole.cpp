#include "analysis/SplitChannelRole.h"

#include <cstddef>

namespace tarnwhistle
{

namespace
{
constexpr std::array<SplitRoleGains, 8> roleGains{{
    {1.0f, 0.0f},   // front left
    {0.0f, 1.0f},   // front right
    {0.7f, 0.7f},   // centre
    {0.42f, 0.42f}, // LFE
    {0.6f, 0.0f},   // surround left
    {0.0f, 0.6f},   // surround right
    {0.45f, 0.0f},  // back left
    {0.0f, 0.45f},  // back right
}};
} // namespace

SplitRoleGains splitRoleGains(int role) noexcept
{
    if (role < 0 || role >= static_cast<int>(roleGains.size()))
        return {};

    return roleGains[static_cast<std::size_t>(role)];
}

// The long names come before their abbreviations so that "_front_left" is never
// read as "_left" with a stem ending in "_front".
const std::array<SplitChannelSuffix, 22> splitChannelSuffixes{{
    {"_front_left", 0},
    {"_front_right", 1},
    {"_surround_left", 4},
    {"_surround_right", 5},
    {"_back_left", 6},
    {"_back_right", 7},
    {"_rear_left", 6},
    {"_rear_right", 7},
    {"_centre", 2},
    {"_center", 2},
    {"_left", 0},
    {"_right", 1},
    {"_lfe", 3},
    {"_sub", 3},
    {"_fl", 0},
    {"_fr", 1},
    {"_fc", 2},
    {"_sl", 4},
    {"_sr", 5},
    {"_bl", 6},
    {"_br", 7},
    {"_ls", 4},
}};

const std::array<SplitChannelSuffix, 6> splitChannelShortSuffixes{{
    {"_rs", 5},
    {"_lb", 6},
    {"_rb", 7},
    {"_l", 0},
    {"_r", 1},
    {"_c", 2},
}};

} // namespace tarnwhistle
