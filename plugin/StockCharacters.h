#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** The six stock Character names in parameter-choice order. */
juce::StringArray stockCharacterNames();

} // namespace tarnwhistle
