#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tarnwhistle
{

/** A raw file name as one line of text a person can read: every complete UTF-8
    character is kept, and every other byte, as well as each control byte (a
    name may hold a line break), is written as \xNN. The name is then text,
    even when its bytes are not UTF-8, and it can be found again by eye in a
    listing of its folder. */
juce::String escapedName(const char* raw, std::size_t length);

} // namespace tarnwhistle
