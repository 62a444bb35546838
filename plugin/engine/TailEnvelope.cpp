/*
 * Samples a profile's tail envelope at six fixed fractions of a length and can blend that reading
 * with a generated six-point envelope. buildTailEnvelope reads the profile at the fixed times,
 * blendTailEnvelope interpolates point by point toward that reading, and tailEnvelopeLevelAt reads
 * the finished six points back. Every built or blended envelope has levels that fall by at least 1
 * dB from each point to the next.
 */
#include "plugin/engine/TailEnvelope.h"

#include "records/SafeNumbers.h"

namespace tarnwhistle
{

namespace
{
// For a length of 1000 ms, the six times are 0, 60, 160, 340, 620 and 1000 ms.
constexpr std::array<float, EngineTargets::maxEnvelopePoints> fractions{0.0f,  0.06f, 0.16f,
                                                                        0.34f, 0.62f, 1.0f};

// Linear between a point and its predecessor; the share is held to the segment so
// that an envelope whose times do not rise cannot extrapolate.
float levelBetween(const EnvelopePoint& a, const EnvelopePoint& b, float timeMs) noexcept
{
    // The floor keeps two points at the same time from dividing by zero.
    const auto span = std::max(b.timeMs - a.timeMs, 1.0e-5f);
    return lerp(a.levelDb, b.levelDb, clamp01((timeMs - a.timeMs) / span));
}

// The level of a profile's envelope at a time: the first later-or-equal point and
// its predecessor.
float profileLevelAt(const EnvelopePoint* points, int count, float timeMs) noexcept
{
    // A missing or empty profile reads as a flat -60 dB.
    if (points == nullptr || count <= 0)
        return -60.0f;
    if (count == 1 || timeMs <= points[0].timeMs)
        return points[0].levelDb;
    if (timeMs >= points[count - 1].timeMs)
        return points[count - 1].levelDb;

    for (int j = 1; j < count; ++j)
        if (points[j].timeMs >= timeMs)
            return levelBetween(points[j - 1], points[j], timeMs);
    return points[count - 1].levelDb;
}
} // namespace

TailEnvelopePoints buildTailEnvelope(const EnvelopePoint* points, int count, float lengthMs) noexcept
{
    // A zero or negative length becomes 1 ms, so the six times still rise.
    const auto length = std::max(lengthMs, 1.0f);
    TailEnvelopePoints result{};
    for (std::size_t k = 0; k < result.size(); ++k)
    {
        result[k].timeMs = length * fractions[k];
        result[k].levelDb = profileLevelAt(points, count, result[k].timeMs);
        // A flat profile at -20 dB comes out as -20, -21, -22, -23, -24 and -25 dB.
        if (k >= 1)
            result[k].levelDb = std::min(result[k].levelDb, result[k - 1].levelDb - 1.0f);
    }
    return result;
}

TailEnvelopePoints buildTailEnvelope(const std::vector<EnvelopePoint>& envelope, float lengthMs) noexcept
{
    return buildTailEnvelope(envelope.data(), static_cast<int>(envelope.size()), lengthMs);
}

TailEnvelopePoints blendTailEnvelope(const TailEnvelopePoints& generated, const EnvelopePoint* points,
                                     int count, float weight) noexcept
{
    // Written as !(weight > ...) so that a NaN weight also returns the generated envelope
    // unchanged.
    if (points == nullptr || count <= 0 || !(weight > 1.0e-4f))
        return generated;

    const auto w = clamp01(weight);
    // The reading length is also blended: a generated end of 2000 ms, a profile ending at 1000 ms
    // and w = 0.5 give 1500 ms.
    const auto length =
        lerp(std::max(generated.back().timeMs, 1.0f), std::max(points[count - 1].timeMs, 1.0f), w);
    const auto read = buildTailEnvelope(points, count, length);

    TailEnvelopePoints result{};
    for (std::size_t k = 0; k < result.size(); ++k)
    {
        const auto& g = generated[k];
        const auto& r = read[k];
        result[k].timeMs = (g.timeMs > 0.0f || r.timeMs > 0.0f) ? lerp(g.timeMs, r.timeMs, w) : 0.0f;
        result[k].levelDb = lerp(g.levelDb, r.levelDb, w);
        if (k >= 1)
        {
            // Times are forced to rise by at least 1 ms, so no segment has zero width when the
            // envelope is read.
            result[k].timeMs = std::max(result[k].timeMs, result[k - 1].timeMs + 1.0f);
            result[k].levelDb = std::min(result[k].levelDb, result[k - 1].levelDb - 1.0f);
        }
    }
    return result;
}

TailEnvelopePoints blendTailEnvelope(const TailEnvelopePoints& generated,
                                     const std::vector<EnvelopePoint>& envelope, float weight) noexcept
{
    return blendTailEnvelope(generated, envelope.data(), static_cast<int>(envelope.size()), weight);
}

float tailEnvelopeLevelAt(const TailEnvelopePoints& envelope, float timeMs) noexcept
{
    if (timeMs <= envelope.front().timeMs)
        return envelope.front().levelDb;
    if (timeMs >= envelope.back().timeMs)
        return envelope.back().levelDb;

    for (std::size_t j = 1; j < envelope.size(); ++j)
        if (envelope[j].timeMs >= timeMs)
            return levelBetween(envelope[j - 1], envelope[j], timeMs);
    return envelope.back().levelDb;
}

} // namespace tarnwhistle
