#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** True when a WAV or AIFF file's chunk headers hold values that the framework's
    readers would act on unsafely: a WAV format chunk claiming more than 64 bits
    per sample, or a metadata chunk that the reader buffers whole claiming more
    bytes than the file has. Any other file, and any file that cannot be read
    here, is left to the readers to judge. */
bool hasImplausibleIrHeader(const juce::File& file);

} // namespace tarnwhistle
