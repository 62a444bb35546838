/*
 * Paints a component into a transparent software image through a renderer that records, for each
 * glyph it draws, the glyph's fill and the colour most of its box holds. Each pair is then scored
 * by a contrast ratio built from relative luminance. A failing glyph is traced to the components
 * under its centre, skipped when one of them is exempt, named by a path from root, and reported
 * once per place and colour pair. textsBelowContrastIn narrows that report to one component ID,
 * and showsColourIn searches an image for a colour.
 */
#include "tests/support/TextContrast.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace tarnwhistle::test
{
namespace
{
// Turns an sRGB byte into linear light: 0 gives 0 and 255 gives 1; values up to 0.03928 take the
// straight segment instead of the power curve.
double linearChannel(juce::uint8 value)
{
    const auto c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights sum to 1, so white gives 1.0 and black gives 0.0.
double relativeLuminance(juce::Colour colour)
{
    return 0.2126 * linearChannel(colour.getRed()) + 0.7152 * linearChannel(colour.getGreen()) +
           0.0722 * linearChannel(colour.getBlue());
}

struct MeasuredGlyph
{
    // In the painted component's own coordinates, so componentsAt can find which components hold
    // the glyph.
    juce::Point<int> centre;
    juce::Colour text, behind;
};

/** The software renderer, measuring each glyph just before it draws it. */
class MeasuringRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    MeasuringRenderer(const juce::Image& image, juce::Colour underneathColour,
                      std::vector<MeasuredGlyph>& out)
        : juce::LowLevelGraphicsSoftwareRenderer(image), target(image), underneath(underneathColour),
          measured(out)
    {
    }

    void drawGlyph(int glyphNumber, const juce::AffineTransform& transform) override
    {
        // Measured before the glyph is drawn, so the pixels read are what lay behind it, not the
        // glyph itself.
        measure(glyphNumber, transform);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, transform);
    }

private:
    void measure(int glyphNumber, const juce::AffineTransform& transform)
    {
        auto& state = *stack;
        // Inside a transparency layer: a faded component.
        if (state.clip == nullptr || state.image != target)
            return;

        juce::Path outline;
        const auto& font = state.font;
        // Glyphs with no outline, such as a space, have no box to measure.
        if (!font.getTypefacePtr()->getOutlineForGlyph(glyphNumber, outline) || outline.isEmpty())
            return;
        // Maps the outline from the typeface's unit size, through the font's height and width
        // scale, then the glyph's placement, then the context's transform, to device pixels.
        const auto toDevice = state.transform.getTransformWith(
            juce::AffineTransform::scale(font.getHeight() * font.getHorizontalScale(), font.getHeight())
                .followedBy(transform));
        const auto bounds = outline.getBoundsTransformed(toDevice)
                                .getSmallestIntegerContainer()
                                .getIntersection(state.clip->getClipBounds())
                                .getIntersection(target.getBounds());
        if (bounds.isEmpty())
            return;

        // A gradient is judged by its middle colour; the fill's opacity is folded into its alpha.
        auto fill = state.fillType.isColour() ? state.fillType.colour
                                              : state.fillType.gradient->getColourAtPosition(0.5);
        fill = fill.withMultipliedAlpha(state.fillType.getOpacity());
        if (fill.getAlpha() == 0)
            return; // deliberately invisible

        // What lies behind is the colour most of the glyph's box holds.
        std::map<juce::uint32, int> counts;
        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
            for (int x = bounds.getX(); x < bounds.getRight(); ++x)
                ++counts[target.getPixelAt(x, y).getARGB()];
        juce::uint32 most = 0;
        int mostCount = -1;
        // Map order is ascending ARGB and only a strictly larger count replaces the pick, so a tie
        // goes to the lower ARGB value.
        for (const auto& [argb, count] : counts)
            if (count > mostCount)
            {
                most = argb;
                mostCount = count;
            }
        // The image began transparent, so laying its pixel over underneath gives the backdrop a
        // host would show; an untouched pixel yields underneath itself.
        const auto behind = underneath.overlaidWith(juce::Colour(most));
        measured.push_back({bounds.getCentre(), behind.overlaidWith(fill), behind});
    }

    juce::Image target;
    juce::Colour underneath;
    std::vector<MeasuredGlyph>& measured;
};

/** Every shown component below root that holds the point, front-most first,
    the deepest before its parents (root itself need not be on screen). */
void componentsAt(juce::Component& parent, juce::Point<int> at, juce::Array<juce::Component*>& found)
{
    const auto& children = parent.getChildren();
    for (int i = children.size(); --i >= 0;)
    {
        auto* child = children[i];
        // A hidden child hides its whole subtree; the point is shifted into the child's
        // coordinates before descending.
        if (!child->isVisible() || !child->getBounds().contains(at))
            continue;
        componentsAt(*child, at - child->getPosition(), found);
        found.add(child);
    }
}

// WCAG leaves out inactive controls; an empty field's placeholder is a hint
// of the same kind, gone as soon as anything is typed.
bool isExempt(const juce::Array<juce::Component*>& holders)
{
    for (const auto* component : holders)
    {
        // Any holder counts, so a disabled parent exempts the text inside it.
        if (!component->isEnabled())
            return true;
        const auto* field = dynamic_cast<const juce::TextEditor*>(component);
        if (field != nullptr && field->isEmpty())
            return true;
    }
    return false;
}

juce::String describe(juce::Component& root, const juce::Array<juce::Component*>& holders)
{
    juce::String path;
    // Walks up from the deepest front-most holder to just below root, putting each parent in
    // front, e.g. "panel > label "Gain"".
    for (auto* component = holders.isEmpty() ? nullptr : holders.getFirst();
         component != nullptr && component != &root; component = component->getParentComponent())
    {
        auto name = component->getComponentID();
        if (name.isEmpty())
            name = component->getName();
        if (name.isEmpty())
            if (auto* label = dynamic_cast<juce::Label*>(component))
                name = "label \"" + label->getText() + "\"";
        // The last resort is the type's name, whose spelling the implementation decides.
        if (name.isEmpty())
            name = typeid(*component).name();
        path = name + (path.isEmpty() ? juce::String() : " > " + path);
    }
    return path.isEmpty() ? juce::String("the window itself") : path;
}
} // namespace

double contrastRatio(juce::Colour first, juce::Colour second)
{
    const auto a = relativeLuminance(first);
    const auto b = relativeLuminance(second);
    // Ranges from 1 for equal luminance to 21 for black on white: (1 + 0.05) / (0 + 0.05).
    return (juce::jmax(a, b) + 0.05) / (juce::jmin(a, b) + 0.05);
}

juce::StringArray textsBelowContrast(juce::Component& component, double minimumRatio, juce::Colour underneath)
{
    std::vector<MeasuredGlyph> glyphs;
    {
        // At least 1 by 1, so a zero-sized component still paints; the image starts cleared to
        // transparent, and the block ends the renderer before the glyphs are read.
        juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()),
                          juce::jmax(1, component.getHeight()), true, juce::SoftwareImageType());
        MeasuringRenderer renderer(image, underneath, glyphs);
        juce::Graphics g(renderer);
        // Passing true ignores the component's own alpha level, so a faded top-level component is
        // judged at full strength.
        component.paintEntireComponent(g, true);
    }

    juce::StringArray found;
    std::map<juce::String, int> seen;
    for (const auto& glyph : glyphs)
    {
        const auto ratio = contrastRatio(glyph.text, glyph.behind);
        // A ratio equal to the minimum passes.
        if (ratio >= minimumRatio)
            continue;
        juce::Array<juce::Component*> holders;
        componentsAt(component, glyph.centre, holders);
        if (isExempt(holders))
            continue;
        const auto where = describe(component, holders);
        // The key leaves out the position, so a label whose four glyphs all fail is reported once.
        const auto key = where + glyph.text.toDisplayString(false) + glyph.behind.toDisplayString(false);
        if (seen[key]++ > 0)
            continue;
        found.add(where + " at " + glyph.centre.toString() + ": #" + glyph.text.toDisplayString(false) +
                  " on #" + glyph.behind.toDisplayString(false) + ", ratio " + juce::String(ratio, 2));
    }
    return found;
}

// Keeps only lines whose place is exactly componentId or ends in " > componentId", which relies on
// the " at " that textsBelowContrast puts after the place.
juce::StringArray textsBelowContrastIn(juce::Component& root, const juce::String& componentId,
                                       double minimumRatio, juce::Colour underneath)
{
    juce::StringArray found;
    for (const auto& line : textsBelowContrast(root, minimumRatio, underneath))
    {
        const auto where = line.upToFirstOccurrenceOf(" at ", false, false);
        if (where == componentId || where.endsWith(" > " + componentId))
            found.add(line);
    }
    return found;
}

bool showsColourIn(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // Each of red, green and blue may differ by up to 2; alpha is not compared. An area outside
    // the image gives false.
    const auto near = [](juce::uint8 a, juce::uint8 b)
    { return std::abs(static_cast<int>(a) - static_cast<int>(b)) <= 2; };
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            if (near(pixel.getRed(), colour.getRed()) && near(pixel.getGreen(), colour.getGreen()) &&
                near(pixel.getBlue(), colour.getBlue()))
                return true;
        }
    return false;
}

} // namespace tarnwhistle::test
