#pragma once

#include "records/DnaProfile.h"
#include "voicing/CharacterVoicing.h"
#include "voicing/FamilyWeights.h"

#include <cstddef>

namespace tarnwhistle
{

/** What the Character blend needs of a profile, as plain numbers: the four
    fields that weigh it, and the voicing it pulls toward (each field the
    profile's own value when present, else its family row's, clamped). Built on
    the message thread, where the family name can be looked up; finite and
    inside the documented ranges whatever the profile held. */
struct ProfileBlendSource
{
    float analysisConfidence = 0.0f;
    float lateMix = 0.0f;
    float spaceSize = 0.0f;
    float density = 0.0f;
    CharacterVoicing target;
};

/** Builds the blend source of a profile (its validity flag is not looked at).
    Looks the family name up, so not for the audio thread. */
ProfileBlendSource makeProfileBlendSource(const DnaProfile& profile);

/** Family weights of a stock Character shaped by the live values; non-negative,
    summing to 1, in SpaceFamily order. */
FamilyWeights familyVoicingWeights(int stockIndex, const VoicingFeatures& features) noexcept;

/** The sum of the family rows weighted by the positive weights. */
CharacterVoicing characterFromFamilyWeights(const FamilyWeights& weights) noexcept;

/** Every field linearly between a and b. */
CharacterVoicing interpolateCharacter(const CharacterVoicing& a, const CharacterVoicing& b, float t) noexcept;

/** How far a profile pulls the Character at a morph amount, 0..1. */
float importedBlendWeight(const ProfileBlendSource& source, bool sameCharacter, float amount) noexcept;
float importedBlendWeight(const DnaProfile& profile, bool sameCharacter, float amount);

/** The Character voicing of a primary and secondary stock Character at a morph
    amount, pulled toward a profile when one is given. The overload on the blend
    source is the one for the audio thread; the one on a profile ignores an
    invalid profile and looks its family up. */
CharacterVoicing blendCharacters(int primaryIndex, int secondaryIndex, float morph,
                                 const VoicingFeatures& features, const ProfileBlendSource* source) noexcept;
CharacterVoicing blendCharacters(int primaryIndex, int secondaryIndex, float morph,
                                 const VoicingFeatures& features, const DnaProfile* profile);
CharacterVoicing blendCharacters(int primaryIndex, int secondaryIndex, float morph,
                                 const VoicingFeatures& features, std::nullptr_t) noexcept;

} // namespace tarnwhistle
