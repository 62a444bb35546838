#pragma once

#include "analysis/IrAnalysisFeatures.h"
#include "voicing/CharacterVoicing.h"

namespace tarnwhistle
{

/** The voicing that a captured IR gives the engine: each value scaled from the
    measurements, then nudged toward its family's typical shape. A family outside
    0..5 gets no nudge. */
CharacterVoicing mapFeaturesToCharacter(const IrAnalysisFeatures& features, int family) noexcept;

} // namespace tarnwhistle
