#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tarnwhistle
{

/** One stock Character: the numbers the engine interpolates between the primary
    and the morph target, and the shape of its generated early pattern. */
struct StockCharacter
{
    const char* name;
    float decayBaseSeconds;
    float earlyTimeBaseMs;
    float earlySpreadBaseMs;
    float releaseBaseMs;
    float earlyGainBase;
    float lateGainBase;
    float tapCrossfeedBase;
    float tapTimeBase;
    float outputDiffuserTimeBase;
    float diffuserShapeBase;
    float inputDiffuserTimeBase;
    float networkSizeBase;
    float lateInputBase;
    float highShelfBaseDb;
    float lowShelfBaseDb;
    float decayScaleBase;
    float dampingBase;
    float modulationBase;
    float companionBase;
    float bloomBodyBase;
    float bloomDriveBase;
    float bloomSpreadBase;
    float patternDelayScale;
    float patternGainShape;
    float patternJitter;
    float patternDiffusionOffset;
    float patternWidthOffset;
};

inline constexpr int stockCharacterCount = 6;

/** The six stock Characters in parameter-choice order: Room, Hall, Plate,
    Ambience, Chamber, Cathedral. */
const std::array<StockCharacter, stockCharacterCount>& stockCharacterTable() noexcept;

/** The stock row of an index, clamped into 0..5 (a negative index is Room). */
const StockCharacter& stockCharacter(int index) noexcept;

/** The six stock Character names in parameter-choice order. */
juce::StringArray stockCharacterNames();

/** The stock Character name that free text (a user Character's name, a family
    text) denotes, or an empty string. Every part of the plug-in that maps text
    to a family goes through this one rule, so the processor voices the family
    that the windows show. */
juce::String resolveStockCharacterName(const juce::String& text);

} // namespace tarnwhistle
