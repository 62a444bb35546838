#pragma once

#include "records/DnaProfile.h"

namespace tarnwhistle
{

/** A profile as the JSON object that manifests and DNA exports carry. */
juce::var dnaProfileToJson(const DnaProfile& profile);
juce::var earlyTapsToJson(const std::vector<EarlyTap>& taps);
juce::var tailStructureToJson(const TailStructure& tail);

/** The reverse; never fails: anything unreadable gives the field's default, and a
    value that is not an object gives the default (invalid) profile. */
DnaProfile dnaProfileFromJson(const juce::var& value);
std::vector<EarlyTap> earlyTapsFromJson(const juce::var& value);
TailStructure tailStructureFromJson(const juce::var& value);

} // namespace tarnwhistle
