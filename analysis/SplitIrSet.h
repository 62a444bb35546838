#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tarnwhistle
{

/** One file of a split multichannel set: one loudspeaker channel of one IR. */
struct SplitIrPart
{
    juce::File file;
    /** A SplitChannelRole value. */
    int role = 0;
    /** The normalised file stem without its channel suffix; shared by the whole set. */
    juce::String stem;
    juce::String displayName;
};

/** True, with the part filled in, when the file is a supported IR whose name ends
    in a channel suffix after a non-empty stem. */
bool parseSplitIrFileName(const juce::File& file, SplitIrPart& part);

/** The order of roles within a set: front left first (with unknown roles), then
    front right, centre, LFE, surrounds and backs. */
int splitRoleSortOrder(int role) noexcept;

/** By role order, then by file name in code-point order. */
bool compareSplitParts(const SplitIrPart& a, const SplitIrPart& b);

/** The parts sorted, keeping the first of each role only. */
std::vector<SplitIrPart> uniqueSplitPartsByRole(std::vector<SplitIrPart> parts);

/** The parts of one stem, one per role; empty for an empty stem. */
std::vector<SplitIrPart> filterSplitGroup(const std::vector<SplitIrPart>& parts, const juce::String& stem);

/** The split set a file belongs to, or the one set a folder holds; empty when
    there is none or the folder's choice is ambiguous. A file the IR file gate
    refuses is no part of any set. */
std::vector<SplitIrPart> findSplitIrGroup(const juce::File& path);

} // namespace tarnwhistle
