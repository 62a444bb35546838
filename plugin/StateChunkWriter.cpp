#include "plugin/StateChunkWriter.h"

#include "library/RecordIds.h"
#include "plugin/ProfileState.h"
#include "plugin/StateChunkKeys.h"
#include "plugin/StateChunkReader.h"
#include "records/OutsideText.h"
#include "records/ProfileSanitiser.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwhistle
{

namespace
{
// The framework's parameter state keeps each value in a child of this type.
// Plain texts, so that loading the module builds nothing for a writer that
// runs only when a host saves.
constexpr const char* parameterType = "PARAM";
constexpr const char* parameterId = "id";
constexpr const char* parameterValue = "value";

/** The child that holds one parameter's value, as the framework's parameter state writes it. */
juce::ValueTree parameterChild(std::size_t index, const StateChunkContent& content)
{
    juce::ValueTree parameter(parameterType);
    parameter.setProperty(parameterId, ParameterIds::inLayoutOrder[index], nullptr);
    parameter.setProperty(parameterValue, static_cast<double>(content.parameterValues[index]), nullptr);
    return parameter;
}

/** The tree without what the chunk describes afresh: a restore may have left its
    profile and embedded IR in it. A parameter whose value the framework kept in
    such a child (the last child that names it is the one it reads) gets a child
    of its own, so that taking the chunk back gives the same value. */
juce::ValueTree withoutStaleProfile(const StateChunkContent& content)
{
    auto tree = content.parameterState.createCopy();
    std::array<bool, ParameterIds::count> keptInAProfile{};
    for (const auto& child : tree)
    {
        const auto id = child.getProperty(parameterId).toString();
        for (std::size_t i = 0; i < ParameterIds::count; ++i)
            if (id == ParameterIds::inLayoutOrder[i])
                keptInAProfile[i] = child.hasType(StateKeys::importedProfile);
    }
    for (std::size_t i = 0; i < ParameterIds::count; ++i)
        if (keptInAProfile[i])
            tree.appendChild(parameterChild(i, content), nullptr);

    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild(i).hasType(StateKeys::importedProfile))
            tree.removeChild(i, nullptr);
    tree.removeProperty(StateKeys::embeddedIrXml, nullptr);
    tree.removeProperty(StateKeys::embeddedIrBlend, nullptr);
    return tree;
}

/** The parameters alone, as the framework's parameter state writes them. */
juce::ValueTree knownState(const StateChunkContent& content)
{
    juce::ValueTree tree(content.parameterState.getType());
    for (std::size_t i = 0; i < ParameterIds::count; ++i)
        tree.appendChild(parameterChild(i, content), nullptr);
    return tree;
}

/** The chunk's tree: a copy of the given one with the processor's own
    properties and its profile child. */
juce::ValueTree composed(const juce::ValueTree& parameters, const StateChunkContent& content)
{
    auto tree = parameters.createCopy();
    tree.setProperty(StateKeys::stateVersion, 7, nullptr);
    tree.setProperty(StateKeys::activeLibraryEntryId, content.activeLibraryEntryId, nullptr);
    tree.setProperty(StateKeys::activeCharacterId, content.activeCharacterId, nullptr);
    tree.setProperty(StateKeys::activeCharacterName, content.activeCharacterName, nullptr);
    tree.setProperty(StateKeys::activeSceneId, content.activeSceneId, nullptr);
    tree.setProperty(StateKeys::activeSceneName, content.activeSceneName, nullptr);

    if (content.importedProfile.valid)
        tree.appendChild(profileToValueTree(content.importedProfile), nullptr);

    if (content.embeddedProfile.valid)
    {
        tree.setProperty(StateKeys::embeddedIrXml, profileToXmlString(content.embeddedProfile), nullptr);
        tree.setProperty(StateKeys::embeddedIrBlend, static_cast<double>(content.embeddedBlend), nullptr);
    }
    return tree;
}

/** Writes the tree as the framework wraps XML for a host; true when the
    processor's own gate takes what was written. */
bool writeTakenBack(const juce::ValueTree& tree, juce::MemoryBlock& destData)
{
    destData.reset();
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary(*xml, destData);
    return checkStateChunk(destData.getData(), static_cast<int>(destData.getSize())).wasOk();
}

/** True when the attribute, written by the framework's writer on its own, passes the gate. */
bool passesTheGateAlone(const juce::Identifier& name, const juce::var& value)
{
    juce::XmlElement probe("a");
    probe.setAttribute(name, value.toString());
    const auto text = probe.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return checkOutsideText(text, OutsideTextKind::xml, static_cast<std::size_t>(maxStateChunkBytes)).wasOk();
}

void leaveOutAttributesThatBreakTheGateAlone(juce::ValueTree tree)
{
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto name = tree.getPropertyName(i);
        if (!passesTheGateAlone(name, tree.getProperty(name)))
            tree.removeProperty(name, nullptr);
    }
    for (auto child : tree)
        leaveOutAttributesThatBreakTheGateAlone(child);
}

/** The content as the reader would take it, with every text short: names and
    the profiles' texts cut, the profiles held to their ranges (their lists to
    their caps), and an id of a form the reader refuses left empty. */
StateChunkContent shortened(StateChunkContent content)
{
    for (auto* name : {&content.activeCharacterName, &content.activeSceneName})
        *name = name->substring(0, maxShortenedTextLength);

    if (!isRecordId(content.activeLibraryEntryId))
        content.activeLibraryEntryId.clear();
    if (!isRecordId(content.activeCharacterId))
        content.activeCharacterId.clear();
    if (!isRecordId(content.activeSceneId) && !isLegacySceneId(content.activeSceneId))
        content.activeSceneId.clear();

    for (auto* profile : {&content.importedProfile, &content.embeddedProfile})
    {
        *profile = withShortenedTexts(*profile);
        sanitiseProfile(*profile);
    }
    return content;
}
} // namespace

void writeStateChunk(const StateChunkContent& content, juce::MemoryBlock& destData)
{
    auto kept = withoutStaleProfile(content);
    if (writeTakenBack(composed(kept, content), destData))
        return;

    leaveOutAttributesThatBreakTheGateAlone(kept);
    if (writeTakenBack(composed(kept, content), destData))
        return;

    const auto known = knownState(content);
    if (writeTakenBack(composed(known, content), destData))
        return;

    [[maybe_unused]] const auto taken = writeTakenBack(composed(known, shortened(content)), destData);
    // Seventeen numbers, three ids, two names and two profiles with short
    // texts and capped lists stay far inside every limit of the gate.
    jassert(taken);
}

} // namespace tarnwhistle
