#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwhistle
{

/** True only for a regular file (after following symbolic links). A FIFO, device
    or socket named like one of our files would block or flood the thread that
    opens it, so nothing from outside is opened unless this holds. */
bool isRegularFile(const juce::File& file);

/** The whole file as UTF-8 bytes when it is a regular file of at most maxBytes;
    nothing otherwise. */
std::optional<juce::MemoryBlock> readRegularFileBytes(const juce::File& file, juce::int64 maxBytes);

} // namespace tarnwhistle
