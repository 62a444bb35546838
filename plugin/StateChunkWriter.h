#pragma once

#include "plugin/ParameterIds.h"
#include "records/DnaProfile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace tarnwhistle
{

/** Everything a state chunk holds, copied from the processor under its lock. */
struct StateChunkContent
{
    /** The parameter state as the framework keeps it: the parameter values and
        whatever a restored chunk brought along that the processor does not use. */
    juce::ValueTree parameterState;
    /** Each parameter's value, in ParameterIds::inLayoutOrder. */
    std::array<float, ParameterIds::count> parameterValues{};

    juce::String activeLibraryEntryId, activeCharacterId, activeCharacterName, activeSceneId, activeSceneName;
    /** Written when valid. */
    DnaProfile importedProfile;
    /** Written with its blend when valid. */
    DnaProfile embeddedProfile;
    float embeddedBlend = 0.0f;
};

/** Writes the state chunk in the framework's binary XML form, always as a chunk
    that readStateChunkXml takes back: a host that reloads its session, or a
    scene saved from it, must get the state again.

    The framework's writer escapes what a chunk may hold raw (a quote into six
    characters, any character outside plain ASCII into a numeric reference) and
    adds an XML declaration, so a chunk that was taken can come out past the
    gate's limits. Then, until the chunk is taken, it is written again
    - without each attribute brought along from outside that alone breaks the
      gate's limits,
    - without anything the processor does not know,
    - with the names and the profiles' texts shortened to maxShortenedTextLength
      characters, the profiles held to their ranges and an id of a form the
      reader would not take left empty: what the reader would take of those is
      kept, and the chunk is far inside the limits. */
void writeStateChunk(const StateChunkContent& content, juce::MemoryBlock& destData);

} // namespace tarnwhistle
