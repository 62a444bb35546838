#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The drawing shared by the editor and every browser window. Holds no state:
    buttons, combo boxes and horizontal sliders are drawn here, everything else
    by the base. */
class TarnwhistleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TarnwhistleLookAndFeel();
    ~TarnwhistleLookAndFeel() override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    void drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box,
                                             juce::Label& label) override;

    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                          juce::Slider& slider) override;
    juce::Label* createSliderTextBox(juce::Slider& slider) override;

    /** Buttons carrying this property draw smaller text with narrower margins. */
    static constexpr const char* compactActionRowProperty = "compactActionRow";

    /** Combo boxes carrying this property show their nothing-selected text as a
        value, not dimmed as a placeholder: it names what is current. */
    static constexpr const char* nothingSelectedTextIsValueProperty = "nothingSelectedTextIsValue";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TarnwhistleLookAndFeel)
};
