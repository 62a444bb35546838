#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace tarnwhistle::test
{

/** A state chunk holding text as the framework's binary form does: a magic
    number, the length with the terminator, the text and the terminator. */
inline juce::MemoryBlock chunkOfText(const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(text.size() + 1));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return block;
}

} // namespace tarnwhistle::test
