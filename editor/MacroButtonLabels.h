#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tarnwhistle
{

/** The labels painted on the five macro buttons, in button order. */
extern const std::array<juce::String, 5> macroButtonLabels;

} // namespace tarnwhistle
