#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tarnwhistle
{

/** One early reflection of a profile. */
struct EarlyTap
{
    float delayMs = 0.0f;
    float gain = 0.0f;
    float pan = 0.0f;
    float width = 0.0f;
    float diffusion = 0.0f;
};

/** One point of a tail's level envelope. */
struct EnvelopePoint
{
    float timeMs = 0.0f;
    float levelDb = 0.0f;
};

/** How the tail of an impulse response behaves. */
struct TailStructure
{
    std::vector<EnvelopePoint> envelope;
    float lowRt = 0.0f;
    float midRt = 0.0f;
    float highRt = 0.0f;
    float stereoWidth = 0.0f;
    float modulationHint = 0.0f;
};

/** The analysed profile ("DNA") of one impulse response. A default profile was
    never analysed, and every consumer ignores a profile that is not valid. */
struct DnaProfile
{
    bool valid = false;
    juce::String sourcePath;
    juce::String sourceName;
    juce::String familyName;
    juce::String analysisNotes;
    float analysisConfidence = 0.0f;
    double sourceSampleRate = 0.0;
    int sourceChannelCount = 0;
    float inputPeak = 0.0f;
    float predelayMs = 0.0f;
    float decaySeconds = 0.0f;
    float directEnergyRatio = 0.0f;
    float earlyEnergyRatio = 0.0f;
    float lateEnergyRatio = 0.0f;
    float density = 0.0f;
    float diffusion = 0.0f;
    float width = 0.0f;
    float msBalance = 0.0f;
    float clarity = 0.0f;
    float transientFocus = 0.0f;
    float damping = 0.0f;
    float spectralTilt = 0.0f;
    float distanceReferenceMeters = 0.0f;
    float spaceSize = 0.0f;
    float earlyMix = 0.0f;
    float lateMix = 0.0f;
    std::vector<EarlyTap> earlyTaps;
    TailStructure tailStructure;
    int primaryCharacterIndex = 0;
    int secondaryCharacterIndex = 1;
    float morphAmount = 0.0f;
};

} // namespace tarnwhistle
