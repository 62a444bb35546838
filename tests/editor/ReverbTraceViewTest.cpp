/*
 * Tests drawReverbTrace by rendering an OutputTrace over the panel colour and looking for bright
 * gold pixels where computeReverbTraceGeometry places a point or the wet bar. The trace is a ring
 * whose writeIndex is the slot written next, so a slot's age, and with it its x position, counts
 * from there: the oldest point is drawn at the left and the newest at the right. A trace that is
 * not fresh is drawn dimmer, and its bars sit at level 0.
 */
#include "editor/ReverbTraceView.h"
#include "look/Palette.h"

#include <gtest/gtest.h>

namespace tarnwhistle
{
namespace
{
const juce::Rectangle<float> traceArea{360.0f, 134.0f, 608.0f, 190.0f};

// A fixed 1000×400 image filled with panelColour gives every test the same known background to
// compare pixels against.
juce::Image renderTrace(const OutputTrace& trace)
{
    juce::Image image(juce::Image::ARGB, 1000, 400, true);
    juce::Graphics g(image);
    g.fillAll(panelColour);
    drawReverbTrace(g, traceArea, trace);
    return image;
}

// Gold is read loosely: strong red and green with little blue, so anti-aliased shades of the gold
// still pass.
bool isBrightGold(juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() > 120 && c.getBlue() < 70;
}

/** Whether anything gold is drawn within a small box around a point. */
bool goldNear(const juce::Image& image, float x, float y)
{
    // Scans a 7×7 box around the rounded point, so a line drawn a pixel or two off the exact
    // position still counts.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (isBrightGold(image.getPixelAt(juce::roundToInt(x) + dx, juce::roundToInt(y) + dy)))
                return true;
    return false;
}

// Every slot but one keeps its default, and the chosen wet slot is set to full scale 1.0, so at
// most one gold peak is expected.
OutputTrace traceWithWetSpike(int writeIndex, int spikeSlot, bool fresh)
{
    OutputTrace trace;
    trace.writeIndex = writeIndex;
    trace.fresh = fresh;
    trace.wet[static_cast<std::size_t>(spikeSlot)] = 1.0f;
    return trace;
}

TEST(ReverbTraceView, pointsRunFromTheOldestAtTheLeftToTheNewestAtTheRight)
{
    const auto geometry = computeReverbTraceGeometry(traceArea);
    // Age is (spikeSlot − writeIndex) taken round the ring. For example 140 − 100 = 40, while 98 −
    // 150 = −52 wraps to 140, and 6 − 7 wraps to 191, the newest point, one slot behind the write
    // position.
    const struct
    {
        int writeIndex, spikeSlot, age;
    } cases[] = {
        {0, 40, 40},    // not wrapped yet
        {100, 140, 40}, // the same age further round the ring
        {150, 98, 140}, // the ring wrapped past its end
        {7, 6, 191},    // the newest point, at the right end
    };

    for (const auto& c : cases)
    {
        const auto image = renderTrace(traceWithWetSpike(c.writeIndex, c.spikeSlot, true));
        const auto peak = geometry.levelY(1.0f);
        EXPECT_TRUE(goldNear(image, geometry.pointX(c.age), peak)) << "age " << c.age;
        // The control point sits 60 ages away, on whichever side stays inside the ring, where no
        // spike was written and so no gold peak may appear.
        const auto elsewhere = c.age > 95 ? c.age - 60 : c.age + 60;
        EXPECT_FALSE(goldNear(image, geometry.pointX(elsewhere), peak)) << "age " << c.age;
    }
}

TEST(ReverbTraceView, staleTraceIsDimAndItsBarsRestAtZero)
{
    const auto geometry = computeReverbTraceGeometry(traceArea);
    // The newest point is the slot just before writeIndex.
    const auto newestSlot = 9; // writeIndex 10: slot 9 holds the newest point
    auto fresh = traceWithWetSpike(10, newestSlot, true);
    auto stale = traceWithWetSpike(10, newestSlot, false);

    const auto freshImage = renderTrace(fresh);
    const auto staleImage = renderTrace(stale);
    const auto barMiddle = geometry.wetBar.getCentre().toInt();
    // Three pixels above the bar's bottom lies the floor, which stays coloured even when the bar
    // shows level 0.
    const auto barFloor = juce::Point<int>(barMiddle.x, juce::roundToInt(geometry.wetBar.getBottom() - 3.0f));

    EXPECT_TRUE(isBrightGold(freshImage.getPixelAt(barMiddle.x, barMiddle.y))) << "a fresh full-scale bar";
    EXPECT_FALSE(isBrightGold(staleImage.getPixelAt(barMiddle.x, barMiddle.y)))
        << "a stale bar shows level 0";
    // Even when stale, the floor must be redder than raisedColour, so it can still be seen.
    EXPECT_GT(staleImage.getPixelAt(barFloor.x, barFloor.y).getRed(), raisedColour.getRed())
        << "with its 3-pixel floor still coloured";

    // Samples four pixels below the newest point's peak, one pixel to the left, where the line
    // rising to the spike passes; the fresh trace must be redder there.
    const auto peak = juce::Point<float>(geometry.pointX(191), geometry.levelY(1.0f) + 4.0f).toInt();
    EXPECT_GT(freshImage.getPixelAt(peak.x - 1, peak.y).getRed(),
              staleImage.getPixelAt(peak.x - 1, peak.y).getRed())
        << "the stale wet line is dimmer";
}
} // namespace
} // namespace tarnwhistle
