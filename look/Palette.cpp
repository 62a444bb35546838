#include "look/Palette.h"

namespace tarnwhistle
{

// Definitions stay in this one file and in this order: the derived roles read the
// bases while the module loads, which only same-file order makes safe.
const juce::Colour paletteNavy{static_cast<juce::uint8>(34), static_cast<juce::uint8>(54),
                               static_cast<juce::uint8>(112)};
const juce::Colour paletteGold{static_cast<juce::uint8>(208), static_cast<juce::uint8>(169),
                               static_cast<juce::uint8>(0)};
const juce::Colour paletteBlack{juce::Colours::black};
const juce::Colour paletteWhite{juce::Colours::white};

const juce::Colour backgroundShadeColour{paletteBlack};
const juce::Colour backgroundColour{paletteBlack.interpolatedWith(paletteNavy, 0.52f)};
const juce::Colour sectionPanelColour{paletteNavy};
const juce::Colour panelColour{paletteNavy.interpolatedWith(paletteBlack, 0.22f)};
const juce::Colour fieldColour{paletteNavy.interpolatedWith(paletteBlack, 0.58f)};
const juce::Colour raisedColour{paletteNavy.interpolatedWith(paletteWhite, 0.14f)};
const juce::Colour textColour{paletteWhite};
const juce::Colour mutedTextColour{paletteWhite};
const juce::Colour accentColour{paletteGold};
const juce::Colour trackColour{paletteGold};
const juce::Colour titleColour{paletteNavy};
const juce::Colour chamberColour{paletteWhite};
const juce::Colour plateColour{paletteWhite};

} // namespace tarnwhistle
