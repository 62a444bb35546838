#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle::test
{

/** A data folder that cannot be made: a regular file stands where the folder
    that holds it should be, so every store operation fails with failureText,
    as its first step cannot make the data folder. The older data folder holds
    two library entries (one a favourite), a scene and a Hall Character. Made
    inside a temporary home, before anything reaches the stores. */
class BlockedDataFolder
{
public:
    BlockedDataFolder();

    /** The file in the way goes, and the data folder is made holding what the
        older folder holds: from here on the stores list it. */
    void arrives();

    static constexpr const char* failureText = "Could not create Tarnwhistle data directory";

    const juce::File root;
    const juce::File older;

private:
    JUCE_DECLARE_NON_COPYABLE(BlockedDataFolder)
};

} // namespace tarnwhistle::test
