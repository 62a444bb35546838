#pragma once

#include "records/CharacterRow.h"

namespace tarnwhistle
{

/** The Character Manager row a Character belongs to: its own row id, else the
    row of the stock Character its family (or name) denotes, else empty. */
juce::String characterRowId(const CharacterRow& row);

} // namespace tarnwhistle
