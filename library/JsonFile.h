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

/** Writes text as UTF-8 without a byte-order mark through replaceFileWithBytes:
    the target changes only when every byte is on disk, so a failed write leaves
    the old file as it was. */
bool replaceFileWithText(const juce::File& target, const juce::String& text);

/** replaceFileWithText of the value's one-line JSON. */
bool writeJsonFile(const juce::File& target, const juce::var& value);

/** writeJsonFile for a file that is read back with readJsonFile: the one-line
    text, as it will be on disk, must pass the same gate (size cap, nesting) that
    reading it will, or nothing is written and the result is false. */
bool writeReadableJsonFile(const juce::File& target, const juce::var& value);

} // namespace tarnwhistle
