#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** The per-user folder under which everything the plug-in keeps is stored. */
juce::File getDataDirectory();

} // namespace tarnwhistle
