#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarnwhistle
{

// The four bases every window draws from.
extern const juce::Colour paletteNavy;
extern const juce::Colour paletteGold;
extern const juce::Colour paletteBlack;
extern const juce::Colour paletteWhite;

// Colour roles derived from the bases. Each is a copy of its own, so a role can
// never follow a later change of another.
extern const juce::Colour backgroundShadeColour;
extern const juce::Colour backgroundColour;
extern const juce::Colour sectionPanelColour;
extern const juce::Colour panelColour;
extern const juce::Colour fieldColour;
extern const juce::Colour raisedColour;
extern const juce::Colour textColour;
extern const juce::Colour mutedTextColour;
extern const juce::Colour accentColour;
extern const juce::Colour trackColour;
extern const juce::Colour titleColour;
extern const juce::Colour chamberColour;
extern const juce::Colour plateColour;
/** Every text that says an action failed. The one role that is not drawn from
    the bases: none of them is warm enough to read as a warning beside the gold
    captions, the white texts and the muted help. Reads at 4.5:1 on the navy
    panels. */
extern const juce::Colour warningColour;

/** The colour to draw a text of the given colour in on the given panel: that
    colour when it stands out from the panel (WCAG's 3:1 for large text), else
    the readable textColour. Roles that share the panel's hue and brightness
    (titleColour on a navy panel) would otherwise all but vanish. */
juce::Colour readableTextColourOn(juce::Colour text, juce::Colour panel);

} // namespace tarnwhistle
