#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tarnwhistle
{

/** A raw file name (or a link's target) as one line of text a person can read:
    every printable UTF-8 character is kept, and every other byte is written as
    \xNN. That takes in bytes that are not UTF-8, control characters (a name
    may hold a line break), the characters that break or turn a line in an
    editor (line and paragraph separators, direction overrides), and the
    backslash itself, so that \xNN always stands for one escaped byte. The name
    is then text, even when its bytes are not UTF-8, and it can be found again
    by eye in a listing of its folder. */
juce::String escapedName(const char* raw, std::size_t length);

} // namespace tarnwhistle
