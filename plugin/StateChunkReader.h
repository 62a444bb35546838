#pragma once

#include "records/StateChunkLimit.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tarnwhistle
{

/** Checks a host state chunk (the framework's binary XML form: a magic number, a
    length, then UTF-8 text) before any parser sees it: its size, its header and
    the outside-text gate. Fails with the reason. */
juce::Result checkStateChunk(const void* data, int sizeInBytes);

/** The chunk's XML once checkStateChunk passes; nullptr otherwise. */
std::unique_ptr<juce::XmlElement> readStateChunkXml(const void* data, int sizeInBytes);

} // namespace tarnwhistle
