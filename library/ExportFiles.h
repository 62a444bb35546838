#pragma once

#include "records/CharacterRow.h"
#include "records/LibraryEntry.h"

namespace tarnwhistle
{

/** A ".tarndna" file of one library entry at a place the user chose. */
juce::Result writeDnaExport(const LibraryEntry& entry, const juce::File& target);

/** A ".tarnchar" file of one Character at a place the user chose. */
juce::Result writeCharacterExport(const CharacterRow& row, const juce::File& target);

/** Reads a Character file the user chose; out is changed only on success. */
juce::Result readCharacterExport(const juce::File& source, CharacterRow& out);

} // namespace tarnwhistle
