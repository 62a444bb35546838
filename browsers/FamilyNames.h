#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** The stock family that free text names ("Hall(2)+Big Church" is a Hall, "ambient
    wash" an Ambience), spelled as in the stock list; empty when it names none. */
juce::String canonicalFamilyName(juce::String text);

/** The index of the family that the text names among the stock Character names;
    Room (0) when it names none. */
int familyIndexOf(const juce::String& text);

} // namespace tarnwhistle
