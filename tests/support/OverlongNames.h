#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace tarnwhistle::test
{

/** A file name as a hostile IR pack or copied folder may hold it: each of its
    characters written in an overlong four-byte form ("4" as F0 80 80 B4). The
    framework's folder listing decodes such a name into a buffer sized for the
    short text and then copies all the bytes into it. These names cannot become
    a juce::File, so paths here are raw bytes. */
std::string overlongName(char character, int length = 60);

/** Writes count small files with distinct overlong names of 60 characters into
    folder (created if missing); returns their raw paths. */
std::vector<std::string> writeOverlongNamedFiles(const juce::File& folder, int count = 3);

/** A folder with an overlong name in parent, holding one file of such a name;
    returns the folder's raw path. */
std::string makeOverlongNamedFolder(const juce::File& parent);

/** The raw path of name inside folder: names that are not UTF-8 cannot be
    joined to a juce::File. */
std::string rawChild(const juce::File& folder, const std::string& name);

/** Writes a one-byte file at the raw path; false when it could not. */
bool writeRawFile(const std::string& path);

/** True when something, a link too, is at the raw path. */
bool rawPathExists(const std::string& path);

} // namespace tarnwhistle::test
