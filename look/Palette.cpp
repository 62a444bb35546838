/*
 * Defines the four base colours and the colour roles mixed from them when the module loads. It
 * also gives a contrast check that swaps a text colour for textColour when the text would not
 * stand out from its panel.
 */
#include "look/Palette.h"

#include <cmath>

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
// interpolatedWith(other, 0.52f) moves 52% of the way from black to navy, giving a darker navy.
// The panel, field and raised roles mix the same way, toward black or toward white.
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
const juce::Colour warningColour{static_cast<juce::uint8>(255), static_cast<juce::uint8>(134),
                                 static_cast<juce::uint8>(100)};

namespace
{
double relativeLuminance(juce::Colour colour)
{
    const auto linear = [](juce::uint8 value)
    {
        const auto c = value / 255.0;
        // The sRGB transfer curve: channel values up to 0.03928 are scaled linearly, and above
        // that the 2.4 gamma is removed. Black gives 0 and white gives 1.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights sum to 1, so the luminance runs from 0 for black to 1 for white.
    return 0.2126 * linear(colour.getRed()) + 0.7152 * linear(colour.getGreen()) +
           0.0722 * linear(colour.getBlue());
}
} // namespace

juce::Colour readableTextColourOn(juce::Colour text, juce::Colour panel)
{
    // A translucent panel is first laid over black, and the text is then taken as opaque over that
    // result, so both luminances come from solid colours.
    const auto opaquePanel = paletteBlack.overlaidWith(panel);
    const auto a = relativeLuminance(opaquePanel.overlaidWith(text.withAlpha(1.0f)));
    const auto b = relativeLuminance(opaquePanel);
    // The ratio is lighter over darker, each plus 0.05. White on black gives 1.05 / 0.05 = 21; the
    // minimum for large text is 3.
    const auto ratio = (juce::jmax(a, b) + 0.05) / (juce::jmin(a, b) + 0.05);
    return ratio >= 3.0 ? text : textColour;
}

} // namespace tarnwhistle
