/*
 * Builds the per-user data path two folders below the platform's application data folder; nothing
 * is created.
 */
#include "library/DataRoot.h"

namespace tarnwhistle
{

juce::File getDataDirectory()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Velmor Audio")
        .getChildFile("Tarnwhistle");
}

} // namespace tarnwhistle
