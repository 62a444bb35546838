/*
 * Chooses two stock Characters from family weights. Each of the six scores is its own family's
 * weight plus fixed fractions of related families. The indices are ranked by score, and the top
 * two become the choice, with a morph amount taken from the runner-up's share of their combined
 * score.
 */
#include "analysis/StockCharacterChoice.h"

#include "records/SafeNumbers.h"
#include "voicing/FamilyVoicing.h"

#include <algorithm>
#include <numeric>

namespace tarnwhistle
{

namespace
{
// The weight is read at the family's enumerator value, so FamilyWeights follows SpaceFamily's
// order.
float weightOf(const FamilyWeights& w, SpaceFamily family) noexcept
{
    return w[static_cast<std::size_t>(family)];
}
} // namespace

std::array<float, 6> scoreStockCharacters(const FamilyWeights& w) noexcept
{
    const auto ambience = weightOf(w, SpaceFamily::ambience);
    const auto room = weightOf(w, SpaceFamily::room);
    const auto chamber = weightOf(w, SpaceFamily::chamber);
    const auto hall = weightOf(w, SpaceFamily::hall);
    const auto cathedral = weightOf(w, SpaceFamily::cathedral);
    const auto plate = weightOf(w, SpaceFamily::plate);

    return {
        room + 0.36f * ambience + 0.18f * chamber,              // Room
        hall + 0.32f * cathedral + 0.2f * chamber,              // Hall
        plate + 0.06f * ambience + 0.08f * chamber,             // Plate
        ambience + 0.22f * room,                                // Ambience
        chamber + 0.2f * room + 0.18f * hall + 0.1f * ambience, // Chamber
        cathedral + 0.28f * hall + 0.1f * chamber,              // Cathedral
    };
}

StockCharacterChoice chooseStockCharacters(const SpaceFamilyClassification& classification) noexcept
{
    const auto scores = scoreStockCharacters(classification.weights);

    std::array<int, 6> order{};
    // A stable sort of indices 0..5, descending by score, keeps ties in stock order; equal Room
    // and Hall scores make Room the primary.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&scores](int a, int b)
                     { return scores[static_cast<std::size_t>(a)] > scores[static_cast<std::size_t>(b)]; });

    const auto first = scores[static_cast<std::size_t>(order[0])];
    const auto second = scores[static_cast<std::size_t>(order[1])];

    const auto family = classification.family;
    // Ambience, chamber and cathedral families get 0.1 more morph.
    const auto inBetween = family == static_cast<int>(SpaceFamily::ambience) ||
                           family == static_cast<int>(SpaceFamily::chamber) ||
                           family == static_cast<int>(SpaceFamily::cathedral);
    const auto bonus = inBetween ? 0.1f : 0.0f;

    StockCharacterChoice choice;
    choice.primaryCharacterIndex = order[0];
    choice.secondaryCharacterIndex = order[1];
    // The second score never exceeds the first, so its share is at most 0.5: equal scores give
    // 0.12 + 0.35 = 0.47, or 0.57 with the bonus, and a lone winner gives 0.12. The 0.001 floor
    // covers two zero scores.
    choice.morphAmount =
        clampSafe(bonus + 0.12f + 0.7f * second / std::max(first + second, 0.001f), 0.08f, 0.82f);
    return choice;
}

} // namespace tarnwhistle
