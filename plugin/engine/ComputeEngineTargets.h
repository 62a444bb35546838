#pragma once

#include "plugin/engine/EngineParameterValues.h"
#include "plugin/engine/EngineProfileView.h"
#include "plugin/engine/EngineTargets.h"

namespace tarnwhistle
{

/** Everything the audio path reads during one block, from the raw parameter
    values, the imported profile and the embedded Character profile (with its
    blend). Safe on the audio thread: no allocation, no strings, no locks. */
EngineTargets computeEngineTargets(const EngineParameterValues& parameters, const EngineProfileView& imported,
                                   const EngineProfileView& embedded, double sampleRate) noexcept;

/** A choice value taken to the nearest integer, halves to even, clamped to 0..5. */
int stockIndexFromChoice(float value) noexcept;

} // namespace tarnwhistle
