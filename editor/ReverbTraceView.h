#pragma once

#include "plugin/OutputTrace.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tarnwhistle
{

/** Where every part of the REVERB VIEW goes inside its trace area. */
struct ReverbTraceGeometry
{
    juce::Rectangle<float> dryLegend, wetLegend;
    float plotTop = 0, plotHeight = 0, plotBottom = 0;
    /** Left edge and width of the plot (the level-bar column is to its right). */
    float plotLeft = 0, plotWidth = 0;
    float baseline = 0;
    /** The oldest point's x and the pixels over which the points run. */
    float firstPointX = 0, pointSpan = 1;
    /** Level 1 lies 2 x scale above the baseline. */
    float scale = 0;
    std::array<int, 6> gridX{};
    juce::Rectangle<float> dryBar, wetBar, dryBarCaption, wetBarCaption, hint;

    float pointX(int i) const noexcept;
    float levelY(float level) const noexcept;
};

ReverbTraceGeometry computeReverbTraceGeometry(juce::Rectangle<float> area);

/** The live trace: panel, legend, grid, the wet area and the dry and wet lines
    (oldest at the left), the level bars of the newest point and a hint. A trace
    that is not fresh is drawn dim and its bars at level 0. */
void drawReverbTrace(juce::Graphics& g, juce::Rectangle<float> area, const OutputTrace& trace);

void drawLevelBar(juce::Graphics& g, juce::Rectangle<float> area, float level, juce::Colour colour,
                  bool fresh);

void drawLegendItem(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                    const juce::String& text);

} // namespace tarnwhistle
