#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tarnwhistle
{

/** Takes h pixels (no more than are left) off the top of an area. */
inline juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int h)
{
    return area.removeFromTop(juce::jlimit(0, area.getHeight(), h));
}

/** Throws a gap of g pixels (no more than are left) off the top of an area. */
inline void skipTop(juce::Rectangle<int>& area, int g)
{
    takeTop(area, g);
}

/** The area inset by l at the sides and t at top and bottom, never negative. */
inline juce::Rectangle<int> insetBy(juce::Rectangle<int> r, int l, int t)
{
    return {r.getX() + l, r.getY() + t, juce::jmax(0, r.getWidth() - 2 * l),
            juce::jmax(0, r.getHeight() - 2 * t)};
}

/** N columns of equal width with a gap between them; the pixels that do not
    divide evenly go one each to the first columns. */
template <std::size_t N>
std::array<juce::Rectangle<int>, N> splitIntoColumns(juce::Rectangle<int> area, int gap)
{
    static_assert(N > 0);
    constexpr auto count = static_cast<int>(N);
    const auto usable = juce::jmax(0, area.getWidth() - gap * (count - 1));
    const auto width = usable / count;
    auto spare = usable - width * count;

    std::array<juce::Rectangle<int>, N> columns;
    auto x = area.getX();
    for (auto& column : columns)
    {
        const auto w = width + (spare > 0 ? 1 : 0);
        spare = juce::jmax(0, spare - 1);
        column = {x, area.getY(), w, area.getHeight()};
        x += w + gap;
    }
    return columns;
}

} // namespace tarnwhistle
