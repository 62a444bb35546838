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

/** The most early taps, and the most tail envelope points, a stored profile holds.
    A file with more is damaged (reading would have to drop some and the next
    rewrite would lose them), and a profile with more is not written. */
inline constexpr int maxStoredProfilePoints = 256;

/** False when the profile object's tap or envelope list is longer than the cap. */
bool profileJsonFitsStoredLimits(const juce::var& value);

/** False when the profile holds more taps or envelope points than the cap. */
bool profileFitsStoredLimits(const DnaProfile& profile);

} // namespace tarnwhistle
