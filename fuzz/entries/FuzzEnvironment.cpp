#include "fuzz/entries/FuzzEnvironment.h"

#include <juce_core/juce_core.h>
#include <unistd.h>

#include <cstdlib>

namespace tarnwhistle::fuzz
{

void useTemporaryHome()
{
    // The processor and the stores resolve the data folder from HOME; a fuzz run
    // must never touch the real user's library.
    const auto home =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("tarnwhistle-fuzz-home-" + juce::String(static_cast<int>(::getpid())));
    home.getChildFile(".config").createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
}

} // namespace tarnwhistle::fuzz
