/*
 * Turns the editor's bounds into every rectangle the window needs by cutting strips off the top of
 * areas and splitting rows into columns. computeEditorLayout fixes the four big sections first,
 * then hands the layout to the header, character and shape helpers, each of which fills its own
 * fields from those sections, so the sections must be set before the helpers run. Every cut clamps
 * to what is left, so a window that is too small yields empty rectangles rather than negative
 * ones.
 */
#include "editor/EditorLayout.h"

#include "editor/LayoutCuts.h"

namespace tarnwhistle
{

namespace
{
/** Two halves of a row with an 8-pixel gap; the left half gets the odd pixel. */
std::pair<juce::Rectangle<int>, juce::Rectangle<int>> halves(juce::Rectangle<int> row)
{
    // Example: a 101-pixel row leaves 93, the right half gets 46 and the left 47, and the right
    // half starts 55 pixels in.
    const auto halvesTogether = juce::jmax(0, row.getWidth() - 8);
    const auto right = halvesTogether / 2;
    const auto left = halvesTogether - right;
    return {row.withWidth(left), row.withX(row.getX() + left + 8).withWidth(right)};
}

void layoutHeader(EditorLayout& layout)
{
    auto inner = insetBy(layout.headerArea, 16, 12);
    const auto innerWidth = inner.getWidth();
    const auto innerRight = inner.getRight();

    // The title is at most 280 wide; the tagline below it copies the title's x and width rather
    // than spanning the whole inner width.
    layout.title = takeTop(inner, 29).withWidth(juce::jmin(280, innerWidth));
    skipTop(inner, 5);
    layout.tagline = takeTop(inner, 12).withX(layout.title.getX()).withWidth(layout.title.getWidth());

    // The scene deck takes a third of the width left beside the title, kept between 190 and 260
    // but never more than all of it, is right-aligned and ends at the tagline's bottom. Example:
    // inner width 900, title 280, rest 620, a third 206, so the deck is 206 wide.
    const auto rest = innerWidth - layout.title.getWidth();
    const auto width = juce::jmin(juce::jlimit(190, 260, rest / 3), rest);
    layout.sceneDeck = {innerRight - width, layout.tagline.getBottom() - 30, width, 30};
}

void layoutCharacterSection(EditorLayout& layout)
{
    auto inner = insetBy(layout.characterSection, 16, 12);
    skipTop(inner, 30);

    // The first four sub-panels have fixed heights with 8-pixel gaps; the fifth, the library
    // panel, takes whatever height remains.
    const std::array<int, 4> heights{91, 84, 88, 105};
    for (std::size_t i = 0; i < heights.size(); ++i)
    {
        layout.subPanelAreas[i] = takeTop(inner, heights[i]);
        skipTop(inner, 8);
    }
    layout.subPanelAreas[4] = inner;

    auto content = [&layout](std::size_t panel) { return insetBy(layout.subPanelAreas[panel], 12, 8); };

    auto base = content(0);
    layout.baseCharacterCaption = takeTop(base, 12);
    skipTop(base, 6);
    layout.baseCharacterBox = takeTop(base, 34);
    skipTop(base, 4);
    // The last 18-pixel row is split into the import and export buttons.
    std::tie(layout.importButton, layout.exportButton) = halves(takeTop(base, 18));

    auto blend = content(1);
    // The blend amount's caption and slider are placed here by hand; slot 8 is absent from
    // shapeRowSlots, so layoutShapeSection never overwrites them.
    layout.shapeCaptions[blendAmountSlot] = takeTop(blend, 12);
    skipTop(blend, 6);
    layout.shapeSliders[blendAmountSlot] = takeTop(blend, 20);
    skipTop(blend, 6);
    layout.mergeButton = takeTop(blend, 24);

    auto loaded = content(2);
    layout.loadedIrCaption = takeTop(loaded, 12);
    skipTop(loaded, 6);
    layout.loadedIrName = takeTop(loaded, 18);
    skipTop(loaded, 4);
    layout.loadedIrDescription = takeTop(loaded, 16);
    skipTop(loaded, 4);
    std::tie(layout.loadIrButton, layout.removeIrButton) = halves(takeTop(loaded, 20));

    auto character = content(3);
    layout.characterTitle = takeTop(character, 12);
    skipTop(character, 6);
    layout.characterName = takeTop(character, 18);
    skipTop(character, 4);
    layout.characterHint = character;

    auto library = content(4);
    layout.libraryTitle = takeTop(library, 12);
    skipTop(library, 6);
    layout.librarySummary = takeTop(library, 22);
    skipTop(library, 4);
    layout.libraryHint = library;
}

void layoutShapeSection(EditorLayout& layout)
{
    auto inner = insetBy(layout.shapeSection, 16, 12);
    skipTop(inner, 19);
    // The macro buttons fill a 28-pixel strip in equal columns with 8-pixel gaps, below 19 pixels
    // left free for the section title.
    layout.macroButtonAreas = splitIntoColumns<EditorLayout::macroCount>(takeTop(inner, 28), 8);
    skipTop(inner, 6);

    // The 24 pixels held back are the three 8-pixel gaps between four rows; the remainder of the
    // division goes one pixel each to the top rows. Example: 130 pixels give 106, rows of 26 with
    // 2 spare, so heights 27, 27, 26, 26.
    const auto rowsTogether = juce::jmax(0, inner.getHeight() - 24);
    const auto rowHeight = rowsTogether / 4;
    auto spare = rowsTogether - rowHeight * 4;
    for (std::size_t row = 0; row < layout.shapeRows.size(); ++row)
    {
        layout.shapeRows[row] = takeTop(inner, rowHeight + (spare > 0 ? 1 : 0));
        spare = juce::jmax(0, spare - 1);
        skipTop(inner, 8);

        const auto columns = controlColumns(layout.shapeRows[row]);
        for (std::size_t column = 0; column < columns.size(); ++column)
        {
            // shapeRowSlots maps each row and column to its index in shapeCaptions and
            // shapeSliders.
            const auto slot = static_cast<std::size_t>(shapeRowSlots[row][column]);
            const auto placed = captionAndSlider(columns[column]);
            layout.shapeCaptions[slot] = placed.caption;
            layout.shapeSliders[slot] = placed.slider;
        }
    }
}
} // namespace

std::array<juce::Rectangle<int>, 3> controlColumns(juce::Rectangle<int> row)
{
    // Two 8-pixel gaps are removed; the remainder of the division by three goes to the first
    // column, and when it is 2 to the second as well. Example: a 200-pixel row leaves 184, thirds
    // of 61 with remainder 1, widths 62, 61, 61.
    const auto usable = juce::jmax(0, row.getWidth() - 16);
    const auto third = usable / 3;
    const auto remainder = usable - third * 3;
    const std::array<int, 3> widths{third + (remainder > 0 ? 1 : 0), third + (remainder == 2 ? 1 : 0), third};

    std::array<juce::Rectangle<int>, 3> columns;
    auto x = row.getX();
    for (std::size_t i = 0; i < columns.size(); ++i)
    {
        columns[i] = {x, row.getY(), widths[i], row.getHeight()};
        x += widths[i] + 8;
    }
    return columns;
}

CaptionedSliderBounds captionAndSlider(juce::Rectangle<int> column)
{
    CaptionedSliderBounds placed;
    placed.caption = takeTop(column, 13);
    skipTop(column, 3);
    placed.slider = column;
    return placed;
}

EditorLayout computeEditorLayout(juce::Rectangle<int> bounds)
{
    EditorLayout layout;

    // After a 16-pixel margin, a 70-pixel header and a 6-pixel gap, the body is cut into 12
    // columns: the first four form the character section, the last eight hold the 244-pixel reverb
    // view above the shape section.
    auto body = insetBy(bounds, 16, 16);
    layout.headerArea = takeTop(body, 70);
    skipTop(body, 6);

    const auto columns = splitIntoColumns<12>(body, 8);
    layout.characterSection = columns[0].getUnion(columns[3]);
    auto right = columns[4].getUnion(columns[11]);
    layout.reverbViewSection = takeTop(right, 244);
    skipTop(right, 6);
    layout.shapeSection = right;

    layoutHeader(layout);
    layoutCharacterSection(layout);
    layoutShapeSection(layout);
    return layout;
}

juce::Rectangle<int> sectionTitleArea(juce::Rectangle<int> section)
{
    // The title is 18 high at most and shrinks so it never exceeds the section height less its
    // 12-pixel top and bottom insets.
    const auto height = juce::jmin(18, juce::jmax(0, section.getHeight() - 24));
    return {section.getX() + 16, section.getY() + 12, juce::jmax(0, section.getWidth() - 32), height};
}

juce::Rectangle<int> reverbTraceArea(juce::Rectangle<int> reverbViewSection)
{
    auto inner = insetBy(reverbViewSection, 16, 12);
    // The trace starts below the inset, the title's height and another 12-pixel gap, so it stays
    // aligned with whatever sectionTitleArea returns for the same section.
    skipTop(inner, sectionTitleArea(reverbViewSection).getHeight());
    skipTop(inner, 12);
    return inner;
}

} // namespace tarnwhistle
