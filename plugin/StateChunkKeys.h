#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle::StateKeys
{

/** The properties and the profile child the processor writes into its state
    chunk beside the parameters. */
inline const juce::Identifier stateVersion{"stateVersion"};
inline const juce::Identifier activeLibraryEntryId{"activeLibraryEntryId"};
inline const juce::Identifier activeCharacterId{"activeCharacterId"};
inline const juce::Identifier activeCharacterName{"activeCharacterName"};
inline const juce::Identifier activeSceneId{"activeSceneId"};
inline const juce::Identifier activeSceneName{"activeSceneName"};
inline const juce::Identifier embeddedIrXml{"embeddedCharacterIrXml"};
inline const juce::Identifier embeddedIrBlend{"embeddedCharacterIrBlend"};
inline const juce::Identifier importedProfile{"IMPORTED_IR_PROFILE"};

} // namespace tarnwhistle::StateKeys
