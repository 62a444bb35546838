#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** A file stem in the one form that split-set names are compared in: lower case,
    separators and brackets turned into single "_", no "_" at either end. */
juce::String normaliseIrFileStem(const juce::String& text);

/** The text without leading and trailing "_" and surrounding white space. */
juce::String trimUnderscores(const juce::String& text);

} // namespace tarnwhistle
