#include "look/Palette.h"
#include "tests/support/TextContrast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace tarnwhistle
{
namespace
{
TEST(Palette, everyRoleHasItsExactValue)
{
    const struct
    {
        const char* name;
        const juce::Colour& colour;
        juce::uint32 argb;
    } cases[] = {
        {"paletteNavy", paletteNavy, 0xff223670},
        {"paletteGold", paletteGold, 0xffd0a900},
        {"paletteBlack", paletteBlack, 0xff000000},
        {"paletteWhite", paletteWhite, 0xffffffff},
        {"backgroundShadeColour", backgroundShadeColour, 0xff000000},
        {"backgroundColour", backgroundColour, 0xff111c3a},
        {"sectionPanelColour", sectionPanelColour, 0xff223670},
        {"panelColour", panelColour, 0xff1a2a57},
        {"fieldColour", fieldColour, 0xff0e162f},
        {"raisedColour", raisedColour, 0xff415284},
        {"textColour", textColour, 0xffffffff},
        {"mutedTextColour", mutedTextColour, 0xffffffff},
        {"accentColour", accentColour, 0xffd0a900},
        {"trackColour", trackColour, 0xffd0a900},
        {"titleColour", titleColour, 0xff223670},
        {"chamberColour", chamberColour, 0xffffffff},
        {"plateColour", plateColour, 0xffffffff},
        {"warningColour", warningColour, 0xffff8664},
    };

    for (const auto& c : cases)
        EXPECT_EQ(c.colour.getARGB(), c.argb) << c.name << " is " << c.colour.toDisplayString(true);
}

// A role that all but vanishes on a panel gives way to the text colour; one that
// stands out keeps its own.
TEST(Palette, aTextColourTooCloseToItsPanelGivesWayToTheTextColour)
{
    const struct
    {
        const char* name;
        juce::Colour text, panel, drawn;
    } cases[] = {
        {"navy on the card panel", titleColour, panelColour, textColour},
        {"navy on the section panel", titleColour, sectionPanelColour, textColour},
        {"gold on the card panel", accentColour, panelColour, accentColour},
        {"white on the field", mutedTextColour, fieldColour, mutedTextColour},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readableTextColourOn(c.text, c.panel), c.drawn) << c.name;
}
// A failure must read as one: apart from the gold captions by its hue, apart
// from the white texts by its colour, and at 4.5:1 on every panel a window
// draws text on.
TEST(Palette, theWarningColourReadsOnEveryPanelAndStandsApart)
{
    for (const auto& [name, panel] : {std::pair{"section panel", sectionPanelColour},
                                      {"panel", panelColour},
                                      {"field", fieldColour},
                                      {"background", backgroundColour}})
        EXPECT_GE(test::contrastRatio(warningColour, panel), 4.5) << name;

    const auto hueApart = [](juce::Colour a, juce::Colour b)
    {
        const auto distance = std::abs(a.getHue() - b.getHue());
        return juce::jmin(distance, 1.0f - distance);
    };
    EXPECT_GE(hueApart(warningColour, accentColour), 25.0f / 360.0f) << "the gold of the captions";
    EXPECT_GE(warningColour.getSaturation(), 0.5f) << "the white of the texts";
}
} // namespace
} // namespace tarnwhistle
