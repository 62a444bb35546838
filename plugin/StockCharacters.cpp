/*
 * Gives the six stock character names, each at its choice index.
 */
#include "plugin/StockCharacters.h"

namespace tarnwhistle
{

juce::StringArray stockCharacterNames()
{
    return { "Room", "Hall", "Plate", "Ambience", "Chamber", "Cathedral" };
}

} // namespace tarnwhistle
