#pragma once

namespace tarnwhistle
{

/** The raw parameter values the engine targets read once per block (each in the
    parameter's own units), with the wet-only latch. The defaults are the
    parameters' defaults: they stand in for a parameter that is absent. */
struct EngineParameterValues
{
    float distance = 2.5f;
    float spaceSize = 0.55f;
    float density = 0.6f;
    float clarity = 0.15f;
    float transient = 0.1f;
    float earlyLevel = 0.72f;
    float spaceCharacter = 1.0f;
    float morphTargetCharacter = 2.0f;
    float morph = 0.25f;
    float lateLevel = 0.76f;
    float predelayMs = 22.0f;
    float msBalance = 0.0f;
    float width = 0.7f;
    float mix = 0.52f;
    float output = 0.0f;
    bool wetOnlyLatched = false;
};

} // namespace tarnwhistle
