#pragma once

#include "analysis/IrFileAudio.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwhistle
{

/** The most seconds of any one IR file that are read. */
constexpr double maxIrFileSeconds = 18.0;

/** The most channels of any one IR file that are read; further channels are ignored. */
constexpr int maxIrFileChannels = 16;

/** True for ".wav", ".aif", ".aiff" and ".flac" in any letter case (the dot included). */
bool isSupportedIrExtension(const juce::String& extension);

/** The folder's direct child regular files (links followed) with a supported
    extension; empty when the folder is not a directory or could not be read
    whole. */
juce::Array<juce::File> listSupportedIrFiles(const juce::File& folder);

/** Reads at most the first 18 s and 16 channels of one WAV, AIFF or FLAC file.
    On failure returns nothing and sets error to the reason. Never throws. */
std::optional<IrFileAudio> readIrFile(const juce::File& file, juce::String& error);

} // namespace tarnwhistle
