#pragma once

namespace tarnwhistle
{

/** The measurements of one impulse response that classification and the
    Character mapping read. A field the analysis does not reach keeps its preset. */
struct IrAnalysisFeatures
{
    float durationSeconds = 0.0f;
    float activeSeconds = 0.0f;
    float onsetMs = 0.0f;
    float peak = 0.0f;
    float directRatio = 0.0f;
    float earlyRatio = 0.0f;
    float lateRatio = 0.0f;
    float earlyToLateDb = 0.0f;
    float decaySeconds = 0.0f;
    float c50Db = 0.0f;
    float centreTimeMs = 0.0f;
    float densityEstimate = 0.45f;
    float diffusionEstimate = 0.45f;
    float centroidHz = 0.0f;
    float rolloffHz = 0.0f;
    float lateCentroidHz = 0.0f;
    float flatness = 0.0f;
    float lowShare = 0.0f;
    float midShare = 0.0f;
    float highShare = 0.0f;
    float stereoCorrelation = 1.0f;
    float sideToMidDb = -120.0f;
    float widthEstimate = 0.0f;
    float msBalanceEstimate = 0.0f;
    float tiltEstimate = 0.0f;
    float noiseFloorDb = -120.0f;
    float unstableShare = 0.0f;
};

} // namespace tarnwhistle
