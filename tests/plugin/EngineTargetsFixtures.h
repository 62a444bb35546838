/*
 * Hand-filled engine targets for tests that drive the engine directly. defaultEngineTargets sets
 * every field to a plain Hall voicing. worstCaseEngineTargets starts from it and pushes the delay,
 * decay, diffuser and network terms to their extremes. Sample counts come from the millisecond
 * fields at the given rate, so they must be recomputed whenever those fields change.
 */
#pragma once

#include "plugin/engine/EngineTargets.h"

namespace tarnwhistle::test
{

/** Targets as the default parameters voice them (Hall, nothing driving), filled
    by hand so the engine can be exercised without the voicing code. */
inline EngineTargets defaultEngineTargets(double sampleRate)
{
    EngineTargets t;
    t.distance = 2.5f;
    t.spaceSize = 0.55f;
    t.density = 0.6f;
    t.width = 0.7f;
    t.mix = 0.52f;
    t.clarity = 0.15f;
    t.transient = 0.1f;
    t.msBalance = 0.0f;
    t.characterIndex = 1;
    t.morphTargetIndex = 1;
    t.outputGain = 1.0f;
    t.distanceDelayMs = 9.0f;
    t.predelayMs = 22.0f;
    t.earlyTimeMs = 30.0f;
    t.earlySpreadMs = 20.0f;
    t.envelopeReleaseMs = 12.0f;
    t.decaySeconds = 2.8f;
    t.lowDecaySeconds = 2.9f;
    t.earlyGain = 0.8f;
    t.lateGain = 1.2f;
    t.lateInputDrive = 0.95f;
    t.tapTimeScale = 1.9f;
    t.tapCrossfeed = 0.2f;
    t.midGainScale = 1.0f;
    t.sideGainScale = 1.1f;
    t.lowShelfDb = 1.5f;
    t.highShelfDb = 0.4f;
    t.wetTrim = 0.94f;
    t.dryGain = 0.96f;
    t.dryToneHz = 18500.0f;
    t.inputDiffuserTimeScale = 1.1f;
    t.inputDiffusion = 0.6f;
    t.networkSizeScale = 1.05f;
    t.inputDiffuserSkew = 0.05f;
    t.outputDiffuserTimeScale = 1.2f;
    t.diffuserDryShare = 0.25f;
    t.diffuserCrossfeed = 0.12f;
    t.decayScale = 1.1f;
    t.dampingScale = 1.0f;
    t.modulationDepth = 1.1f;
    t.companionScale = 1.0f;
    t.bloomBody = 0.5f;
    t.bloomDrive = 0.4f;
    t.bloomSpread = 0.5f;
    // The ten listed delays fill the taps in rising order; gains run 0.8, 0.65, 0.5 for the first
    // three, then 0.3 - 0.02k, so 0.24 at k = 3 down to 0.12 at k = 9, and pans alternate -0.4 on
    // even k and 0.4 on odd.
    const float tapDelays[EngineTargets::maxTaps] = {7, 15, 23, 31, 45, 60, 76, 93, 110, 128};
    for (int k = 0; k < EngineTargets::maxTaps; ++k)
    {
        auto& tap = t.earlyTaps[static_cast<std::size_t>(k)];
        tap.delayMs = tapDelays[k];
        tap.gain = k < 3 ? 0.8f - 0.15f * static_cast<float>(k) : 0.3f - 0.02f * static_cast<float>(k);
        tap.pan = (k % 2 == 1 ? 1.0f : -1.0f) * 0.4f;
        tap.width = 0.4f;
        tap.diffusion = 0.3f;
    }
    t.tapCount = EngineTargets::maxTaps;
    t.lowRt = 3.2f;
    t.midRt = 2.6f;
    t.highRt = 1.6f;
    t.stereoWidth = 0.7f;
    t.modulationHint = 0.35f;
    // At 48 kHz, 9 ms gives 432 samples and 22 ms gives 1056.
    t.distanceDelaySamples = static_cast<float>(t.distanceDelayMs * 0.001 * sampleRate);
    t.predelaySamples = static_cast<float>(t.predelayMs * 0.001 * sampleRate);
    return t;
}

/** The heaviest voicing: the longest, densest, widest and darkest corner, every
    network term at the end of its range that costs or rings the most. */
inline EngineTargets worstCaseEngineTargets(double sampleRate)
{
    // Fields not set below, such as mix, earlyGain, the shelves, wetTrim, dryGain and the early
    // taps, keep their default values.
    EngineTargets t = defaultEngineTargets(sampleRate);
    t.distance = 20.0f;
    t.spaceSize = 1.0f;
    t.density = 1.0f;
    t.width = 1.0f;
    t.clarity = -1.0f;
    t.transient = -1.0f;
    t.characterIndex = 5;
    t.morphTargetIndex = 5;
    // These values and the decay, diffuser, scale, modulation and companion terms below sit at the
    // ends of the ranges the random sweep in EngineTargetsTest accepts, e.g. 68 ms distance delay
    // and 16 s decay.
    t.distanceDelayMs = 68.0f;
    t.predelayMs = 120.0f;
    t.earlyTimeMs = 240.0f;
    t.earlySpreadMs = 44.0f;
    t.envelopeReleaseMs = 24.0f;
    t.decaySeconds = 16.0f;
    t.lowDecaySeconds = 12.5f;
    t.lateGain = 1.95f;
    t.lateInputDrive = 1.24f;
    t.tapTimeScale = 4.0f;
    t.inputDiffuserTimeScale = 2.4f;
    t.inputDiffusion = 0.84f;
    t.networkSizeScale = 3.8f;
    t.inputDiffuserSkew = 1.0f;
    t.outputDiffuserTimeScale = 4.4f;
    t.diffuserDryShare = 0.1f;
    t.diffuserCrossfeed = 0.2f;
    t.decayScale = 3.3f;
    t.dampingScale = 1.9f;
    t.modulationDepth = 2.35f;
    t.companionScale = 2.4f;
    t.bloomBody = 1.0f;
    t.bloomDrive = 1.0f;
    t.bloomSpread = 1.0f;
    t.lowRt = 12.0f;
    t.midRt = 10.0f;
    t.highRt = 8.0f;
    t.stereoWidth = 1.0f;
    t.modulationHint = 1.0f;
    // Recomputed because both delays changed above: at 48 kHz, 68 ms is 3264 samples and 120 ms is
    // 5760.
    t.distanceDelaySamples = static_cast<float>(t.distanceDelayMs * 0.001 * sampleRate);
    t.predelaySamples = static_cast<float>(t.predelayMs * 0.001 * sampleRate);
    return t;
}

} // namespace tarnwhistle::test
