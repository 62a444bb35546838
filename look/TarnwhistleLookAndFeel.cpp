/*
 * Gives buttons, combo boxes and horizontal sliders a common look built from the palette roles.
 * The constructor sets default colours for slider text boxes, text editors, combo boxes and popup
 * menus. Components opt into variants through two properties read at draw time: compact button
 * text, and a combo box whose nothing-selected text reads as a value. Each drawing keeps the layer
 * order shadow, fill, marker, outline. Slider styles it does not handle go to LookAndFeel_V4.
 */
#include "look/TarnwhistleLookAndFeel.h"

#include "look/Palette.h"

using namespace tarnwhistle;

namespace
{
// Returns a rectangle moved by offset and made shrink smaller, never below zero size. With 0.5 and
// 1 it insets every edge by half a pixel.
juce::Rectangle<float> movedAndShrunk(juce::Rectangle<float> r, float offset, float shrink)
{
    return {r.getX() + offset, r.getY() + offset, juce::jmax(0.0f, r.getWidth() - shrink),
            juce::jmax(0.0f, r.getHeight() - shrink)};
}

void addRoundedBox(juce::Path& path, juce::Rectangle<float> r, float corner)
{
    path.addRoundedRectangle(movedAndShrunk(r, 0.5f, 1.0f), corner);
}

bool isCompact(const juce::Component& component)
{
    // A component without the property reads as not compact.
    return static_cast<bool>(
        component.getProperties().getWithDefault(TarnwhistleLookAndFeel::compactActionRowProperty, false));
}
} // namespace

// These colours apply to every component using this look-and-feel, unless the component sets its
// own colour for the same id.
TarnwhistleLookAndFeel::TarnwhistleLookAndFeel()
{
    setColour(juce::Slider::textBoxTextColourId, textColour.withAlpha(0.96f));
    setColour(juce::Slider::textBoxBackgroundColourId, raisedColour.withAlpha(0.98f));
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::textColourId, textColour.withAlpha(0.96f));
    setColour(juce::TextEditor::backgroundColourId, fieldColour.withAlpha(0.98f));
    setColour(juce::TextEditor::highlightColourId, accentColour.withAlpha(0.36f));
    setColour(juce::TextEditor::highlightedTextColourId, textColour);
    setColour(juce::CaretComponent::caretColourId, textColour.withAlpha(0.96f));
    setColour(juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::ComboBox::outlineColourId, accentColour.withAlpha(0.78f));
    setColour(juce::ComboBox::textColourId, textColour.withAlpha(0.95f));
    setColour(juce::PopupMenu::backgroundColourId, panelColour);
    setColour(juce::PopupMenu::textColourId, textColour.withAlpha(0.96f));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, fieldColour.withAlpha(0.92f));
    setColour(juce::PopupMenu::highlightedTextColourId, textColour);
}

TarnwhistleLookAndFeel::~TarnwhistleLookAndFeel() = default;

void TarnwhistleLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                  const juce::Colour& backgroundColour, bool highlighted,
                                                  bool down)
{
    const auto onColour = button.findColour(juce::TextButton::buttonOnColourId);

    // Overlay and macro buttons are click areas only: whatever the editor paints
    // beneath them must show through untouched.
    if (backgroundColour.isTransparent() && onColour.isTransparent() && button.getButtonText().isEmpty())
        return;

    const auto enabled = button.isEnabled();
    const auto unmoved = movedAndShrunk(button.getLocalBounds().toFloat(), 0.5f, 1.0f);
    // A pressed face moves down one pixel while the shadow stays 2 pixels under the unmoved box,
    // so the face sits closer to its shadow.
    const auto box = down ? unmoved.translated(0.0f, 1.0f) : unmoved;
    // A toggled-on button fills with fieldColour, whatever background colour it was given.
    const auto base = button.getToggleState() ? fieldColour : backgroundColour;
    constexpr float corner = 5.0f;

    g.setColour(paletteBlack.withAlpha(0.34f));
    g.fillRoundedRectangle(unmoved.translated(0.0f, 2.0f), corner);

    g.setColour(base.withAlpha(enabled ? 0.98f : 0.6f));
    g.fillRoundedRectangle(box, corner);

    // The 7-pixel strip down the left edge takes the button's on colour. Its alpha is 0.5 when
    // disabled, 1 when hovered, and 0.94 otherwise.
    g.setColour(onColour.withAlpha(!enabled ? 0.5f : (highlighted ? 1.0f : 0.94f)));
    g.fillRect(juce::Rectangle<float>(box.getX() + 1.0f, box.getY() + 1.0f, 7.0f,
                                      juce::jmax(0.0f, box.getHeight() - 2.0f)));

    g.setColour(paletteWhite.withAlpha(enabled ? 0.72f : 0.35f));
    g.drawRoundedRectangle(box, corner, 1.8f);
}

void TarnwhistleLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto compact = isCompact(button);
    // Compact buttons get a 10.8-point font and 6-pixel side margins; all others get 13 points and
    // 8 pixels.
    g.setFont(juce::Font(compact ? 10.8f : 13.0f, juce::Font::bold));

    const auto colourId =
        button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour(button.findColour(colourId).withAlpha(button.isEnabled() ? 1.0f : 0.45f));

    const auto side = compact ? 6 : 8;
    const auto bounds = button.getLocalBounds();
    // The text area is inset by the side margin left and right and by 2 pixels at top and bottom:
    // an 80x24 normal button gives 64x20.
    const juce::Rectangle<int> area(side, 2, juce::jmax(0, bounds.getWidth() - 2 * side),
                                    juce::jmax(0, bounds.getHeight() - 4));
    // The text stays on one line; drawFittedText squeezes it horizontally or cuts it to make it
    // fit.
    g.drawFittedText(button.getButtonText(), area, juce::Justification::centred, 1);
}

void TarnwhistleLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                          juce::ComboBox& box)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);

    juce::Path outline;
    // The face is inset 1 pixel on every side. It is filled with panelColour and outlined in
    // white.
    addRoundedBox(outline, {1.0f, 1.0f, juce::jmax(0.0f, w - 2.0f), juce::jmax(0.0f, h - 2.0f)}, 5.0f);
    g.setColour(panelColour);
    g.fillPath(outline);
    g.setColour(paletteWhite.withAlpha(0.84f));
    g.strokePath(outline, juce::PathStrokeType(1.8f));

    g.setColour(box.findColour(juce::ComboBox::outlineColourId).withAlpha(0.94f));
    // The 7-pixel top band uses the box's outline colour, so each combo box can set its own accent
    // through outlineColourId; the constructor's default is gold.
    g.fillRect(juce::Rectangle<float>(1.5f, 1.5f, juce::jmax(0.0f, w - 3.0f), 7.0f));

    juce::Path arrow;
    // The arrow is a 10-pixel-wide chevron whose point sits 24.5 pixels from the right edge. It
    // lies inside the 33 pixels that positionComboBoxText leaves to the right of the label.
    arrow.startNewSubPath(w - 29.5f, h / 2.0f - 3.0f);
    arrow.lineTo(w - 24.5f, h / 2.0f + 3.5f);
    arrow.lineTo(w - 19.5f, h / 2.0f - 3.0f);
    g.setColour(paletteWhite.withAlpha(0.92f));
    g.strokePath(arrow,
                 juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font TarnwhistleLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return juce::Font(12.8f, juce::Font::bold);
}

void TarnwhistleLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The label runs from 13 pixels in to 33 pixels before the right edge, clear of the arrow. A
    // minimum scale of 0.7 lets long names squeeze to 70% width before they are cut.
    label.setBounds(13, 0, juce::jmax(0, box.getWidth() - 46), box.getHeight());
    label.setFont(juce::Font(12.8f, juce::Font::bold));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setMinimumHorizontalScale(0.7f);
}

void TarnwhistleLookAndFeel::drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box,
                                                                 juce::Label& label)
{
    // Without the property, the base class draws the placeholder as usual.
    if (!static_cast<bool>(box.getProperties().getWithDefault(nothingSelectedTextIsValueProperty, false)))
    {
        LookAndFeel_V4::drawComboBoxTextWhenNothingSelected(g, box, label);
        return;
    }

    // The font, border and line count follow the formula labelShowsWholeText uses, but the text is
    // drawn in the box's full text colour. The label's bounds are used because g draws in the
    // combo box's coordinates, where the label sits at those bounds.
    const auto font = getLabelFont(label);
    const auto area = getLabelBorderSize(label).subtractedFrom(label.getBounds());
    g.setColour(box.findColour(juce::ComboBox::textColourId));
    g.setFont(font);
    g.drawFittedText(box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                     juce::jmax(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight())),
                     label.getMinimumHorizontalScale());
}

void TarnwhistleLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPos, float minSliderPos, float maxSliderPos,
                                              juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only LinearHorizontal and LinearBar are drawn here; every other style goes to the base.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearBar)
    {
        LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                         slider);
        return;
    }

    // Dimmed sliders are drawn at their component alpha in every part.
    const auto a = slider.getAlpha();
    const auto fill = slider.findColour(juce::Slider::trackColourId);
    const auto left = static_cast<float>(x);
    const auto w = static_cast<float>(width);

    // Trimming 4 pixels from the top and 4 from the bottom leaves cy at inner's centre, as long as
    // inner is at least 8 pixels tall.
    const juce::Rectangle<float> inner(left + 4.0f, static_cast<float>(y) + 4.0f, juce::jmax(0.0f, w - 8.0f),
                                       juce::jmax(0.0f, static_cast<float>(height) - 8.0f));
    const auto centreArea = inner.withTrimmedTop(juce::jmin(4.0f, inner.getHeight()));
    const auto cy = centreArea.withTrimmedBottom(juce::jmin(4.0f, centreArea.getHeight())).getCentreY();

    // The pill is 22 pixels tall with 11-pixel corners, fully round, and inset 6 pixels on each
    // side. The track runs 16 pixels in from each end.
    const juce::Rectangle<float> pill(left + 6.0f, cy - 11.0f, w - 12.0f, 22.0f);
    g.setColour(fieldColour.withAlpha(a * 0.96f));
    g.fillRoundedRectangle(pill, 11.0f);
    g.setColour(textColour.withAlpha(a * 0.08f));
    g.drawRoundedRectangle(pill, 11.0f, 0.8f);

    const auto trackStart = left + 16.0f;
    const auto trackLength = w - 32.0f;
    g.setColour(panelColour.withAlpha(a * 0.94f));
    g.fillRoundedRectangle(juce::Rectangle<float>(trackStart, cy - 2.5f, trackLength, 5.0f), 2.5f);

    // The thumb centre is kept 20.5 pixels in from each end, so the 16-pixel circle stays inside
    // the pill. jmax keeps the lower limit no greater than the upper one when the slider is too
    // narrow for that.
    const auto thumb =
        juce::jlimit(left + 20.5f, juce::jmax(left + 20.5f, trackStart + trackLength - 4.5f), sliderPos);

    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();
    auto fillFrom = trackStart;
    // For a range that spans zero, the fill grows from a zero mark rather than from the left. A
    // -1..1 slider puts zero halfway along the track and fills toward the thumb on either side.
    if (minimum < 0.0 && maximum > 0.0)
    {
        const auto zero =
            trackStart + static_cast<float>((0.0 - minimum) / (maximum - minimum)) * trackLength;
        g.setColour(textColour.withAlpha(a * 0.12f));
        g.fillRect(juce::Rectangle<float>(zero, cy - 6.0f, 1.0f, 12.0f));
        fillFrom = zero;
    }

    const auto filledLeft = juce::jmin(fillFrom, thumb);
    const auto filledLength = std::abs(thumb - fillFrom);
    // A fill under a pixel long is skipped, so a value at its fill origin shows no bar.
    if (filledLength > 1.0f)
    {
        g.setColour(fill.withAlpha(a * 0.95f));
        g.fillRoundedRectangle(juce::Rectangle<float>(filledLeft, cy - 2.5f, filledLength, 5.0f), 2.5f);
        g.setColour(raisedColour.withAlpha(a * 0.42f));
        g.fillRoundedRectangle(
            juce::Rectangle<float>(filledLeft + 1.0f, cy - 1.5f, juce::jmax(0.0f, filledLength - 2.0f), 1.5f),
            2.0f);
    }

    // The thumb is drawn as a soft shadow 2 pixels down, a raised disc, a thin ring in the track
    // colour and a short upright tick at its centre.
    const juce::Rectangle<float> thumbCircle(thumb - 8.0f, cy - 8.0f, 16.0f, 16.0f);
    g.setColour(textColour.withAlpha(a * 0.12f));
    g.fillEllipse(thumbCircle.translated(0.0f, 2.0f));
    g.setColour(raisedColour.withAlpha(a * 0.98f));
    g.fillEllipse(thumbCircle);
    g.setColour(fill.withAlpha(a * 0.62f));
    g.drawEllipse(thumbCircle, 1.0f);
    g.setColour(fill.withAlpha(a * 0.9f));
    g.fillRoundedRectangle(juce::Rectangle<float>(thumb - 1.5f, cy - 4.0f, 3.0f, 8.0f), 1.5f);
}

juce::Label* TarnwhistleLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    // The base creates the label and this restyles it. Its colours match the constructor's slider
    // text box defaults, while the editing outline takes the slider's own track colour.
    auto* label = LookAndFeel_V4::createSliderTextBox(slider);
    label->setColour(juce::Label::textColourId, textColour.withAlpha(0.96f));
    label->setColour(juce::Label::backgroundColourId, raisedColour.withAlpha(0.98f));
    label->setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour(juce::Label::textWhenEditingColourId, textColour.withAlpha(0.96f));
    label->setColour(juce::Label::backgroundWhenEditingColourId, fieldColour.withAlpha(0.98f));
    label->setColour(juce::Label::outlineWhenEditingColourId,
                     slider.findColour(juce::Slider::trackColourId).withAlpha(0.72f));
    label->setJustificationType(juce::Justification::centred);
    label->setFont(juce::Font(12.5f, juce::Font::bold));
    // The widest texts ("Velvet 100%") must show whole in a 54-pixel box: a
    // narrow border and a deeper squeeze than the default keep them from being
    // cut off with an ellipsis.
    label->setBorderSize(juce::BorderSize<int>(1, 2, 1, 2));
    label->setMinimumHorizontalScale(0.6f);
    // The label is edited on double-click only, and typed text is kept when focus is lost. It
    // takes mouse clicks so that the double-click reaches it.
    label->setEditable(false, true, false);
    label->setInterceptsMouseClicks(true, true);
    return label;
}
