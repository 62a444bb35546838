#pragma once

#include "analysis/SpaceFamilyClassifier.h"

#include <array>

namespace tarnwhistle
{

/** The two stock Characters a captured IR sits between, and how far toward the
    second. */
struct StockCharacterChoice
{
    int primaryCharacterIndex = 0;
    int secondaryCharacterIndex = 0;
    float morphAmount = 0.0f;
};

/** How well each stock Character (in stock order: Room, Hall, Plate, Ambience,
    Chamber, Cathedral) fits the family weights. */
std::array<float, 6> scoreStockCharacters(const FamilyWeights& weights) noexcept;

/** The best and second-best stock Characters (ties keep stock order) and the
    morph amount between them. */
StockCharacterChoice chooseStockCharacters(const SpaceFamilyClassification& classification) noexcept;

} // namespace tarnwhistle
