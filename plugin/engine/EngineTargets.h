#pragma once

#include "records/DnaProfile.h"

#include <array>

namespace tarnwhistle
{

/** Everything the audio path reads during one block: gains, times, filter
    corners and shapes, worked out from the parameters and the active profiles
    (anew at a block where one of them has changed). Fixed-size so that it
    lives on the audio thread's stack without allocating. */
struct EngineTargets
{
    static constexpr int maxTaps = 10;
    static constexpr int maxEnvelopePoints = 6;

    float distance = 2.5f;
    float spaceSize = 0.55f;
    float density = 0.6f;
    float width = 0.7f;
    float mix = 0.52f;
    float clarity = 0.15f;
    float transient = 0.1f;
    float msBalance = 0.0f;
    int characterIndex = 1;
    int morphTargetIndex = 2;
    float morph = 0.25f;
    float characterMorph = 0.0f;
    float outputGain = 1.0f;

    float distanceDelayMs = 1.5f;
    float distanceDelaySamples = 0.0f;
    float predelayMs = 22.0f;
    float predelaySamples = 0.0f;
    float earlyTimeMs = 12.0f;
    float earlySpreadMs = 8.0f;
    float envelopeReleaseMs = 4.0f;
    float decaySeconds = 2.5f;
    float lowDecaySeconds = 0.18f;
    float earlyGain = 0.0f;
    float lateGain = 0.0f;
    float lateInputDrive = 0.0f;
    float tapTimeScale = 1.0f;
    float tapCrossfeed = 0.05f;
    float midGainScale = 1.0f;
    float sideGainScale = 1.0f;
    float lowShelfDb = 0.0f;
    float highShelfDb = 0.0f;
    float wetTrim = 0.9f;
    float dryGain = 1.0f;
    float dryToneHz = 20000.0f;
    float inputDiffuserTimeScale = 1.0f;
    float inputDiffusion = 0.3f;
    float networkSizeScale = 1.0f;
    float inputDiffuserSkew = 0.0f;
    float outputDiffuserTimeScale = 1.0f;
    float diffuserDryShare = 0.1f;
    float diffuserCrossfeed = 0.04f;
    float decayScale = 1.0f;
    float dampingScale = 1.0f;
    float modulationDepth = 1.0f;
    float companionScale = 1.0f;
    float bloomBody = 0.0f;
    float bloomDrive = 0.0f;
    float bloomSpread = 0.0f;

    std::array<EarlyTap, maxTaps> earlyTaps{};
    int tapCount = maxTaps;
    std::array<EnvelopePoint, maxEnvelopePoints> tailEnvelope{};
    int tailEnvelopeCount = maxEnvelopePoints;

    float lowRt = 0.0f;
    float midRt = 0.0f;
    float highRt = 0.0f;
    float stereoWidth = 0.0f;
    float modulationHint = 0.0f;
};

} // namespace tarnwhistle
