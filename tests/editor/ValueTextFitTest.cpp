// Every text a shape slider can show fits its text box whole: a value cut off
// to "Punch 1..." tells the user nothing.

#include "tests/editor/EditorTestSupport.h"

namespace tarnwhistle::test
{
namespace
{
using ValueTextFit = EditorFixture;

juce::Label* textBoxOf(juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}

TEST_F(ValueTextFit, theWidestTextOfEverySliderFitsItsBox)
{
    for (auto* component : editor->getChildren())
    {
        auto* slider = dynamic_cast<juce::Slider*>(component);
        if (slider == nullptr)
            continue;
        SCOPED_TRACE(slider->getComponentID());
        auto* box = textBoxOf(*slider);
        ASSERT_NE(box, nullptr);

        const auto area = box->getBorderSize().subtractedFrom(box->getLocalBounds());
        const auto font = box->getFont();
        ASSERT_GE(area.getHeight(), static_cast<int>(std::floor(font.getHeight())));

        // Sweep the range: the widest text decides.
        float widest = 0.0f;
        juce::String widestText;
        for (int i = 0; i <= 400; ++i)
        {
            const auto value =
                slider->getMinimum() + (slider->getMaximum() - slider->getMinimum()) * i / 400.0;
            const auto text = slider->getTextFromValue(value);
            const auto width = font.getStringWidthFloat(text);
            if (width > widest)
            {
                widest = width;
                widestText = text;
            }
        }
        // The label may squeeze a text down to its minimum horizontal scale;
        // anything wider than that is cut off with an ellipsis.
        const auto scale = box->getMinimumHorizontalScale() > 0.0f ? box->getMinimumHorizontalScale() : 0.7f;
        EXPECT_LE(widest * scale, static_cast<float>(area.getWidth()))
            << widestText << " " << widest << " in " << area.getWidth();
    }
}
} // namespace
} // namespace tarnwhistle::test
