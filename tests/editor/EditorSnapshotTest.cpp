// Renders the whole window off screen, checks a few colours at known points
// and, when TARNWHISTLE_SNAPSHOT_DIR names a folder, saves the picture there as
// editor.png for a person to look at.

#include "editor/EditorLayout.h"
#include "look/Palette.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/TextContrast.h"

namespace tarnwhistle::test
{
namespace
{
using EditorSnapshot = EditorFixture;

::testing::AssertionResult isNear(juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto distance = juce::jmax(std::abs(actual.getRed() - expected.getRed()),
                                     std::abs(actual.getGreen() - expected.getGreen()),
                                     std::abs(actual.getBlue() - expected.getBlue()));
    if (distance <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.toDisplayString(false) << ", expected near "
                                         << expected.toDisplayString(false);
}

juce::Colour over(juce::Colour top, float alpha, juce::Colour below)
{
    return below.interpolatedWith(top, alpha);
}

void saveWhenAsked(const juce::Image& image)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable("TARNWHISTLE_SNAPSHOT_DIR", {});
    if (folder.isEmpty())
        return;

    const auto file = juce::File(folder).getChildFile("editor.png");
    file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk()) << file.getFullPathName();
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
}

TEST_F(EditorSnapshot, rendersTheWholeWindowWithThePaletteWhereExpected)
{
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    saveWhenAsked(image);
    ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 1000, 620));

    const auto layout = computeEditorLayout(editor->getLocalBounds());

    // Below the last sub-panel: the section's own fill.
    const juce::Point<int> section(layout.characterSection.getCentreX(),
                                   layout.characterSection.getBottom() - 6);
    EXPECT_TRUE(isNear(image.getPixelAt(section.x, section.y), sectionPanelColour, 4));

    // Inside the IR Library sub-panel, under its (empty) hint.
    const auto subPanel = layout.subPanelAreas[4];
    EXPECT_TRUE(isNear(image.getPixelAt(subPanel.getRight() - 20, subPanel.getBottom() - 6), panelColour, 4));

    // The first macro pill, left of its label.
    const auto macro = layout.macroButtonAreas[0];
    EXPECT_TRUE(isNear(image.getPixelAt(macro.getX() + 12, macro.getCentreY()),
                       over(accentColour, 0.22f, sectionPanelColour), 8));

    // SIZE sits at 55 %: its track is filled in gold from the left end.
    const auto& size = slider(ParameterIds::spaceSize);
    const auto fillPoint = size.getBounds().getTopLeft() + juce::Point<int>(40, size.getHeight() / 2 + 1);
    EXPECT_TRUE(
        isNear(image.getPixelAt(fillPoint.x, fillPoint.y), over(trackColour, 0.95f, panelColour), 12));
    // Past the thumb the track stays dark.
    const auto emptyPoint = fillPoint + juce::Point<int>(70, 0);
    EXPECT_TRUE(isNear(image.getPixelAt(emptyPoint.x, emptyPoint.y), panelColour, 12));
}

// Every text of the window at first open stands out from what lies behind it,
// at WCAG's 3:1 for large text.
TEST_F(EditorSnapshot, everyTextReadsAgainstItsPanel)
{
    const auto faint = textsBelowContrast(*editor, 3.0, backgroundColour);
    EXPECT_TRUE(faint.isEmpty()) << faint.joinIntoString("\n");
}
} // namespace
} // namespace tarnwhistle::test
