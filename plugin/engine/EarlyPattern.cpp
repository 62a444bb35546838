/*
 * Builds and reshapes the ten early reflections the engine plays. generateEarlyPattern derives a
 * stock Character's taps from size, width and diffusion. resampleEarlyTaps turns a tap list of any
 * length into ten evenly spread taps by interpolating along it. The blend functions move a pattern
 * toward such a resampled list. tidyEarlyTaps runs after resampling and after blending, so every
 * returned set has rising delays and gains normalised to the loudest.
 */
#include "plugin/engine/EarlyPattern.h"

#include "records/SafeNumbers.h"
#include "voicing/StockCharacters.h"

#include <cmath>

namespace tarnwhistle
{

namespace
{
EarlyTap lerpTap(const EarlyTap& a, const EarlyTap& b, float t) noexcept
{
    return {lerp(a.delayMs, b.delayMs, t), lerp(a.gain, b.gain, t), lerp(a.pan, b.pan, t),
            lerp(a.width, b.width, t), lerp(a.diffusion, b.diffusion, t)};
}
} // namespace

EarlyTapSet generateEarlyPattern(int characterIndex, float size, float width, float diffusion) noexcept
{
    const auto& row = stockCharacter(characterIndex);
    size = clamp01(size);
    width = clamp01(width);
    diffusion = clamp01(diffusion);

    // Maps patternDelayScale, clamped to 0.55..1.6, linearly onto 0.84..1.32: 0.55 gives 0.84 and
    // 1.6 gives 0.84 + 0.48 = 1.32.
    const auto e = 0.84f + (clampSafe(row.patternDelayScale, 0.55f, 1.6f) - 0.55f) * 0.48f / 1.05f;
    const auto f0 = clampSafe(row.patternGainShape, 0.7f, 1.9f) - 0.7f;
    // As patternGainShape goes from 0.7 to 1.9 (f0 from 0 to 1.2), power falls from 1.3 to 0.78
    // and f rises from 0.86 to 1.22.
    const auto power = 1.3f - f0 * 0.52f / 1.2f;
    const auto f = 0.86f + f0 * 0.36f / 1.2f;
    const auto h = clampSafe(row.patternJitter, 0.0f, 0.3f);
    const auto dOff = clampSafe(row.patternDiffusionOffset, -0.3f, 0.3f);
    const auto wOff = clampSafe(row.patternWidthOffset, -0.3f, 0.3f);
    const auto r = std::pow(size, 1.45f);
    const auto u = r * 1.1f;
    const auto v = 0.8f * size + 0.2f;
    const auto A = 0.36f * size + 0.64f;

    constexpr float baseDelays[] = {5.0f, 11.0f, 17.0f};
    constexpr float baseGains[] = {1.0f, 0.7f, 0.5f};

    EarlyTapSet taps{};
    for (int i = 0; i < EngineTargets::maxTaps; ++i)
    {
        auto& tap = taps[static_cast<std::size_t>(i)];
        // Odd taps pan to positive values and even taps to negative ones, so successive
        // reflections alternate sides.
        const auto side = (i % 2 == 1) ? 1.0f : -1.0f;
        const auto fi = static_cast<float>(i);

        // The first three taps use fixed base delays of 5, 11 and 17 ms and base gains of 1, 0.7
        // and 0.5; tap 1's pan is narrowed to 0.55 of the others'.
        if (i <= 2)
        {
            const auto k = static_cast<std::size_t>(i);
            tap.delayMs = (1.43f * size + 0.82f) * e * (0.96f + 0.22f * u / 1.1f) * baseDelays[k] *
                          (1.0f + 0.1f * h * std::sin(1.37f * (fi + 1.0f)));
            tap.gain = std::pow(std::max(1.0f - 0.09f * fi, 0.42f), power) * baseGains[k] * f *
                       (1.02f - 0.2f * size);
            tap.pan = (0.75f * width + 0.1f) * (0.48f * size + 0.52f) * side * v * (i == 1 ? 0.55f : 1.0f);
            tap.width = clamp01(0.42f * width + 0.08f + 0.12f * wOff);
            tap.diffusion = clamp01((0.04f * diffusion + 0.12f * dOff) * A);
        }
        else
        {
            // G runs from 0 at tap 3 to 1 at tap 9, so the later taps get quieter gains, more
            // diffusion and slightly longer delays.
            const auto G = (fi - 3.0f) / 6.0f;
            // The base delay is 24 ms at tap 3 and rises by 14 ms per tap to 108 ms at tap 9; the
            // result is never below 0.6 ms.
            tap.delayMs =
                std::max((1.0f + 0.18f * h * std::sin(0.91f * (fi + 1.0f) + 0.33f)) * (2.01f * size + 0.94f) *
                             e * (0.98f + 0.24f * u / 1.1f) * (14.0f * (fi - 3.0f) + 24.0f) *
                             (1.0f + 0.12f * G + 0.05f * (1.0f - size)),
                         0.6f);
            tap.gain =
                std::pow(std::max(1.0f - G, 0.1f), power) * (0.19f - 0.152f * G) * f * (0.98f - 0.26f * size);
            tap.pan = clampSafe((0.44f * width + 0.16f + 0.18f * wOff) * v, 0.05f, 0.82f) * side;
            tap.width = clamp01(0.54f * width + 0.12f + 0.16f * wOff);
            tap.diffusion = clamp01((0.18f * diffusion + 0.1f + 0.12f * G) * A);
        }

        // The final clamps keep every field in range, whatever the Character row holds.
        tap.gain = clamp01(tap.gain);
        tap.pan = clampSafe(tap.pan, -1.0f, 1.0f);
        tap.width = clamp01(tap.width);
        tap.diffusion = clamp01(tap.diffusion);
    }
    return taps;
}

EarlyTap interpolateEarlyTap(const EarlyTap* taps, int count, float position) noexcept
{
    if (taps == nullptr || count <= 0)
        return {};
    if (count == 1)
        return taps[0];

    // Position is spread over count - 1 gaps. With count 4 and position 0.5, p = 1.5, i = 1, j = 2
    // and t = 0.5, giving the midpoint of taps 1 and 2. At position 1, p = 3 and j is clamped to
    // 3, so the last tap is returned.
    const auto p = static_cast<float>(count - 1) * clamp01(position);
    const auto i = std::clamp(static_cast<int>(std::floor(p)), 0, count - 1);
    const auto j = std::clamp(i + 1, 0, count - 1);
    const auto t = clamp01(p - static_cast<float>(i));
    return lerpTap(taps[i], taps[j], t);
}

EarlyTap interpolateEarlyTap(const std::vector<EarlyTap>& taps, float position) noexcept
{
    return interpolateEarlyTap(taps.data(), static_cast<int>(taps.size()), position);
}

void tidyEarlyTaps(EarlyTapSet& taps) noexcept
{
    float largestGain = 0.0f;
    for (std::size_t k = 0; k < taps.size(); ++k)
    {
        auto& tap = taps[k];
        // Working in order lets each raised delay push the next one up, so the delays stay rising
        // in 0.6 ms steps or more.
        if (k >= 1)
            tap.delayMs = std::max(tap.delayMs, taps[k - 1].delayMs + 0.6f);
        tap.gain = std::max(tap.gain, 0.0f);
        tap.pan = clampSafe(tap.pan, -1.0f, 1.0f);
        tap.width = clamp01(tap.width);
        tap.diffusion = clamp01(tap.diffusion);
        largestGain = std::max(largestGain, tap.gain);
    }

    // When every gain is nearly zero, the gains are left as they are rather than divided by a tiny
    // number.
    if (largestGain > 1.0e-5f)
        for (auto& tap : taps)
            tap.gain = clamp01(tap.gain / largestGain);
}

EarlyTapSet resampleEarlyTaps(const EarlyTap* taps, int count) noexcept
{
    EarlyTapSet result{};
    if (taps == nullptr || count <= 0)
        return result;

    for (int k = 0; k < EngineTargets::maxTaps; ++k)
        result[static_cast<std::size_t>(k)] = interpolateEarlyTap(taps, count, static_cast<float>(k) / 9.0f);
    tidyEarlyTaps(result);
    return result;
}

EarlyTapSet resampleEarlyTaps(const std::vector<EarlyTap>& taps) noexcept
{
    return resampleEarlyTaps(taps.data(), static_cast<int>(taps.size()));
}

EarlyTapSet blendResampledEarlyTaps(const EarlyTapSet& pattern, const EarlyTapSet& resampled,
                                    float weight) noexcept
{
    // Written as a negation so that a NaN weight also returns the pattern unchanged.
    if (!(weight > 1.0e-4f))
        return pattern;

    const auto w = clamp01(weight);
    EarlyTapSet result{};
    for (std::size_t k = 0; k < result.size(); ++k)
        result[k] = lerpTap(pattern[k], resampled[k], w);
    tidyEarlyTaps(result);
    return result;
}

EarlyTapSet blendEarlyTaps(const EarlyTapSet& pattern, const EarlyTap* taps, int count, float weight) noexcept
{
    if (taps == nullptr || count <= 0 || !(weight > 1.0e-4f))
        return pattern;
    return blendResampledEarlyTaps(pattern, resampleEarlyTaps(taps, count), weight);
}

EarlyTapSet blendEarlyTaps(const EarlyTapSet& pattern, const std::vector<EarlyTap>& taps,
                           float weight) noexcept
{
    return blendEarlyTaps(pattern, taps.data(), static_cast<int>(taps.size()), weight);
}

} // namespace tarnwhistle
