/*
 * Paints the reverb view: a scrolling dry and wet level trace with legends and two level bars.
 * computeReverbTraceGeometry derives every position from the area alone, and drawReverbTrace uses
 * it to draw the grid, baseline, paths and bars from an OutputTrace ring buffer, read from its
 * write index onward. The trace's fresh flag brightens or dims every layer and picks the hint
 * text.
 */
#include "editor/ReverbTraceView.h"

#include "look/Palette.h"
#include "look/PanelDrawing.h"

namespace tarnwhistle
{

namespace
{
constexpr int pointCount = OutputTrace::size;

float clampedLevel(float level)
{
    return juce::jlimit(0.0f, 1.0f, level);
}

// Age 0 is the slot at writeIndex and age pointCount - 1 the slot just before it, drawn at the
// right edge; with writeIndex 5, age 0 reads slot 5 and the last age wraps round to slot 4.
std::size_t slotOf(const OutputTrace& trace, int age)
{
    return static_cast<std::size_t>((trace.writeIndex + age) % pointCount);
}
} // namespace

float ReverbTraceGeometry::pointX(int i) const noexcept
{
    // Points spread evenly, point 0 at firstPointX and the last at firstPointX + pointSpan.
    return firstPointX + static_cast<float>(i) / static_cast<float>(pointCount - 1) * pointSpan;
}

float ReverbTraceGeometry::levelY(float level) const noexcept
{
    // Levels are clamped to 0..1, and a full level rises 2 × scale above the baseline.
    return baseline - clampedLevel(level) * 2.0f * scale;
}

ReverbTraceGeometry computeReverbTraceGeometry(juce::Rectangle<float> area)
{
    ReverbTraceGeometry geometry;
    const auto x = area.getX();
    const auto y = area.getY();

    const auto left = x + 14.0f;
    const auto innerWidth = juce::jmax(0.0f, area.getWidth() - 28.0f);
    const auto innerHeight = juce::jmax(0.0f, area.getHeight() - 24.0f);
    // Each piece below is clamped against what is left, so a narrow or short area shrinks the
    // legends, gaps and plot to zero rather than past it.
    const auto legendHeight = juce::jmin(18.0f, innerHeight);

    const auto dryWidth = juce::jmin(innerWidth, 72.0f);
    const auto legendGap = juce::jmin(14.0f, innerWidth - dryWidth);
    const auto wetWidth = juce::jmin(118.0f, innerWidth - dryWidth - legendGap);
    geometry.dryLegend = {left, y + 12.0f, dryWidth, legendHeight};
    geometry.wetLegend = {left + dryWidth + legendGap, y + 12.0f, wetWidth, legendHeight};

    const auto plotGap = juce::jmin(8.0f, innerHeight - legendHeight);
    geometry.plotTop = y + 12.0f + legendHeight + plotGap;
    geometry.plotHeight = innerHeight - legendHeight - plotGap;
    geometry.plotBottom = geometry.plotTop + geometry.plotHeight;

    // The right 62 pixels, or the whole width if less, hold the two level bars; the plot takes the
    // rest less a 10-pixel gap. Example: inner width 400 gives a plot 328 wide and a point span of
    // 314.
    const auto barColumn = juce::jmin(innerWidth, 62.0f);
    geometry.plotLeft = left;
    geometry.plotWidth = innerWidth - barColumn - juce::jmin(innerWidth - barColumn, 10.0f);
    geometry.baseline = geometry.plotBottom - 18.0f;
    geometry.firstPointX = left + 6.0f;
    geometry.pointSpan = juce::jmax(geometry.plotWidth - 14.0f, 1.0f);
    // The scale never drops below 24 × 0.44, so even a very short plot draws a visible trace.
    geometry.scale = juce::jmax(geometry.plotHeight - 28.0f, 24.0f) * 0.44f;

    // Grid lines fall at fifths of the point span, starting at the first point.
    for (std::size_t i = 0; i < geometry.gridX.size(); ++i)
        geometry.gridX[i] =
            juce::roundToInt(geometry.firstPointX + static_cast<float>(i) / 5.0f * geometry.pointSpan);

    const auto barX = left + innerWidth - barColumn;
    // The two bars share the column at equal width with an 8-pixel gap; each leaves 18 pixels
    // below for its caption and starts 4 pixels, plus a lift of up to 2, below the plot top.
    const auto barWidth = juce::jmax(0.0f, (juce::jmax(barColumn, 0.0f) - 8.0f) / 2.0f);
    auto barHeight = juce::jmax(geometry.plotHeight - 8.0f, 0.0f);
    barHeight -= juce::jmin(barHeight, 18.0f);
    const auto lift = juce::jmin(barHeight, 2.0f);
    const auto barTop = geometry.plotTop + 4.0f + lift;
    geometry.dryBar = {barX, barTop, barWidth, barHeight - lift};
    geometry.wetBar = geometry.dryBar.withX(barX + barWidth + 8.0f);

    auto captionFor = [](juce::Rectangle<float> bar) {
        return juce::Rectangle<float>(bar.getX() - 2.0f, bar.getBottom() + 3.0f, bar.getWidth() + 4.0f,
                                      12.0f);
    };
    geometry.dryBarCaption = captionFor(geometry.dryBar);
    geometry.wetBarCaption = captionFor(geometry.wetBar);

    // The hint sits on the baseline, in the 18 pixels under the trace, across the plot's width.
    geometry.hint = {left, geometry.baseline, geometry.plotWidth, 14.0f};
    return geometry;
}

void drawReverbTrace(juce::Graphics& g, juce::Rectangle<float> area, const OutputTrace& trace)
{
    drawPanel(g, area, titleColour, 0.98f, 0.995f, panelColour);

    const auto geometry = computeReverbTraceGeometry(area);
    drawLegendItem(g, geometry.dryLegend, paletteWhite, "DRY");
    drawLegendItem(g, geometry.wetLegend, trackColour, "WET ADDED");

    const auto top = juce::roundToInt(geometry.plotTop);
    const auto bottom = juce::roundToInt(geometry.plotBottom);
    g.setColour(titleColour.withAlpha(0.12f));
    for (const auto gridX : geometry.gridX)
        g.fillRect(gridX, top, 1, bottom - top);

    g.setColour(titleColour.withAlpha(0.28f));
    g.drawHorizontalLine(juce::roundToInt(geometry.baseline), geometry.plotLeft,
                         geometry.plotLeft + geometry.plotWidth);

    juce::Path wetArea;
    juce::Path wetLine;
    juce::Path dryLine;
    // The wet area runs left to right along the wet levels, then back right to left along a low
    // echo of the dry levels at 0.12 of the scale, so the fill lies between the two.
    wetArea.startNewSubPath(geometry.firstPointX, geometry.baseline);
    for (int i = 0; i < pointCount; ++i)
    {
        const auto slot = slotOf(trace, i);
        const auto x = geometry.pointX(i);
        const juce::Point<float> wet(x, geometry.levelY(trace.wet[slot]));
        const juce::Point<float> dry(x, geometry.levelY(trace.dry[slot]));

        wetArea.lineTo(wet);
        // The first point starts each line's subpath; the area has already begun at the baseline,
        // so it only adds lines.
        if (i == 0)
        {
            wetLine.startNewSubPath(wet);
            dryLine.startNewSubPath(dry);
        }
        else
        {
            wetLine.lineTo(wet);
            dryLine.lineTo(dry);
        }
    }
    for (int i = pointCount - 1; i >= 0; --i)
        wetArea.lineTo(geometry.pointX(i), geometry.baseline - clampedLevel(trace.dry[slotOf(trace, i)]) *
                                                                   0.12f * geometry.scale);
    wetArea.closeSubPath();

    // A stale trace dims every layer and empties both bars down to their 3-pixel minimum.
    const auto fresh = trace.fresh;
    g.setColour(trackColour.withAlpha(fresh ? 0.26f : 0.12f));
    g.fillPath(wetArea);
    g.setColour(trackColour.withAlpha(fresh ? 0.92f : 0.5f));
    g.strokePath(wetLine, juce::PathStrokeType(2.0f));
    g.setColour(paletteWhite.withAlpha(fresh ? 0.96f : 0.54f));
    g.strokePath(dryLine, juce::PathStrokeType(2.0f));

    // The bars show the newest slot, the one drawn at the right edge.
    const auto newest = slotOf(trace, pointCount - 1);
    drawLevelBar(g, geometry.dryBar, fresh ? trace.dry[newest] : 0.0f, paletteWhite, fresh);
    drawLevelBar(g, geometry.wetBar, fresh ? trace.wet[newest] : 0.0f, trackColour, fresh);

    g.setColour(mutedTextColour.withAlpha(0.84f));
    g.setFont(juce::Font(9.0f, juce::Font::bold));
    g.drawFittedText("DRY", geometry.dryBarCaption.toNearestInt(), juce::Justification::centred, 1);
    g.drawFittedText("WET+", geometry.wetBarCaption.toNearestInt(), juce::Justification::centred, 1);

    g.setColour(mutedTextColour.withAlpha(0.82f));
    g.setFont(juce::Font(11.2f, juce::Font::plain));
    g.drawFittedText(fresh ? "live dry on top of the added reverb trace, newest at the right edge"
                           : "play audio to see the live dry and wet-only traces flow to the left",
                     geometry.hint.toNearestInt(), juce::Justification::centredLeft, 1);
}

void drawLevelBar(juce::Graphics& g, juce::Rectangle<float> area, float level, juce::Colour colour,
                  bool fresh)
{
    g.setColour(raisedColour.withAlpha(0.98f));
    g.fillRoundedRectangle(area, 7.0f);
    g.setColour(paletteWhite.withAlpha(0.22f));
    g.drawRoundedRectangle(area, 7.0f, 1.0f);

    g.setColour(titleColour.withAlpha(0.14f));
    // Three guide lines at quarters of the bar's height.
    for (int i = 1; i <= 3; ++i)
        g.drawHorizontalLine(
            juce::roundToInt(area.getBottom() - static_cast<float>(i) / 4.0f * area.getHeight()),
            area.getX() + 3.0f, area.getRight() - 3.0f);

    // The fill keeps a 2-pixel inset and never drops below 3 pixels, so a silent bar still shows a
    // sliver. Example: a 100-pixel bar at level 0.5 fills 48 pixels.
    const auto height = juce::jmax((area.getHeight() - 4.0f) * juce::jlimit(0.0f, 1.0f, level), 3.0f);
    g.setColour(colour.withAlpha(fresh ? 0.92f : 0.42f));
    g.fillRoundedRectangle(juce::Rectangle<float>(area.getX() + 2.0f, area.getBottom() - 2.0f - height,
                                                  area.getWidth() - 4.0f, height),
                           5.0f);
}

void drawLegendItem(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                    const juce::String& text)
{
    // The 9-pixel swatch is centred in a slot up to 11 wide; the text gets the rest after a gap of
    // up to 6.
    const auto swatchWidth = juce::jmin(area.getWidth(), 11.0f);
    g.setColour(colour);
    g.fillRect(juce::Rectangle<float>(area.getX() + (swatchWidth - 9.0f) / 2.0f,
                                      area.getY() + (area.getHeight() - 9.0f) / 2.0f, 9.0f, 9.0f));

    const auto gap = juce::jmin(6.0f, area.getWidth() - swatchWidth);
    g.setColour(textColour.withAlpha(0.96f));
    g.setFont(juce::Font(10.6f, juce::Font::bold));
    g.drawFittedText(text,
                     juce::Rectangle<float>(area.getX() + swatchWidth + gap, area.getY(),
                                            area.getWidth() - swatchWidth - gap, area.getHeight())
                         .toNearestInt(),
                     juce::Justification::centredLeft, 1);
}

} // namespace tarnwhistle
