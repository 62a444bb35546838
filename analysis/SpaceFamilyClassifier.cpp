/*
 * Classifies an IR into a space family. A size score from decay, active length and predelay feeds
 * `applyRules`, which tests its rules in a fixed order (cathedral, hall, plate, ambience, chamber,
 * room). The first rule that matches sets the family, a base confidence and relative weights for
 * the neighbouring families. `classifySpaceFamily` then lowers the confidence for a noisy floor or
 * an unstable tail, clamps it to 0.42..0.96 and hands the weights to `normaliseFamilyWeights`.
 */
#include "analysis/SpaceFamilyClassifier.h"

#include "records/SafeNumbers.h"
#include "voicing/FamilyVoicing.h"

namespace tarnwhistle
{

namespace
{
constexpr auto ambience = static_cast<std::size_t>(SpaceFamily::ambience);
constexpr auto room = static_cast<std::size_t>(SpaceFamily::room);
constexpr auto chamber = static_cast<std::size_t>(SpaceFamily::chamber);
constexpr auto hall = static_cast<std::size_t>(SpaceFamily::hall);
constexpr auto cathedral = static_cast<std::size_t>(SpaceFamily::cathedral);
constexpr auto plate = static_cast<std::size_t>(SpaceFamily::plate);

/** How large the space sounds, 0..1, from its decay, length and predelay. */
float sizeScore(const IrAnalysisFeatures& f) noexcept
{
    // An active length of 0.4 s gives 0 and 4.5 s gives 1 on its term; predelay reaches its full
    // 0.2 share at 60 ms.
    return clamp01(0.58f * logPosition(f.decaySeconds, 0.35f, 8.0f) +
                   0.22f * clamp01((f.activeSeconds - 0.4f) / 4.1f) + 0.2f * clamp01(f.onsetMs / 60.0f));
}

SpaceFamilyClassification applyRules(const IrAnalysisFeatures& f) noexcept
{
    const auto s = sizeScore(f);
    const auto decay = f.decaySeconds;
    const auto active = f.activeSeconds;
    const auto width = f.widthEstimate;

    SpaceFamilyClassification c;
    c.weights = {};
    auto& w = c.weights;

    // Order matters: a long decay that fails any cathedral test falls through to hall, and
    // anything left over becomes room.
    const auto longOrLate = decay >= 3.1f || active >= 3.6f || f.onsetMs >= 35.0f;
    if (longOrLate && f.directRatio <= 0.16f && f.stereoCorrelation <= 0.7f && f.lowShare >= 0.12f &&
        f.highShare <= 0.34f)
    {
        c.family = static_cast<int>(cathedral);
        c.confidence = 0.84f;
        w[cathedral] = 1.0f;
        w[hall] = 0.52f;
        w[chamber] = 0.18f;
        w[room] = 0.08f;
    }
    else if (decay >= 2.2f || active >= 2.8f)
    {
        c.family = static_cast<int>(hall);
        c.confidence = 0.80f;
        w[hall] = 1.0f;
        w[cathedral] = 0.16f + 0.24f * s + 0.18f * width;
        w[chamber] = 0.22f;
        w[room] = 0.06f;
    }
    else if (f.highShare >= 0.38f && f.lowShare <= 0.14f)
    {
        c.family = static_cast<int>(plate);
        c.confidence = 0.72f;
        w[plate] = 1.0f;
        w[hall] = 0.08f * width;
        w[chamber] = 0.1f;
    }
    else if (active < 0.7f && f.directRatio < 0.3f)
    {
        c.family = static_cast<int>(ambience);
        c.confidence = 0.68f;
        w[ambience] = 1.0f;
        w[room] = 0.28f;
        w[chamber] = 0.08f;
    }
    else if (active >= 0.75f && active <= 2.2f && f.midShare > 0.54f && f.stereoCorrelation < 0.95f)
    {
        c.family = static_cast<int>(chamber);
        c.confidence = 0.62f;
        w[chamber] = 1.0f;
        w[room] = 0.34f;
        w[hall] = 0.18f;
        w[cathedral] = 0.04f * s;
    }
    else
    {
        c.family = static_cast<int>(room);
        c.confidence = 0.66f;
        w[room] = 1.0f;
        w[ambience] = 0.16f * (1.0f - f.directRatio);
        w[chamber] = 0.18f * width;
        w[hall] = 0.1f * s;
    }

    return c;
}
} // namespace

SpaceFamilyClassification classifySpaceFamily(const IrAnalysisFeatures& features) noexcept
{
    auto c = applyRules(features);

    // A noise floor of -24 dB or lower costs nothing and -6 dB costs the full 0.14; for example,
    // -15 dB costs 0.07.
    const auto noisePenalty = 0.14f * clamp01((features.noiseFloorDb + 24.0f) / 18.0f);
    // An unstable share above 0.2 costs confidence, up to the full 0.16 at 0.45.
    const auto instabilityPenalty = 0.16f * clamp01((features.unstableShare - 0.2f) * 4.0f);
    c.confidence = clampSafe(c.confidence - noisePenalty - instabilityPenalty, 0.42f, 0.96f);

    // The rules set only relative weights; they are scaled here, after the confidence is final.
    normaliseFamilyWeights(c.weights);
    return c;
}

} // namespace tarnwhistle
