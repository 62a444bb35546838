#pragma once

#include <array>

namespace tarnwhistle
{

/** Parameter IDs in layout order: the host's index order, the order of the
    processor's cached raw values and of its listener registrations. */
namespace ParameterIds
{
inline constexpr const char* distance = "distance";
inline constexpr const char* spaceSize = "spaceSize";
inline constexpr const char* density = "density";
inline constexpr const char* clarity = "clarity";
inline constexpr const char* transient = "transient";
inline constexpr const char* earlyEnabled = "earlyEnabled";
inline constexpr const char* earlyLevel = "earlyLevel";
inline constexpr const char* spaceCharacter = "spaceCharacter";
inline constexpr const char* morphTargetCharacter = "morphTargetCharacter";
inline constexpr const char* morph = "morph";
inline constexpr const char* lateEnabled = "lateEnabled";
inline constexpr const char* lateLevel = "lateLevel";
inline constexpr const char* predelayMs = "predelayMs";
inline constexpr const char* msBalance = "msBalance";
inline constexpr const char* width = "width";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";

inline constexpr std::size_t count = 17;

inline constexpr std::array<const char*, count> inLayoutOrder{
    distance, spaceSize, density,   clarity,    transient, earlyEnabled, earlyLevel, spaceCharacter, morphTargetCharacter,
    morph,    lateEnabled, lateLevel, predelayMs, msBalance, width,        mix,        output
};
} // namespace ParameterIds

/** Index of each parameter in layout order, for the cached raw values. */
enum class ParameterIndex : std::size_t
{
    distance,
    spaceSize,
    density,
    clarity,
    transient,
    earlyEnabled,
    earlyLevel,
    spaceCharacter,
    morphTargetCharacter,
    morph,
    lateEnabled,
    lateLevel,
    predelayMs,
    msBalance,
    width,
    mix,
    output
};

} // namespace tarnwhistle
