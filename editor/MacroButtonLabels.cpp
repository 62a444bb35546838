/*
 * The five macro button labels, in the same order as the macro indices of macroSteps.
 */
#include "editor/MacroButtonLabels.h"

namespace tarnwhistle
{

const std::array<juce::String, 5> macroButtonLabels{"BACK IT UP", "STEP CLOSER", "FUSE DNA", "OPEN IT WIDE",
                                                    "FOCUS LOCK"};

} // namespace tarnwhistle
