/*
 * Pins the editor's geometry to exact rectangles. It checks the column splitter, the section
 * layout for the 1000 by 620 window and the reverb trace's inner geometry as plain functions
 * first. It then checks a live editor, whose children must sit at those rectangles and hit-test in
 * the right stacking order. Margins and gaps feed into almost every number here, so changing one
 * moves many expectations together.
 */
#include "editor/EditorLayout.h"
#include "editor/LayoutCuts.h"
#include "editor/ReverbTraceView.h"
#include "plugin/ParameterIds.h"
#include "tests/editor/EditorTestSupport.h"

namespace tarnwhistle::test
{
namespace
{
using Rect = juce::Rectangle<int>;
namespace Id = ParameterIds;

TEST(EditorLayout, columnSplitsGiveSparePixelsToTheFirstColumns)
{
    // Twelve columns with 11 gaps of 8 leave 968 - 88 = 880 pixels. 880 / 12 is 73 with 4 over, so
    // columns 0 to 3 get 74 and the rest 73, and the last column ends at 16 + 968 = 984.
    const auto twelve = splitIntoColumns<12>({16, 92, 968, 512}, 8);
    for (std::size_t i = 0; i < twelve.size(); ++i)
        EXPECT_EQ(twelve[i].getWidth(), i < 4 ? 74 : 73) << i;
    EXPECT_EQ(twelve.front().getX(), 16);
    EXPECT_EQ(twelve.back().getRight(), 984);

    // Five columns in 608 with four gaps: 608 - 32 = 576, and 576 / 5 = 115 remainder 1, so only
    // the first column is 116. Each next x is the previous right plus 8, as in 360 + 116 + 8 =
    // 484.
    const auto macros = splitIntoColumns<5>({360, 373, 608, 28}, 8);
    EXPECT_EQ(macros[0], Rect(360, 373, 116, 28));
    EXPECT_EQ(macros[1], Rect(484, 373, 115, 28));
    EXPECT_EQ(macros[4], Rect(853, 373, 115, 28));

    // The expected rectangles match three columns with 8-pixel gaps: 608 - 16 = 592, and 592 / 3 =
    // 197 remainder 1. That gives widths 198, 197 and 197 at x 360, 566 and 771.
    const auto controls = controlColumns({360, 407, 608, 41});
    EXPECT_EQ(controls[0], Rect(360, 407, 198, 41));
    EXPECT_EQ(controls[1], Rect(566, 407, 197, 41));
    EXPECT_EQ(controls[2], Rect(771, 407, 197, 41));
}

TEST(EditorLayout, cutsOfAUsedUpAreaHoldAtZero)
{
    // Four gaps of 8 already need 32 pixels of a 20-wide area, so nothing is left to share among
    // the columns; their widths must hold at zero rather than go negative.
    const auto columns = splitIntoColumns<5>({0, 0, 20, 10}, 8);
    for (const auto& column : columns)
        EXPECT_GE(column.getWidth(), 0);

    // A 40 by 30 area is smaller than the 16-pixel margins the full layout uses on each side, so
    // every cut must come out empty, not inverted.
    const auto tiny = computeEditorLayout({0, 0, 40, 30});
    for (const auto& panel : tiny.subPanelAreas)
        EXPECT_TRUE(panel.getWidth() >= 0 && panel.getHeight() >= 0);
    EXPECT_EQ(tiny.characterSection.getHeight(), 0);
}

TEST(EditorLayout, sectionsAndPaintedAreasAt1000By620)
{
    // At full size the outer margins are 16, with vertical gaps of 6 and a horizontal gap of 8.
    // The header ends at 86, the columns run from 92 to 604 = 620 - 16, and 16 + 320 + 8 = 344
    // starts the right-hand column.
    const auto layout = computeEditorLayout({0, 0, 1000, 620});
    EXPECT_EQ(layout.headerArea, Rect(16, 16, 968, 70));
    EXPECT_EQ(layout.characterSection, Rect(16, 92, 320, 512));
    EXPECT_EQ(layout.reverbViewSection, Rect(344, 92, 640, 244));
    EXPECT_EQ(layout.shapeSection, Rect(344, 342, 640, 262));

    // Sub-panels are inset 16 from the section's sides and start 42 below its top. With 8-pixel
    // gaps the last one ends at 592, 12 above the section's bottom at 604.
    const std::array<Rect, 5> subPanels{Rect(32, 134, 288, 91), Rect(32, 233, 288, 84),
                                        Rect(32, 325, 288, 88), Rect(32, 421, 288, 105),
                                        Rect(32, 534, 288, 58)};
    EXPECT_EQ(layout.subPanelAreas, subPanels);

    const std::array<Rect, 5> macros{Rect(360, 373, 116, 28), Rect(484, 373, 115, 28),
                                     Rect(607, 373, 115, 28), Rect(730, 373, 115, 28),
                                     Rect(853, 373, 115, 28)};
    EXPECT_EQ(layout.macroButtonAreas, macros);

    // The rows fill 407 to 592 with three 8-pixel gaps: 185 - 24 = 161, and 161 over four rows is
    // 40 remainder 1. So the first row is 41, the same spare-pixel rule as the columns.
    const std::array<Rect, 4> rows{Rect(360, 407, 608, 41), Rect(360, 456, 608, 40), Rect(360, 504, 608, 40),
                                   Rect(360, 552, 608, 40)};
    EXPECT_EQ(layout.shapeRows, rows);

    // The trace area uses the same insets inside the reverb section as the sub-panels do: 16 at
    // the sides, 42 at the top and 12 at the bottom (134 + 190 = 324 = 336 - 12).
    EXPECT_EQ(reverbTraceArea(layout.reverbViewSection), Rect(360, 134, 608, 190));
}

TEST(EditorLayout, reverbTraceGeometryAt1000By620)
{
    // The plot runs from 38 below the area's top (172) to 12 above its bottom (312), and the
    // baseline sits 18 above the plot bottom.
    const auto g = computeReverbTraceGeometry({360.0f, 134.0f, 608.0f, 190.0f});
    using RectF = juce::Rectangle<float>;

    EXPECT_EQ(g.dryLegend, RectF(374, 146, 72, 18));
    EXPECT_EQ(g.wetLegend, RectF(460, 146, 118, 18));
    EXPECT_FLOAT_EQ(g.plotTop, 172.0f);
    EXPECT_FLOAT_EQ(g.plotBottom, 312.0f);
    EXPECT_FLOAT_EQ(g.baseline, 294.0f);
    EXPECT_FLOAT_EQ(g.firstPointX, 380.0f);
    EXPECT_FLOAT_EQ(g.pointSpan, 494.0f);
    // Six grid lines split the 494-pixel span into five steps of 98.8, matching the values rounded
    // to whole pixels: 478.8 gives 479, 577.6 gives 578 and 676.4 gives 676.
    EXPECT_EQ(g.gridX, (std::array<int, 6>{380, 479, 578, 676, 775, 874}));
    // The wet bar sits one bar width plus 8 right of the dry bar (892 + 27 + 8 = 927) and ends at
    // 954, 14 inside the area's right edge at 968.
    EXPECT_EQ(g.dryBar, RectF(892, 178, 27, 112));
    EXPECT_EQ(g.wetBar, RectF(927, 178, 27, 112));
    EXPECT_EQ(g.hint, RectF(374, 294, 508, 14));

    // Full scale sits 98.56 pixels above the baseline; levels outside 0..1 are held to it.
    EXPECT_NEAR(g.baseline - g.levelY(1.0f), 98.56f, 1.0e-3f);
    EXPECT_FLOAT_EQ(g.levelY(3.0f), g.levelY(1.0f));
    EXPECT_FLOAT_EQ(g.levelY(-1.0f), g.baseline);
    // Oldest point at the left end, newest at the right end of the plot.
    EXPECT_FLOAT_EQ(g.pointX(0), 380.0f);
    // The newest point lands at firstPointX + pointSpan = 380 + 494.
    EXPECT_FLOAT_EQ(g.pointX(OutputTrace::size - 1), 874.0f);
}

using EditorWindow = EditorFixture;

TEST_F(EditorWindow, isFixedAt1000By620)
{
    EXPECT_EQ(editor->getWidth(), 1000);
    EXPECT_EQ(editor->getHeight(), 620);
    EXPECT_FALSE(editor->isResizable());

    // Equal minimum and maximum sizes in both directions are what keep the window fixed when a
    // host asks to resize it.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 1000);
    EXPECT_EQ(constrainer->getMaximumWidth(), 1000);
    EXPECT_EQ(constrainer->getMinimumHeight(), 620);
    EXPECT_EQ(constrainer->getMaximumHeight(), 620);

    // A host asking for another size is held to the fixed one.
    editor->setBoundsConstrained({0, 0, 1200, 700});
    EXPECT_EQ(editor->getBounds().getWidth(), 1000);
    EXPECT_EQ(editor->getBounds().getHeight(), 620);
}

TEST_F(EditorWindow, everyControlSitsWhereTheLayoutPutsIt)
{
    // An empty rectangle means the control exists but takes no space in this layout. Controls that
    // share a rectangle, such as the title and the support link, are stacked, and the hit-test
    // test below checks their order.
    const std::pair<juce::String, Rect> cases[] = {
        {"titleLabel", {32, 28, 280, 29}},
        {"supportLinkLabel", {32, 28, 280, 29}},
        {"taglineLabel", {32, 62, 280, 12}},
        {"sceneDeckBox", {750, 44, 218, 30}},
        {"baseCharacterLabel", {44, 142, 264, 12}},
        {"baseCharacterBox", {44, 160, 264, 34}},
        {"importButton", {44, 198, 128, 18}},
        {"exportButton", {180, 198, 128, 18}},
        {"caption.morph", {44, 241, 264, 12}},
        {"morph", {44, 259, 264, 20}},
        {"mergeButton", {44, 285, 264, 24}},
        {"loadedIrLabel", {44, 333, 264, 12}},
        {"loadedIrNameLabel", {44, 351, 264, 18}},
        {"loadedIrDescriptionLabel", {44, 373, 264, 16}},
        {"loadIrButton", {44, 393, 128, 12}},
        {"removeIrButton", {180, 393, 128, 12}},
        {"characterTitleLabel", {44, 429, 264, 12}},
        {"characterNameLabel", {44, 447, 264, 18}},
        {"characterHintLabel", {44, 469, 264, 49}},
        {"libraryTitleLabel", {44, 542, 264, 12}},
        {"librarySummaryLabel", {44, 560, 264, 22}},
        {"libraryHintLabel", {44, 584, 264, 0}},
        {"characterManagerOverlay", {32, 421, 288, 105}},
        {"irLibraryOverlay", {32, 534, 288, 58}},
        {"macroButton0", {360, 373, 116, 28}},
        {"macroButton1", {484, 373, 115, 28}},
        {"macroButton2", {607, 373, 115, 28}},
        {"macroButton3", {730, 373, 115, 28}},
        {"macroButton4", {853, 373, 115, 28}},
        {"blendTowardBox", {}},
        {"captureLabButton", {}},
        {"libraryButton", {}},
        {"earlyToggle", {}},
        {"lateToggle", {}},
        // The shape rows: captions on top of each column, sliders below.
        {"caption.distance", {360, 407, 198, 13}},
        {"distance", {360, 423, 198, 25}},
        {"caption.spaceSize", {566, 407, 197, 13}},
        {"spaceSize", {566, 423, 197, 25}},
        {"caption.density", {771, 407, 197, 13}},
        {"density", {771, 423, 197, 25}},
        {"caption.clarity", {360, 456, 198, 13}},
        {"clarity", {360, 472, 198, 24}},
        {"transient", {566, 472, 197, 24}},
        {"width", {771, 472, 197, 24}},
        {"caption.earlyLevel", {360, 504, 198, 13}},
        {"earlyLevel", {360, 520, 198, 24}},
        {"lateLevel", {566, 520, 197, 24}},
        {"predelayMs", {771, 520, 197, 24}},
        {"msBalance", {360, 568, 198, 24}},
        {"caption.mix", {566, 552, 197, 13}},
        {"mix", {566, 568, 197, 24}},
        {"caption.output", {771, 552, 197, 13}},
        {"output", {771, 568, 197, 24}},
        // The switches drawn over three captions.
        {"earlyPopOverlay", {360, 504, 198, 13}},
        {"tailGlowOverlay", {566, 504, 197, 13}},
        {"wetOnlyOverlay", {566, 552, 197, 13}},
    };

    // child() throws when the id is missing, so the test fails on that exception instead of
    // dereferencing null.
    for (const auto& [componentId, bounds] : cases)
        EXPECT_EQ(child(componentId).getBounds(), bounds) << componentId;
}

TEST_F(EditorWindow, textBoxesSitRightAndAreEditable)
{
    // The blend slider's text box is 64 wide, wider than the 54 used by the shape sliders below.
    EXPECT_EQ(slider(Id::morph).getTextBoxWidth(), 64);
    EXPECT_EQ(slider(Id::morph).getTextBoxHeight(), 18);
    for (const auto* id : {Id::distance, Id::clarity, Id::mix, Id::output})
    {
        const auto& s = slider(id);
        EXPECT_EQ(s.getTextBoxPosition(), juce::Slider::TextBoxRight) << id;
        EXPECT_TRUE(s.isTextBoxEditable()) << id;
        EXPECT_EQ(s.getTextBoxWidth(), 54) << id;
        EXPECT_EQ(s.getTextBoxHeight(), 18) << id;
    }
}

TEST_F(EditorWindow, clickableThingsLieOnTopOfWhatTheyCover)
{
    // The support link is the product name; the switches sit over their captions;
    // the panel overlays over the panels' labels.
    editor->setVisible(true);
    // getComponentAt finds nothing in an invisible component, which is why the editor is made
    // visible first. Each pair names a covered child and the child expected to be hit at its
    // centre.
    const std::pair<const char*, const char*> cases[] = {
        {"titleLabel", "supportLinkLabel"},
        {"caption.earlyLevel", "earlyPopOverlay"},
        {"caption.lateLevel", "tailGlowOverlay"},
        {"caption.mix", "wetOnlyOverlay"},
        {"characterNameLabel", "characterManagerOverlay"},
        {"librarySummaryLabel", "irLibraryOverlay"},
    };
    for (const auto& [covered, onTop] : cases)
    {
        // getComponentAt returns the frontmost child holding the point, so this holds only while
        // the second child lies above the first in z-order.
        const auto centre = child(covered).getBounds().getCentre();
        EXPECT_EQ(editor->getComponentAt(centre), &child(onTop)) << covered;
    }
}
} // namespace
} // namespace tarnwhistle::test
