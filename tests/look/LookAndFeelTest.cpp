/*
 * Checks the look-and-feel and the panel drawing functions by drawing into images and testing
 * their pixels. A transparent button with no text must stay fully transparent in every state, a
 * slider's gold fill must start at zero on a range that spans it, a section title must be clipped
 * short of its rule, and a panel must show its band, fill, outline and shadow. render snapshots a
 * component at scale 1, and isGold sorts a pixel by thresholds on its channels. The slider helper
 * clears its look-and-feel in its destructor, before the look-and-feel member is destroyed.
 */
#include "look/Palette.h"
#include "look/PanelDrawing.h"
#include "look/TarnwhistleLookAndFeel.h"

#include <gtest/gtest.h>

namespace tarnwhistle
{
namespace
{
// Thresholds per channel, not an exact colour, so blending at edges still passes: (200,160,40)
// counts as gold, while (200,160,80) fails on blue.
bool isGold(juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() > 120 && c.getBlue() < 60;
}

// Snapshots the whole local bounds with children at scale 1.0, so image pixels map one to one onto
// component coordinates.
juce::Image render(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

/** A slider as the editor sets one up, drawn alone with the look-and-feel. */
struct LookAndFeelSlider
{
    // Declared before the slider so it is destroyed after it; the destructor body also detaches it
    // first.
    TarnwhistleLookAndFeel lookAndFeel;
    juce::Slider slider{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};

    LookAndFeelSlider(double minimum, double maximum, double value)
    {
        slider.setLookAndFeel(&lookAndFeel);
        slider.setColour(juce::Slider::trackColourId, trackColour);
        slider.setRange(minimum, maximum);
        slider.setValue(value, juce::dontSendNotification);
        // 240 wide and 30 high: goldColumns samples row 16, near the vertical middle, and the test
        // takes column 120 as the track's middle.
        slider.setBounds(0, 0, 240, 30);
    }
    ~LookAndFeelSlider() { slider.setLookAndFeel(nullptr); }

    /** Gold along the track's centre line, per pixel column. */
    std::vector<bool> goldColumns()
    {
        const auto image = render(slider);
        std::vector<bool> gold;
        for (int x = 0; x < image.getWidth(); ++x)
            gold.push_back(isGold(image.getPixelAt(x, 16)));
        return gold;
    }
};

TEST(LookAndFeel, textlessTransparentButtonPaintsNothingInAnyState)
{
    TarnwhistleLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setLookAndFeel(&lookAndFeel);
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    button.setBounds(0, 0, 80, 24);

    // ASSERT_EQ stops at the first pixel with any alpha and reports the state and coordinates.
    for (const auto state : {juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown})
    {
        button.setState(state);
        const auto image = render(button);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0)
                    << "state " << state << " at " << x << "," << y;
    }

    // The same button with text is drawn: the overlay exemption is for click areas only.
    button.setButtonText("MERGE");
    button.setState(juce::Button::buttonNormal);
    const auto image = render(button);
    // (40,12) is the centre of the 80 by 24 button, where the text is drawn.
    EXPECT_GT(image.getPixelAt(40, 12).getAlpha(), 0);
    button.setLookAndFeel(nullptr);
}

TEST(LookAndFeel, sliderFillsFromZeroOnABipolarRangeAndFromTheLeftOtherwise)
{
    // Value 0.5 on -1..1 fills from the middle; on 0..1 from the left end.
    LookAndFeelSlider bipolar(-1.0, 1.0, 0.5);
    LookAndFeelSlider unipolar(0.0, 1.0, 0.5);
    const auto bipolarGold = bipolar.goldColumns();
    const auto unipolarGold = unipolar.goldColumns();

    // Returns the index of the first gold column, or the vector's size when no column is gold.
    const auto firstGold = [](const std::vector<bool>& gold)
    { return static_cast<int>(std::find(gold.begin(), gold.end(), true) - gold.begin()); };

    // Half the 240-pixel width. On -1..1, zero maps to the middle, so the fill for 0.5 starts near
    // column 120. On 0..1 it starts at the left end and reaches about column 180. Column 100
    // therefore lies outside the bipolar fill but inside the unipolar one.
    const auto middle = 120;
    EXPECT_NEAR(firstGold(bipolarGold), middle, 4);
    EXPECT_LT(firstGold(unipolarGold), 40);
    EXPECT_FALSE(bipolarGold[static_cast<std::size_t>(middle - 20)]);
    EXPECT_TRUE(unipolarGold[static_cast<std::size_t>(middle - 20)]);
}

TEST(LookAndFeel, sectionTitleKeepsItsTextWithinRoomLeftForTheRule)
{
    // 100 wide: the text may use 100 - 40 - 14 = 46 pixels after its 14-pixel indent,
    // the rule starts at 70; nothing of the text reaches the columns between.
    juce::Image image(juce::Image::ARGB, 120, 20, true);
    {
        juce::Graphics g(image);
        drawSectionTitle(g, {0.0f, 0.0f, 100.0f, 20.0f}, "A TITLE FAR TOO LONG FOR THE ROOM IT HAS HERE",
                         accentColour);
    }

    // Counts pixels with any alpha in columns fromX up to but not including toX, over every row.
    auto opaqueIn = [&image](int fromX, int toX)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = fromX; x < toX; ++x)
                count += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    };

    EXPECT_GT(opaqueIn(14, 60), 0) << "the text is drawn";
    EXPECT_EQ(opaqueIn(61, 70), 0) << "the text is clipped to 46 pixels";
    EXPECT_GT(opaqueIn(70, 100), 0) << "the rule runs to the right edge";
    // Columns 100 to 119 lie outside the 100-wide area given to drawSectionTitle.
    EXPECT_EQ(opaqueIn(100, 120), 0);
}

TEST(LookAndFeel, panelIsFilledOutlinedAndBandedAtTheTop)
{
    juce::Image image(juce::Image::ARGB, 100, 80, true);
    {
        juce::Graphics g(image);
        // The panel is 70 high in an 80-high image, which leaves rows 70 to 79 for the shadow
        // checked at row 72.
        drawPanel(g, {0.0f, 0.0f, 100.0f, 70.0f}, accentColour, 1.0f, 1.0f, panelColour);
    }

    EXPECT_TRUE(isGold(image.getPixelAt(50, 5))) << "top band";
    // An exact ARGB match means the fill lands unblended with panelColour at the centre.
    EXPECT_EQ(image.getPixelAt(50, 40).getARGB(), panelColour.getARGB()) << "fill";
    // Row 69 is the panel's last row, where its outline lies.
    EXPECT_GT(image.getPixelAt(50, 69).getBrightness(), 0.6f) << "white outline";
    EXPECT_GT(image.getPixelAt(50, 72).getAlpha(), 0) << "shadow below";
}
} // namespace
} // namespace tarnwhistle
