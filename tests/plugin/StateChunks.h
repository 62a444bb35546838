#pragma once

#include "plugin/SkelvaneAudioProcessor.h"
#include "plugin/StateChunkReader.h"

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

/** The chunk the processor hands a host that saves its session. */
inline juce::MemoryBlock save(SkelvaneAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

/** The chunk's tree as the processor's gate and reader take it; an invalid tree
    for a chunk they refuse. */
inline juce::ValueTree treeOf(const juce::MemoryBlock& chunk)
{
    const auto xml = readStateChunkXml(chunk.getData(), static_cast<int>(chunk.getSize()));
    return xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
}

} // namespace tarnwhistle::test
