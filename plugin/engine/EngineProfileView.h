#pragma once

#include "plugin/engine/EarlyPattern.h"
#include "records/DnaProfile.h"
#include "records/ProfileLimits.h"
#include "voicing/CharacterBlending.h"

#include <array>

namespace tarnwhistle
{

/** A profile as the audio thread reads it: plain numbers in fixed arrays, with the
    family already looked up, every number finite and in range and the lists
    capped. Built on the message thread whenever a profile changes; copying it
    allocates nothing. */
struct EngineProfileView
{
    bool valid = false;

    /** Weight of the profile when it is the embedded Character IR, 0..1. */
    float blend = 0.0f;

    ProfileBlendSource blendSource;

    /** The profile's early taps resampled to ten; only when it has any. */
    bool hasEarlyTaps = false;
    EarlyTapSet resampledEarlyTaps{};

    int envelopeCount = 0;
    std::array<EnvelopePoint, ProfileLimits::maxEnvelopePoints> envelope{};

    float lowRt = 0.0f;
    float midRt = 0.0f;
    float highRt = 0.0f;
    float stereoWidth = 0.0f;
    float modulationHint = 0.0f;
};

/** The view of a profile with its blend (clamped to 0..1); an invalid profile
    gives an invalid view. Message thread: looks names up and allocates. */
EngineProfileView makeEngineProfileView(const DnaProfile& profile, float blend = 1.0f);

} // namespace tarnwhistle
