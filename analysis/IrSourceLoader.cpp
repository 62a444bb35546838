/*
 * Turns a user-chosen path into one mono or stereo `IrSourceAudio`. A file is read and folded to
 * stereo, unless it is a mono member of a split set; in that case its folder is loaded instead. A
 * folder with one supported file loads that file. A folder with several files must form one split
 * set, and each part of the set is averaged to mono and panned into a stereo pair by its role.
 * `loadFile` and `loadFolder` call each other, and `loadIrSource` is the only entry point; it
 * turns any exception into a read error.
 */
#include "analysis/IrSourceLoader.h"

#include "analysis/IrFileReader.h"
#include "analysis/SplitChannelRole.h"
#include "analysis/SplitIrSet.h"
#include "analysis/StereoFoldDown.h"

#include <cmath>
#include <vector>

namespace tarnwhistle
{

namespace
{
const juce::String notFound{"IR source was not found"};
const juce::String noSupportedFiles{"No supported IR files were found in the folder"};
const juce::String noSingleSplitSet{"Could not determine a single split IR source from the folder"};
const juce::String rateMismatch{"Split IR files must use the same sample rate"};
const juce::String cannotRead{"Could not read IR audio"};

// Rates written as decimals by different tools may differ by a fraction of a hertz.
constexpr double sampleRateTolerance = 1.0;

// Equal-weight average of every channel, so a stereo part becomes (L + R) / 2.
juce::AudioBuffer<float> averageToMono(const juce::AudioBuffer<float>& samples)
{
    const auto channels = samples.getNumChannels();
    juce::AudioBuffer<float> mono(1, samples.getNumSamples());
    mono.clear();

    for (int ch = 0; ch < channels; ++ch)
        mono.addFrom(0, 0, samples, ch, 0, samples.getNumSamples(), 1.0f / static_cast<float>(channels));

    return mono;
}

struct MonoPart
{
    juce::AudioBuffer<float> samples;
    int role = 0;
};

// Reads every part in order and stops at the first failure, whose message the reader has already
// put into error. The first part's rate becomes the reference, and every later part must lie
// within 1 Hz of it.
std::optional<IrSourceAudio> loadSplitSet(const juce::File& folder, const std::vector<SplitIrPart>& group,
                                          juce::String& error)
{
    std::vector<MonoPart> parts;
    double rate = 0.0;
    int length = 0;

    for (const auto& part : group)
    {
        auto audio = readIrFile(part.file, error);
        if (!audio)
            return std::nullopt;

        // The `!(rate > 0.0)` test also fires for a zero or NaN rate, so the next part can still
        // set the reference.
        if (!(rate > 0.0))
            rate = audio->sampleRate;
        else if (std::abs(audio->sampleRate - rate) > sampleRateTolerance)
        {
            error = rateMismatch;
            return std::nullopt;
        }

        // The stereo result is as long as the longest part.
        length = juce::jmax(length, audio->samples.getNumSamples());
        parts.push_back({averageToMono(audio->samples), part.role});
    }

    IrSourceAudio source;
    source.samples.setSize(2, length);
    // Clearing first leaves shorter parts zero-padded at their ends, since each part is then added
    // only over its own length.
    source.samples.clear();

    for (const auto& part : parts)
    {
        // Each role's left and right gains decide where that mono part sits in the stereo pair.
        const auto gains = splitRoleGains(part.role);
        const auto partLength = part.samples.getNumSamples();
        source.samples.addFrom(0, 0, part.samples, 0, 0, partLength, gains.left);
        source.samples.addFrom(1, 0, part.samples, 0, 0, partLength, gains.right);
    }

    const auto& name = group.front().displayName;
    source.sampleRate = rate;
    source.sourceChannelCount = static_cast<int>(group.size());
    source.sourcePath = folder.getFullPathName();
    source.sourceName = (name.isNotEmpty() ? name : folder.getFileName()) + " split";
    source.isSplitSet = true;
    source.foldedDown = false;
    return source;
}

// Declared ahead because `loadFile` and `loadFolder` call each other.
std::optional<IrSourceAudio> loadFolder(const juce::File& folder, juce::String& error);

std::optional<IrSourceAudio> loadFile(const juce::File& file, juce::String& error)
{
    auto audio = readIrFile(file, error);
    if (!audio)
        return std::nullopt;

    // A mono file that is one channel of a split set stands for the whole set.
    const auto parent = file.getParentDirectory();
    // The switch to the folder happens only for a one-channel file whose split group has at least
    // two members.
    if (audio->channelCount == 1 && parent.isDirectory() && findSplitIrGroup(file).size() >= 2)
        return loadFolder(parent, error);

    IrSourceAudio source;
    source.samples = foldDownToStereo(audio->samples);
    source.sampleRate = audio->sampleRate;
    source.sourceChannelCount = audio->channelCount;
    source.sourcePath = file.getFullPathName();
    source.sourceName = file.getFileName();
    source.isSplitSet = false;
    // foldedDown is set only when the file had more than two channels.
    source.foldedDown = audio->channelCount > 2;
    return source;
}

std::optional<IrSourceAudio> loadFolder(const juce::File& folder, juce::String& error)
{
    const auto files = listSupportedIrFiles(folder);
    if (files.isEmpty())
    {
        error = noSupportedFiles;
        return std::nullopt;
    }

    // A folder holding exactly one supported file loads it as if that file had been picked.
    if (files.size() == 1)
        return loadFile(files.getFirst(), error);

    // With two or more files, an empty group means that no single split set could be picked out.
    const auto group = findSplitIrGroup(folder);
    if (group.empty())
    {
        error = noSingleSplitSet;
        return std::nullopt;
    }

    return loadSplitSet(folder, group, error);
}

} // namespace

std::optional<IrSourceAudio> loadIrSource(const juce::File& path, juce::String& error)
{
    // The path counts as present when it either exists or is a directory.
    if (!path.exists() && !path.isDirectory())
    {
        error = notFound;
        return std::nullopt;
    }

    try
    {
        return path.isDirectory() ? loadFolder(path, error) : loadFile(path, error);
    }
    catch (...)
    {
        // Only memory can run out here: every read already reports its own failures.
        error = cannotRead;
        return std::nullopt;
    }
}

} // namespace tarnwhistle
