#pragma once

namespace tarnwhistle
{

/** The basic voicing of a Character: what the engine and the snapshot code read
    of a space, blended from family rows, stock Characters and captured profiles. */
struct CharacterVoicing
{
    float predelayMs = 0.0f;
    float decaySeconds = 0.0f;
    float spaceSize = 0.0f; // 0..1
    float distanceReferenceMeters = 0.0f;
    float density = 0.0f;        // 0..1
    float diffusion = 0.0f;      // 0..1
    float damping = 0.0f;        // 0..1
    float width = 0.0f;          // 0..1
    float earlyMix = 0.0f;       // 0..1
    float lateMix = 0.0f;        // 0..1
    float clarity = 0.0f;        // -1..1
    float transientFocus = 0.0f; // -1..1
    float modulation = 0.0f;     // 0..1
    float tiltDb = 0.0f;
};

/** The five live values that shape the family weights of a Character. */
struct VoicingFeatures
{
    float spaceSize = 0.0f; // 0..1
    float distance = 0.0f;  // metres, 0..20
    float density = 0.0f;   // 0..1
    float width = 0.0f;     // 0..1
    float clarity = 0.0f;   // -1..1
};

} // namespace tarnwhistle
