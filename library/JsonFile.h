#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** The one-line text every store file and history line is written in. */
juce::String toOneLineJson(const juce::var& value);

/** Parses store JSON: an object or array at the top, anything else (or broken or
    absurdly nested text) gives a void value. */
juce::var parseStoreJson(const juce::String& text);

/** parseStoreJson of a whole file; a missing or unreadable file gives void. */
juce::var readJsonFile(const juce::File& file);

/** Writes text as UTF-8 without a byte-order mark into a temporary file beside
    the target and moves it over the target only when every byte was written, so
    a failed write leaves the old file as it was. */
bool replaceFileWithText(const juce::File& target, const juce::String& text);

/** replaceFileWithText of the value's one-line JSON. */
bool writeJsonFile(const juce::File& target, const juce::var& value);

} // namespace tarnwhistle
