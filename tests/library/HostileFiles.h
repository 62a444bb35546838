#pragma once

#include <juce_core/juce_core.h>

#include <fstream>
#include <sys/stat.h>

namespace tarnwhistle::test
{

/** A file of the given length made with one seek, so the disk holds almost none
    of it. */
inline bool writeSparseFile(const juce::File& file, juce::int64 length)
{
    file.getParentDirectory().createDirectory();
    std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.seekp(std::streamoff(length - 1));
    out.put('\0');
    return out.good();
}

inline juce::String nestedBrackets(int depth)
{
    return juce::String::repeatedString("[", depth) + juce::String::repeatedString("]", depth);
}

/** A named pipe: opening it for reading would wait for a writer forever. */
inline bool makePipe(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return ::mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0;
}

} // namespace tarnwhistle::test
