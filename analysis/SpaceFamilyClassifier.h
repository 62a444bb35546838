#pragma once

#include "analysis/IrAnalysisFeatures.h"
#include "voicing/FamilyWeights.h"

namespace tarnwhistle
{

/** Which space family an IR belongs to, how much of each family it has and how
    sure the rules are. */
struct SpaceFamilyClassification
{
    /** A SpaceFamily index. */
    int family = 1;
    /** Non-negative, summing to 1, in SpaceFamily order. */
    FamilyWeights weights{0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    /** 0.42..0.96. */
    float confidence = 0.42f;
};

/** Decides the family by fixed rules on the measurements, lowering the
    confidence for a noisy or unstable tail. */
SpaceFamilyClassification classifySpaceFamily(const IrAnalysisFeatures& features) noexcept;

} // namespace tarnwhistle
