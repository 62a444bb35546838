/*
 * Turns stock Character choices, live voicing features and an optional captured profile into one
 * CharacterVoicing. familyVoicingWeights shapes six family weights for a stock Character, and
 * characterFromFamilyWeights sums the family rows under those weights. blendCharacters builds that
 * voicing for the primary Character and, when it differs, interpolates toward the secondary by the
 * morph amount. It then pulls the result toward a profile's target by importedBlendWeight.
 * makeProfileBlendSource does the string lookup of the family name once, so the overload taking a
 * ProfileBlendSource needs no strings.
 */
#include "voicing/CharacterBlending.h"

#include "records/ProfileLimits.h"
#include "records/SafeNumbers.h"
#include "voicing/FamilyVoicing.h"

#include <array>
#include <cmath>

namespace tarnwhistle
{

namespace
{
// The fourteen fields of a voicing, in declaration order, for field-by-field sums.
constexpr std::array<float CharacterVoicing::*, 14> voicingFields{
    &CharacterVoicing::predelayMs, &CharacterVoicing::decaySeconds,
    &CharacterVoicing::spaceSize,  &CharacterVoicing::distanceReferenceMeters,
    &CharacterVoicing::density,    &CharacterVoicing::diffusion,
    &CharacterVoicing::damping,    &CharacterVoicing::width,
    &CharacterVoicing::earlyMix,   &CharacterVoicing::lateMix,
    &CharacterVoicing::clarity,    &CharacterVoicing::transientFocus,
    &CharacterVoicing::modulation, &CharacterVoicing::tiltDb};

float presentOr(float value, bool present, float fallback) noexcept
{
    return present ? value : fallback;
}
} // namespace

ProfileBlendSource makeProfileBlendSource(const DnaProfile& profile)
{
    namespace L = ProfileLimits;
    // An unknown or empty family name gives the room row, because findFamilyVoicing falls back to
    // it.
    const auto& row = findFamilyVoicing(profile.familyName).voicing;

    const auto predelay = sanitised(profile.predelayMs, 0.0f, L::maxPredelayMs);
    const auto decay = sanitised(profile.decaySeconds, 0.0f, L::maxDecaySeconds);
    const auto size = sanitised(profile.spaceSize, 0.0f, 1.0f);
    const auto distance = sanitised(profile.distanceReferenceMeters, 0.0f, L::maxDistanceMeters);
    const auto density = sanitised(profile.density, 0.0f, 1.0f);
    const auto diffusion = sanitised(profile.diffusion, 0.0f, 1.0f);
    const auto damping = sanitised(profile.damping, 0.0f, 1.0f);
    const auto width = sanitised(profile.width, 0.0f, 1.0f);
    const auto earlyMix = sanitised(profile.earlyMix, 0.0f, 1.0f);
    const auto lateMix = sanitised(profile.lateMix, 0.0f, 1.0f);
    const auto clarity = sanitised(profile.clarity, -1.0f, 1.0f);
    const auto transient = sanitised(profile.transientFocus, -1.0f, 1.0f);
    const auto modulation = sanitised(profile.tailStructure.modulationHint, 0.0f, 1.0f);
    const auto tilt = sanitised(profile.spectralTilt, -1.0f, 1.0f);

    ProfileBlendSource source;
    // The four weighting fields keep the profile's own values, not the family fallbacks, so a
    // profile whose lateMix is 0 adds nothing through lateMix to importedBlendWeight even though
    // its target takes the row's lateMix.
    source.analysisConfidence = sanitised(profile.analysisConfidence, 0.0f, 1.0f);
    source.lateMix = lateMix;
    source.spaceSize = size;
    source.density = density;

    auto& t = source.target;
    // An unsigned field counts as present only when above zero; a zero means the family row
    // supplies the value, e.g. decay 0 in a hall profile gives 3.00044 s.
    t.predelayMs = presentOr(predelay, predelay > 0.0f, row.predelayMs);
    t.decaySeconds = presentOr(decay, decay > 0.0f, row.decaySeconds);
    t.spaceSize = clamp01(presentOr(size, size > 0.0f, row.spaceSize));
    t.distanceReferenceMeters = presentOr(distance, distance > 0.0f, row.distanceReferenceMeters);
    t.density = clamp01(presentOr(density, density > 0.0f, row.density));
    t.diffusion = clamp01(presentOr(diffusion, diffusion > 0.0f, row.diffusion));
    t.damping = clamp01(presentOr(damping, damping > 0.0f, row.damping));
    t.width = clamp01(presentOr(width, width > 0.0f, row.width));
    t.earlyMix = clamp01(presentOr(earlyMix, earlyMix > 0.0f, row.earlyMix));
    t.lateMix = clamp01(presentOr(lateMix, lateMix > 0.0f, row.lateMix));
    // Clarity and tilt are signed, so only an exact zero falls back to the row and a negative
    // value is kept.
    t.clarity = clampSafe(presentOr(clarity, clarity != 0.0f, row.clarity), -1.0f, 1.0f);
    t.transientFocus = clamp01(presentOr(transient, transient > 0.0f, row.transientFocus));
    t.modulation = clamp01(presentOr(modulation, modulation > 0.0f, row.modulation));
    // Tilt is held to -1..1 and scaled by 10, so a present tilt lies within -10..10 dB, e.g. 0.4
    // gives 4 dB.
    t.tiltDb = presentOr(tilt * 10.0f, tilt != 0.0f, row.tiltDb);
    return source;
}

FamilyWeights familyVoicingWeights(int stockIndex, const VoicingFeatures& features) noexcept
{
    // Profile fields arrive here from files too: hold each to its range so that
    // no infinity can turn the normalisation into NaN.
    const VoicingFeatures f{sanitised(features.spaceSize, 0.0f, 1.0f),
                            sanitised(features.distance, 0.0f, 20.0f),
                            sanitised(features.density, 0.0f, 1.0f), sanitised(features.width, 0.0f, 1.0f),
                            sanitised(features.clarity, -1.0f, 1.0f)};
    const auto S = f.spaceSize;
    // Distance is divided by its 20 m ceiling so D is 0..1, e.g. 5 m gives D 0.25 and F 0.75; N
    // and F are 1 - S and 1 - D.
    const auto D = clamp01(f.distance / 20.0f);
    const auto N = 1.0f - S;
    const auto F = 1.0f - D;
    // E maps clarity -1..1 onto 0..1 (clarity 0 gives 0.5), so H reaches its full 0.08 only at
    // clarity -1 and feeds the cathedral weight of Hall and Cathedral.
    const auto E = clamp01(f.clarity * 0.5f + 0.5f);
    const auto H = (1.0f - E) * 0.08f;
    const auto Lr = N * 0.12f * F;
    const auto density = f.density;
    const auto width = f.width;

    FamilyWeights w{}; // ambience, room, chamber, hall, cathedral, plate
    // The index is clamped, so a negative index voices Room and one above 5 voices Cathedral; the
    // cases follow stock order while each braced list is in family order.
    switch (std::clamp(stockIndex, 0, 5))
    {
    case 0: // Room
        // With every feature 0, S is 0 and N and F are 1, giving raw weights 0.94, 0.838, 0.1,
        // 0.03, 0.01, 0 that normalise to about 0.49 ambience and 0.44 room. The room term peaks
        // at size 0.42 and falls on either side.
        w = {(F * 0.42f + 0.58f) * (N * 0.82f) + 0.12f,
             (1.0f - 1.75f * std::abs(S - 0.42f)) * 0.22f + 0.7f + (1.0f - width) * 0.08f,
             S * 0.52f + 0.1f + width * 0.18f + density * 0.12f,
             S * 0.08f * D + 0.03f,
             S * 0.05f * D * width + 0.01f,
             0.0f};
        break;
    case 1: // Hall
        // Hall gives ambience no weight; Lr, N * 0.12 * F, lets a small, close space still reach a
        // room weight of 0.16.
        w = {0.0f,
             Lr + 0.04f,
             N * 0.44f + 0.2f + F * 0.14f + density * 0.08f,
             S * 0.44f + 0.7f + D * 0.18f + width * 0.08f,
             S * 0.38f + 0.1f + D * 0.24f + width * 0.12f + H,
             E * 0.14f + 0.05f + (1.0f - density) * 0.06f};
        break;
    case 2: // Plate
        w = {N * 0.18f + 0.04f + F * 0.08f,     0.0f,
             S * 0.24f + 0.12f + width * 0.14f, S * 0.12f + 0.05f + width * 0.08f,
             S * 0.04f * width + 0.02f,         density * 0.1f + E * 0.18f + 0.76f};
        break;
    case 3: // Ambience
        w = {N * 0.36f + 0.88f + F * 0.22f,
             N * 0.24f + 0.26f + F * 0.18f,
             width * 0.16f + 0.1f + S * 0.12f,
             S * 0.06f * D + 0.02f,
             0.0f,
             (1.0f - density) * E * 0.04f + 0.02f};
        break;
    case 4: // Chamber
        w = {N * 0.1f * F + 0.06f,
             Lr + 0.14f,
             N * 0.28f + 0.82f + width * 0.18f + density * 0.1f,
             S * 0.16f + 0.18f + D * 0.1f,
             S * 0.06f * width + 0.04f,
             E * 0.04f + 0.04f};
        break;
    default: // Cathedral
        w = {0.0f,
             N * 0.05f * F + 0.02f,
             S * 0.08f + 0.1f,
             S * 0.24f + 0.28f + D * 0.14f,
             S * 0.42f + 0.82f + D * 0.22f + width * 0.14f + H,
             E * 0.05f + 0.03f};
        break;
    }

    // Negative raw weights count as zero here and the rest are divided by their sum, so the sums
    // above need not add to 1.
    normaliseFamilyWeights(w);
    return w;
}

CharacterVoicing characterFromFamilyWeights(const FamilyWeights& weights) noexcept
{
    CharacterVoicing result;
    for (int family = 0; family < spaceFamilyCount; ++family)
    {
        const auto w = weights[static_cast<std::size_t>(family)];
        // Zero, negative and NaN weights are all skipped; the result starts from the all-zero
        // defaults, so each field is just the weighted sum of the rows.
        if (!(w > 0.0f))
            continue;

        const auto& row = familyVoicingForFamily(family).voicing;
        // Only the fields listed in voicingFields are summed, so a field added to CharacterVoicing
        // but not to that list stays at zero.
        for (const auto field : voicingFields)
            result.*field += w * (row.*field);
    }
    return result;
}

CharacterVoicing interpolateCharacter(const CharacterVoicing& a, const CharacterVoicing& b, float t) noexcept
{
    CharacterVoicing result;
    for (const auto field : voicingFields)
        result.*field = lerp(a.*field, b.*field, t);
    return result;
}

float importedBlendWeight(const ProfileBlendSource& p, bool sameCharacter, float amount) noexcept
{
    // The amount is capped at 1 but not floored; anything at or below 1e-4, including negative and
    // NaN amounts, pulls nothing.
    const auto a = std::min(amount, 1.0f);
    if (!(a > 1.0e-4f))
        return 0.0f;

    // The 0.82 power raises small amounts, e.g. 0.5 becomes about 0.566.
    const auto x = std::pow(a, 0.82f);
    // Confidence 0.8 and the other three fields at 0.5 give r = 0.3 + 0.176 + 0.09 + 0.06 + 0.05 =
    // 0.676; all four at 1 give exactly the 0.92 ceiling.
    const auto r = clampSafe(0.3f + 0.22f * p.analysisConfidence + 0.18f * p.lateMix + 0.12f * p.spaceSize +
                                 0.1f * p.density,
                             0.28f, 0.92f);
    auto w = x * r;
    // With one Character the pull is scaled by 0.96 to 1.24; from the example, 0.566 * 0.676 =
    // 0.383 becomes about 0.428, and at amount 1 with r 0.92 it clamps to 1.
    if (sameCharacter)
        w = clamp01((0.96f + 0.28f * x) * w);
    return w;
}

float importedBlendWeight(const DnaProfile& profile, bool sameCharacter, float amount)
{
    return importedBlendWeight(makeProfileBlendSource(profile), sameCharacter, amount);
}

CharacterVoicing blendCharacters(int primaryIndex, int secondaryIndex, float morph,
                                 const VoicingFeatures& features, const ProfileBlendSource* source) noexcept
{
    const auto m = clamp01(morph);
    auto result = characterFromFamilyWeights(familyVoicingWeights(primaryIndex, features));

    // When both indices match, morph does not move between stock Characters and only drives the
    // profile pull below.
    if (primaryIndex != secondaryIndex)
    {
        const auto other = characterFromFamilyWeights(familyVoicingWeights(secondaryIndex, features));
        result = interpolateCharacter(result, other, m);
    }

    if (source != nullptr)
    {
        // The same morph amount serves as the profile amount.
        const auto e = importedBlendWeight(*source, primaryIndex == secondaryIndex, m);
        if (e > 1.0e-4f)
            result = interpolateCharacter(result, source->target, e);
    }
    return result;
}

CharacterVoicing blendCharacters(int primaryIndex, int secondaryIndex, float morph,
                                 const VoicingFeatures& features, const DnaProfile* profile)
{
    // A null or invalid profile voices exactly as with no profile.
    if (profile == nullptr || !profile->valid)
        return blendCharacters(primaryIndex, secondaryIndex, morph, features, nullptr);

    // The source lives on this stack frame for the call; building it looks up the family name,
    // which is why this overload is not noexcept.
    const auto source = makeProfileBlendSource(*profile);
    return blendCharacters(primaryIndex, secondaryIndex, morph, features, &source);
}

CharacterVoicing blendCharacters(int primaryIndex, int secondaryIndex, float morph,
                                 const VoicingFeatures& features, std::nullptr_t) noexcept
{
    // The cast picks the ProfileBlendSource overload, so a bare nullptr argument lands here and
    // not ambiguously between the two pointer overloads.
    return blendCharacters(primaryIndex, secondaryIndex, morph, features,
                           static_cast<const ProfileBlendSource*>(nullptr));
}

} // namespace tarnwhistle
