#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwhistle
{

/** The one-line text every store file and history line is written in. */
juce::String toOneLineJson(const juce::var& value);

/** Parses store JSON: an object or array at the top, anything else (or broken or
    absurdly nested text) gives a void value. */
juce::var parseStoreJson(const juce::String& text);

/** parseStoreJson of a whole file; a missing or unreadable file, one that is
    not a regular file (a FIFO would block the thread for ever) or one larger than
    the store cap gives void. */
juce::var readJsonFile(const juce::File& file);

/** The text of a regular file of at most maxBytes that is valid UTF-8 (a leading
    byte-order mark is dropped); nothing otherwise. */
std::optional<juce::String> readStoreText(const juce::File& file, juce::int64 maxBytes);

/** Writes text as UTF-8 without a byte-order mark into a temporary file beside
    the target and moves it over the target only when every byte was written, so
    a failed write leaves the old file as it was. */
bool replaceFileWithText(const juce::File& target, const juce::String& text);

/** replaceFileWithText of the value's one-line JSON. */
bool writeJsonFile(const juce::File& target, const juce::var& value);

} // namespace tarnwhistle
