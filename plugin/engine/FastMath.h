#pragma once

#include <cstdint>
#include <cstring>

// Where the compiler can pick the widest vectors at load time, the engine's
// hot loops get a second version for them. Not under a sanitizer: the load-time
// chooser would run, instrumented, before the sanitizer's runtime is up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define TARNWHISTLE_WIDEST_VECTORS __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define TARNWHISTLE_WIDEST_VECTORS
#endif

namespace tarnwhistle::fastmath
{

// Branch-free approximations for the engine's inner loops. Each is written so
// that a loop over an array of arguments vectorises; their errors are bounded
// (see the engine tests) well below what the tail's accuracy needs.

inline constexpr float pi = 3.14159265358979323846f;
inline constexpr double twoPi = 6.28318530717958647692;

/** sin(y) for y in [-pi, pi]; absolute error below 2e-7. */
inline float sinInRange(float y) noexcept
{
    // Fold into [-pi/2, pi/2], where sin is odd and its series converges fast:
    // above pi/2, pi - y is the smaller; below -pi/2, -pi - y the larger.
    // Written as a minimum and a maximum so that loops calling this vectorise.
    const float upper = pi - y;
    const float lower = -pi - y;
    y = upper < y ? upper : y;
    y = lower > y ? lower : y;
    const float y2 = y * y;
    return y *
           (1.0f + y2 * (-1.66666666666666666667e-1f +
                         y2 * (8.33333333333333333333e-3f +
                               y2 * (-1.98412698412698412698e-4f +
                                     y2 * (2.75573192239858906526e-6f + y2 * -2.50521083854417187751e-8f)))));
}

/** sin of a phase already wrapped into [0, 2pi). The subtraction of pi is done
    in double so that the phase keeps its full resolution. */
inline float sinOfWrappedPhase(double phase) noexcept
{
    return -sinInRange(static_cast<float>(phase - 3.14159265358979323846));
}

/** 2^x for x in [-126, 126] (the caller keeps it there: a clamp inside would
    stop the compiler from vectorising the loops that call this); relative
    error about 1e-7. */
inline float exp2(float x) noexcept
{
    // x + 127.5 is positive, so truncation is the floor: the remainder lies in [-0.5, 0.5).
    const auto biased = static_cast<std::int32_t>(x + 127.5f);
    const float t = (x - static_cast<float>(biased - 127)) * 0.693147180559945309f;

    const float poly =
        1.0f + t +
        t * t *
            (5.0000001201e-1f +
             t * (1.6666665459e-1f +
                  t * (4.1665795894e-2f +
                       t * (8.3334519073e-3f + t * (1.3981999507e-3f + t * 1.9875691500e-4f)))));

    const auto bits = static_cast<std::uint32_t>(biased) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return poly * scale;
}

/** tanh(x), absolute error below 3e-7. */
inline float tanh(float x) noexcept
{
    x = x < -9.0f ? -9.0f : x;
    x = x > 9.0f ? 9.0f : x;
    const float e = exp2(x * 2.88539008177792681472f); // e^(2x)
    return (e - 1.0f) / (e + 1.0f);
}

/** True for every value that is neither infinite nor NaN; vectorises. */
inline bool isFinite(float x) noexcept
{
    return x - x == 0.0f;
}

} // namespace tarnwhistle::fastmath
