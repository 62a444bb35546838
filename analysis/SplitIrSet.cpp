#include "analysis/SplitIrSet.h"

#include "analysis/IrFileGate.h"
#include "analysis/IrFileReader.h"
#include "analysis/IrFileStem.h"
#include "analysis/SplitChannelRole.h"
#include "records/DisplayName.h"

#include <algorithm>
#include <map>

namespace tarnwhistle
{

namespace
{
bool makePart(const juce::File& file, const juce::String& stem, const SplitChannelSuffix& row,
              SplitIrPart& part)
{
    const auto rest = trimUnderscores(stem.dropLastCharacters(juce::String(row.suffix).length()));
    if (rest.isEmpty())
        return false;

    part = {file, row.role, rest, makeDisplayName(rest)};
    return true;
}
} // namespace

bool parseSplitIrFileName(const juce::File& file, SplitIrPart& part)
{
    if (!file.existsAsFile() || !isSupportedIrExtension(file.getFileExtension()))
        return false;

    const auto stem = normaliseIrFileStem(file.getFileNameWithoutExtension());
    if (stem.isEmpty())
        return false;

    for (const auto& row : splitChannelSuffixes)
        if (stem.endsWith(row.suffix) && makePart(file, stem, row, part))
            return true;

    // Among the short suffixes the first match decides, even when it leaves no
    // stem: "_l" alone is not a channel of anything.
    for (const auto& row : splitChannelShortSuffixes)
        if (stem.endsWith(row.suffix))
            return makePart(file, stem, row, part);

    return false;
}

int splitRoleSortOrder(int role) noexcept
{
    return (role >= 1 && role <= 7) ? role : 0;
}

bool compareSplitParts(const SplitIrPart& a, const SplitIrPart& b)
{
    const auto orderA = splitRoleSortOrder(a.role);
    const auto orderB = splitRoleSortOrder(b.role);
    if (orderA != orderB)
        return orderA < orderB;

    return a.file.getFileName().compare(b.file.getFileName()) < 0;
}

std::vector<SplitIrPart> uniqueSplitPartsByRole(std::vector<SplitIrPart> parts)
{
    std::stable_sort(parts.begin(), parts.end(), compareSplitParts);

    std::vector<SplitIrPart> unique;
    for (auto& part : parts)
        if (unique.empty() || splitRoleSortOrder(unique.back().role) != splitRoleSortOrder(part.role))
            unique.push_back(std::move(part));

    return unique;
}

std::vector<SplitIrPart> filterSplitGroup(const std::vector<SplitIrPart>& parts, const juce::String& stem)
{
    if (stem.isEmpty())
        return {};

    std::vector<SplitIrPart> group;
    for (const auto& part : parts)
        if (part.stem == stem)
            group.push_back(part);

    return uniqueSplitPartsByRole(std::move(group));
}

std::vector<SplitIrPart> findSplitIrGroup(const juce::File& path)
{
    const auto isFolder = path.isDirectory();
    const auto folder = isFolder ? path : path.getParentDirectory();
    if (!folder.isDirectory())
        return {};

    // A file the gate refuses could never be read as a part; counting it would
    // make a whole file beside it fail to load. Only its admission is wanted
    // here, so one FLAC frame is counted at most.
    std::vector<SplitIrPart> parts;
    for (const auto& file : listSupportedIrFiles(folder))
    {
        SplitIrPart part;
        if (parseSplitIrFileName(file, part) && admitIrFile(file, 1).admitted)
            parts.push_back(std::move(part));
    }

    if (parts.empty())
        return {};

    juce::String key;
    if (isFolder)
    {
        key = normaliseIrFileStem(folder.getFileName());
    }
    else
    {
        SplitIrPart own;
        key = parseSplitIrFileName(path, own) ? own.stem
                                              : normaliseIrFileStem(path.getFileNameWithoutExtension());
    }

    auto group = filterSplitGroup(parts, key);
    if (group.size() >= 2)
        return group;

    if (path.existsAsFile())
        return {};

    // A folder named after none of its sets: take the one largest set, if it is
    // a real set and no other is as large.
    std::map<juce::String, size_t> sizes;
    for (const auto& part : parts)
        if (sizes.find(part.stem) == sizes.end())
            sizes[part.stem] = filterSplitGroup(parts, part.stem).size();

    juce::String best;
    size_t bestSize = 0;
    bool tied = false;
    for (const auto& [stem, size] : sizes)
    {
        if (size > bestSize)
        {
            best = stem;
            bestSize = size;
            tied = false;
        }
        else if (size == bestSize)
        {
            tied = true;
        }
    }

    if (bestSize < 2 || tied)
        return {};

    return filterSplitGroup(parts, best);
}

} // namespace tarnwhistle
