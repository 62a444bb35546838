/*
 * Builds and runs the plugin's main window from a fixed table of shape slots, each row giving a
 * slider's caption, parameter, slider class and value formatter. The constructor creates every
 * child, ties sliders, the morph-target box and both switches to the processor's parameter tree,
 * and wires each control's callback to a refresh method or processor action. Layout comes from
 * computeEditorLayout in resized(); paint() draws the panels, the live reverb trace and the macro
 * buttons, while children draw on top. An 8 Hz timer polls the processor to refresh panels, retry
 * failing stores and repaint the trace. A one-off update check runs on another thread and reaches
 * the editor only through a weak pointer; the destructor undoes the setup in a fixed order.
 */
#include "editor/SkelvaneAudioProcessorEditor.h"

#include "browsers/FamilyNames.h"
#include "editor/BrowserWindowHost.h"
#include "editor/EditorDrawing.h"
#include "editor/MacroButtonLabels.h"
#include "editor/ReverbTraceView.h"
#include "editor/SupportPage.h"
#include "editor/UpdateCheckResult.h"
#include "editor/ShapeSlotIndices.h"
#include "look/LabelFit.h"
#include "look/Palette.h"
#include "look/PanelDrawing.h"
#include "look/ValueText.h"
#include "plugin/ParameterIds.h"
#include "plugin/SkelvaneAudioProcessor.h"

using namespace tarnwhistle;

namespace
{
namespace Id = ParameterIds;

// Picks the slider class a slot gets; percent-kind slots also parse typed text with
// parsePercentText.
enum class SliderKind
{
    distance,
    plain,
    percent
};

// One row of the slot table: caption text, the parameter its slider attaches to, its slider kind,
// and the formatter installed as the slider's text function.
struct ShapeSlot
{
    const char* caption;
    const char* parameterId;
    SliderKind kind;
    juce::String (*format)(double);
};

// A row's position is its slot number everywhere: shapeSliders, shapeCaptions, sliderAttachments
// and component IDs. The constants in ShapeSlotIndices must match it: 0 is DISTANCE, 5 EARLY POP,
// 6 TAIL GLOW, 11 IR BLEND. Moving a row keeps its caption and parameter together but points those
// constants at a different row.
const std::array<ShapeSlot, SkelvaneAudioProcessorEditor::shapeSlotCount> shapeSlots{{
    {"DISTANCE", Id::distance, SliderKind::distance, formatDistanceText},
    {"SIZE", Id::spaceSize, SliderKind::plain, formatPercentText},
    {"SWARM", Id::density, SliderKind::plain, formatPercentText},
    {"SPARKLE", Id::clarity, SliderKind::plain, formatClarityText},
    {"PUNCH", Id::transient, SliderKind::plain, formatTransientText},
    {"EARLY POP", Id::earlyLevel, SliderKind::percent, formatPercentText},
    {"TAIL GLOW", Id::lateLevel, SliderKind::percent, formatPercentText},
    {"TIME WARP", Id::predelayMs, SliderKind::plain, formatPredelayText},
    {"IR BLEND AMOUNT", Id::morph, SliderKind::percent, formatPercentText},
    {"MID / SIDE", Id::msBalance, SliderKind::plain, formatMidSideText},
    {"WIDTH", Id::width, SliderKind::plain, formatPercentText},
    {"IR BLEND", Id::mix, SliderKind::percent, formatPercentText},
    {"LEVEL", Id::output, SliderKind::plain, formatOutputText},
}};

// The plain kind, like any value outside the three listed ones, falls out of the switch into the
// final return and gets an ordinary juce::Slider.
std::unique_ptr<juce::Slider> makeShapeSlider(SliderKind kind)
{
    switch (kind)
    {
    case SliderKind::distance:
        return std::make_unique<SkelvaneAudioProcessorEditor::DistanceSlider>();
    case SliderKind::percent:
        return std::make_unique<SkelvaneAudioProcessorEditor::PercentSlider>();
    case SliderKind::plain:
        break;
    }
    return std::make_unique<juce::Slider>();
}

// Clears the fill and text colours in both the off and on states, so the button draws nothing but
// still takes clicks. Macro buttons and overlays rely on this; paint() draws the macro buttons
// itself.
void makeTransparent(juce::TextButton& button)
{
    for (const auto colourId : {juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                                juce::TextButton::textColourOffId, juce::TextButton::textColourOnId})
        button.setColour(colourId, juce::Colours::transparentBlack);
}
} // namespace

// Order matters here: sliders must exist before any loop dereferences them, attachments must exist
// before the custom text functions replace theirs, and the final layout and refresh calls need
// every child and attachment in place.
SkelvaneAudioProcessorEditor::SkelvaneAudioProcessorEditor(SkelvaneAudioProcessor& owner)
    : juce::AudioProcessorEditor(owner), audioProcessor(owner),
      lookAndFeel(std::make_unique<TarnwhistleLookAndFeel>()),
      dialogs(std::make_unique<NativeEditorDialogs>())
{
    // Until this loop the slider pointers are empty; every later use dereferences them.
    for (std::size_t slot = 0; slot < shapeSliders.size(); ++slot)
        shapeSliders[slot] = makeShapeSlider(shapeSlots[slot].kind);

    setLookAndFeel(lookAndFeel.get());
    setResizable(false, false);
    // Minimum and maximum limits are equal and resizing is off, so computeEditorLayout only ever
    // sees a 1000 x 620 area.
    setResizeLimits(1000, 620, 1000, 620);
    setSize(1000, 620);
    // A press anywhere, on a control as well as on the background, reaches the editor.
    addMouseListener(this, true);

    setUpCaptionLabel(titleLabel, "Tarnwhistle", 34.0f, false);
    titleLabel.setColour(juce::Label::textColourId, textColour);
    // This label covers the title (see resized) and is fully transparent. It takes clicks itself
    // but not for children, and mouseUp opens the support page when a press starts on it.
    supportLinkLabel.setInterceptsMouseClicks(true, false);
    supportLinkLabel.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    supportLinkLabel.setTooltip("Open support page");
    for (const auto colourId :
         {juce::Label::backgroundColourId, juce::Label::outlineColourId, juce::Label::textColourId})
        supportLinkLabel.setColour(colourId, juce::Colours::transparentBlack);
    addAndMakeVisible(supportLinkLabel);
    setUpCaptionLabel(taglineLabel, "Capture IRs, manage your library, save scenes, and share spaces.", 12.0f,
                      false);
    taglineLabel.setColour(juce::Label::textColourId, mutedTextColour.withAlpha(0.86f));

    // Lets one loop set text, font height and colour for every panel label. In setUpCaptionLabel,
    // heights of 14 or more become bold, so 17 and 18 are bold while 12.5 and 13.5 stay plain.
    struct PanelText
    {
        juce::Label& label;
        const char* text;
        float height;
        juce::Colour colour;
    };
    const PanelText panelTexts[] = {
        {characterTitleLabel, "CHARACTER MANAGER", 12.5f, accentColour.withAlpha(0.94f)},
        {characterNameLabel, "Built-in character only", 17.0f, textColour},
        {characterHintLabel,
         "Open Character Manager to browse, rename, export, or delete imported Characters.", 12.5f,
         mutedTextColour.withAlpha(0.84f)},
        {libraryTitleLabel, "IR LIBRARY", 12.5f, accentColour.withAlpha(0.94f)},
        {librarySummaryLabel, "Click to load, capture, or browse IR", 17.0f, textColour},
        {libraryHintLabel, "Loaded IR management, capture, analysis, and library browsing live here.", 12.5f,
         mutedTextColour.withAlpha(0.84f)},
        {baseCharacterLabel, "BASE CHARACTER", 12.5f, accentColour.withAlpha(0.94f)},
        {loadedIrLabel, "LOADED IR", 12.5f, accentColour.withAlpha(0.94f)},
        {loadedIrNameLabel, "Built-in voice only", 18.0f, textColour},
        {loadedIrDescriptionLabel,
         "Capture or recall an IR and audition it against the current Character. Base Character and Blend "
         "Amount below decide how strongly it pushes the recipe. Remove IR returns you to the base "
         "Character.",
         13.5f, mutedTextColour.withAlpha(0.86f)},
    };
    for (const auto& panelText : panelTexts)
    {
        setUpCaptionLabel(panelText.label, panelText.text, panelText.height, false);
        panelText.label.setColour(juce::Label::textColourId, panelText.colour);
    }

    sceneDeckBox.setTextWhenNothingSelected("Scene Deck");
    sceneDeckBox.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible(sceneDeckBox);
    addAndMakeVisible(baseCharacterBox);
    // Item IDs are index + 1 because a JUCE ComboBox reserves ID 0 for "nothing selected". Stock
    // name k therefore has ID k + 1, the same scheme the constructor's morph-target sync uses.
    const auto stockNames = SkelvaneAudioProcessor::getStockCharacterNames();
    for (int i = 0; i < stockNames.size(); ++i)
        blendTowardBox.addItem(stockNames[i], i + 1);
    addAndMakeVisible(blendTowardBox);
    // The morph-target box stays hidden, and resized gives it empty bounds. It still carries the
    // morph-target parameter through its attachment, and its onChange still runs.
    blendTowardBox.setVisible(false);

    // Captions come from the slot table with centred set to true, which makes them bold. The next
    // loop then left-justifies them, and resized replaces the font with 11.8 bold.
    for (std::size_t slot = 0; slot < shapeCaptions.size(); ++slot)
        setUpCaptionLabel(shapeCaptions[slot], shapeSlots[slot].caption, 13.0f, true);
    for (auto& caption : shapeCaptions)
        caption.setJustificationType(juce::Justification::centredLeft);

    for (auto& slider : shapeSliders)
        setUpShapeSlider(*slider);

    // Both switch buttons are hidden and later given empty bounds. Their attachments keep them in
    // step with the parameters, so onStateChange refreshes the view whenever the switch changes.
    // Clicks reach the switches through the caption overlays.
    setUpToggleButton(earlyToggle, "EARLY POP");
    setUpToggleButton(lateToggle, "TAIL GLOW");
    for (auto* toggle : {&earlyToggle, &lateToggle})
    {
        toggle->getProperties().set(TarnwhistleLookAndFeel::compactActionRowProperty, true);
        toggle->setVisible(false);
    }

    setUpActionButton(captureLabButton, "CAPTURE LAB");
    setUpActionButton(libraryButton, "LIBRARY");
    setUpActionButton(importButton, "IMPORT");
    setUpActionButton(exportButton, "EXPORT");
    setUpActionButton(removeIrButton, "REMOVE IR");
    setUpActionButton(loadIrButton, "LOAD IR");
    setUpActionButton(mergeButton, "MERGE");
    captureLabButton.setTooltip("Capture or import new IR into the library.");
    libraryButton.setTooltip("Browse saved IR, review entries, and open history.");
    importButton.setTooltip("Import a saved Character and add it after the stock six.");
    exportButton.setTooltip("Export the currently selected Character.");
    removeIrButton.setTooltip("Remove the loaded IR and return to the current base Character.");
    loadIrButton.setTooltip("Load a single IR file and analyse it into the loaded state.");
    mergeButton.setTooltip(
        "Commit the loaded IR into the current Character recipe and clear the loaded state.");
    baseCharacterBox.setTooltip(
        "Choose which Room, Hall, Plate, Ambience, Chamber, or Cathedral lineage this IR is strengthening.");
    shapeSlider(blendAmountSlot)
        .setTooltip("Set how strongly the current loaded IR pushes the selected Character.");

    setUpOverlayButton(characterManagerOverlay,
                       "Open Character Manager for the six stock families and your imported Characters.");
    setUpOverlayButton(irLibraryOverlay, "Open the IR Library.");
    setUpOverlayButton(earlyPopOverlay, "Click to toggle Early Pop on or off.");
    setUpOverlayButton(tailGlowOverlay, "Click to toggle Tail Glow on or off.");
    setUpOverlayButton(wetOnlyOverlay, "Click to toggle the wet-only 100% blend state.");
    shapeCaption(earlyPopSlot).setTooltip("Click to toggle Early Pop on or off.");
    shapeCaption(tailGlowSlot).setTooltip("Click to toggle Tail Glow on or off.");
    shapeCaption(mixSlot).setTooltip("Click to jump to 100% blend and 0% dry.");
    // A text cut short shows whole as a tooltip: the loaded IR's own texts take
    // the pointer for that, the overlaid panels' texts show through their overlay.
    for (auto* label : {&loadedIrNameLabel, &loadedIrDescriptionLabel})
        label->setInterceptsMouseClicks(true, false);
    for (auto* label : {&characterNameLabel, &characterHintLabel})
        characterManagerOverlay.revealTooltipOf(*label);
    for (auto* label : {&librarySummaryLabel, &libraryHintLabel})
        irLibraryOverlay.revealTooltipOf(*label);

    for (auto& slider : shapeSliders)
        slider->setColour(juce::Slider::trackColourId, trackColour);
    for (auto* box : {&sceneDeckBox, &baseCharacterBox, &blendTowardBox})
        box->setColour(juce::ComboBox::outlineColourId, accentColour.withAlpha(0.78f));

    // Creating a SliderAttachment sets the slider's range and value from the parameter named in
    // the slot's row, and from then on keeps slider and parameter in step.
    auto& tree = audioProcessor.parameters;
    for (std::size_t slot = 0; slot < shapeSliders.size(); ++slot)
        sliderAttachments[slot] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
            tree, shapeSlots[slot].parameterId, *shapeSliders[slot]);
    blendTowardAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        tree, Id::morphTargetCharacter, blendTowardBox);
    earlyAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        tree, Id::earlyEnabled, earlyToggle);
    lateAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        tree, Id::lateEnabled, lateToggle);

    // The attachments install the parameters' own text functions, so ours go in
    // afterwards; typed text into a plain slider is read by the slider itself.
    for (std::size_t slot = 0; slot < shapeSliders.size(); ++slot)
    {
        auto& slider = *shapeSliders[slot];
        slider.textFromValueFunction = shapeSlots[slot].format;
        if (shapeSlots[slot].kind == SliderKind::percent)
            slider.valueFromTextFunction = parsePercentText;
        else
            slider.valueFromTextFunction = nullptr;
        // Redraws the text box now with the slot's formatter. Without this, the box would keep the
        // attachment's text until the value next changed.
        slider.updateText();
    }

    // Changing distance repaints only the two painted sections, not the whole editor.
    shapeSlider(distanceSlot).onValueChange = [this]
    {
        repaint(shapeSection);
        repaint(reverbViewSection);
    };
    // Each mix change goes through the stored-blend rule, which updates storedBlend and the
    // wet-only latch.
    shapeSlider(mixSlot).onValueChange = [this] { applyStoredBlendRule(); };
    shapeSlider(blendAmountSlot).onValueChange = [this]
    {
        // The cached status version is reset to -1 before refreshLoadedIrPanel runs, so the panel
        // is not left on the previous amount's cached state; the morph-target box does the same.
        cachedStatusVersion = -1;
        refreshLoadedIrPanel();
        refreshToggleButtons();
    };
    baseCharacterBox.onChange = [this] { selectBaseCharacterRow(); };
    blendTowardBox.onChange = [this]
    {
        cachedStatusVersion = -1;
        refreshLoadedIrPanel();
        refreshMorphCaption();
    };
    sceneDeckBox.onChange = [this] { sceneDeckChanged(); };
    for (auto* toggle : {&earlyToggle, &lateToggle})
        toggle->onStateChange = [this]
        {
            refreshToggleButtons();
            repaint(shapeSection);
            repaint(reverbViewSection);
        };
    // This overlay sits over the IR BLEND caption (slot 11), so clicking the caption toggles
    // wet-only.
    wetOnlyOverlay.onClick = [this] { toggleWetOnly(); };
    importButton.onClick = [this] { promptImportCharacter(); };
    exportButton.onClick = [this] { promptExportCurrentCharacter(); };
    removeIrButton.onClick = [this] { removeLoadedIr(); };
    loadIrButton.onClick = [this] { beginCaptureFileChooser(); };
    mergeButton.onClick = [this] { mergeLoadedIrIntoCharacter(); };
    // The current state is read from the processor, not from the hidden switch button, and the
    // opposite value is written.
    earlyPopOverlay.onClick = [this]
    { flipSwitchParameter(Id::earlyEnabled, audioProcessor.isEarlyEnabled()); };
    tailGlowOverlay.onClick = [this]
    { flipSwitchParameter(Id::lateEnabled, audioProcessor.isLateEnabled()); };

    // Macro buttons have no text and transparent colours because paint() draws them using their
    // hover and down state. They fire on mouse down, and each lambda captures its own index by
    // value. lastMacroIndex is recorded before the macro is applied, then the whole editor
    // repaints.
    for (std::size_t i = 0; i < macroButtons.size(); ++i)
    {
        auto& macro = macroButtons[i];
        macro.setButtonText({});
        makeTransparent(macro);
        macro.setTriggeredOnMouseDown(true);
        macro.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        macro.onClick = [this, index = static_cast<int>(i)]
        {
            lastMacroIndex = index;
            applyMacro(lastMacroIndex);
            repaint();
        };
        addAndMakeVisible(macro);
    }

    // An empty scene name from the processor is shown as "Current Scene".
    activeSceneId = audioProcessor.getActiveSceneId();
    activeSceneName = audioProcessor.getActiveSceneName();
    if (activeSceneName.isEmpty())
        activeSceneName = "Current Scene";

    // This runs before the morph-target sync below, because currentBaseFamily reads the active
    // character.
    refreshCharacterSelector();

    // Opening the editor points the morph target at the base family.
    const auto baseFamilyId = familyIndexOf(currentBaseFamily()) + 1;
    if (blendTowardBox.getSelectedId() != baseFamilyId)
        blendTowardBox.setSelectedId(baseFamilyId, juce::sendNotificationSync);

    // storedBlend starts from the attached mix value, so the blend rule begins from the current
    // mix rather than zero.
    storedBlend = static_cast<float>(shapeSlider(mixSlot).getValue());

    // resized() must run before applyStackingOrder and before anything that reads bounds, since
    // the overlays copy caption bounds and the cut-text tooltips depend on label widths.
    assignComponentIds();
    makeShapeControlsVisible();
    resized();
    applyStackingOrder();
    refreshLibrarySummary();
    refreshLoadedIrPanel();
    refreshMorphCaption();
    refreshToggleButtons();
    refreshSceneDeck();
    setUpBrowserWindows();

    refreshSupportLinkText();
    // The default tooltip is set first; an update-check result later rewrites it through
    // refreshSupportLinkText.
    triggerSupportUpdateCheck();

    // At 8 Hz, timerCallback runs about every 125 ms.
    startTimerHz(8);
}

// Browser windows go first, then the timer stops so no tick reaches a half-destroyed editor. The
// pending update check is cancelled, the all-children mouse listener is removed, and the
// look-and-feel is detached last.
SkelvaneAudioProcessorEditor::~SkelvaneAudioProcessorEditor()
{
    browserWindows.reset();
    stopTimer();
    // Gives the request up without waiting for it; its answer would find no one.
    audioProcessor.getUpdateCheckService().cancelCheck(updateCheckTicket);
    removeMouseListener(this);
    // Children draw with the look-and-feel until here; it must be gone from the
    // component tree before the member holding it is destroyed.
    setLookAndFeel(nullptr);
}

//==============================================================================
void SkelvaneAudioProcessorEditor::paint(juce::Graphics& g)
{
    // Draw order is background, then the four section panels, the header divider, section titles,
    // sub-panels, the trace and the macro buttons. Child components then draw over all of these.
    drawEditorBackground(g, getLocalBounds().toFloat());

    for (const auto& section : {headerArea, characterSection, reverbViewSection, shapeSection})
        drawPanel(g, section.toFloat(), titleColour, 1.0f, 0.98f, sectionPanelColour);

    // The divider sits 18 px right of the title and is drawn only if more than 260 px of header
    // remain beyond it. For example, a title ending at 300 and a header ending at 980 put the
    // divider at 318, and 980 - 260 = 720 > 318, so it is drawn. It is inset 18 px at top and
    // bottom.
    const auto dividerX = titleLabel.getRight() + 18;
    if (headerArea.getRight() - 260 > dividerX)
    {
        g.setColour(paletteWhite.withAlpha(0.24f));
        g.fillRect(juce::Rectangle<float>(static_cast<float>(dividerX),
                                          static_cast<float>(headerArea.getY() + 18), 1.5f,
                                          static_cast<float>(headerArea.getHeight() - 36)));
    }

    drawSectionTitle(g, sectionTitleArea(characterSection).toFloat(), "CHARACTER + IR", titleColour);
    for (const auto& panel : subPanelAreas)
        drawPanel(g, panel.toFloat(), titleColour, 0.92f, 0.98f, panelColour);

    drawSectionTitle(g, sectionTitleArea(reverbViewSection).toFloat(), "REVERB VIEW", titleColour);
    // A fresh copy of the processor's output trace is taken on every paint, so each timer repaint
    // shows the latest state.
    drawReverbTrace(g, reverbTraceArea(reverbViewSection).toFloat(), audioProcessor.copyOutputTrace());

    drawSectionTitle(g, sectionTitleArea(shapeSection).toFloat(), "SHAPE CONTROLS", titleColour);

    // The buttons themselves are transparent; their look comes only from here, using the live
    // hover and pressed state.
    for (std::size_t i = 0; i < macroButtons.size(); ++i)
        drawMacroButton(g, macroButtonAreas[i], macroButtonLabels[i], macroButtons[i].isOver(),
                        macroButtons[i].isDown());
}

// The badge is drawn after the children so the title label cannot cover it.
void SkelvaneAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    if (updateAvailable)
        drawUpdateBadge(g, titleLabel.getBounds());
}

// Fonts are set again on each layout pass. Shape captions end at 11.8 bold, overriding the 13 set
// in the constructor.
void SkelvaneAudioProcessorEditor::resized()
{
    for (auto& caption : shapeCaptions)
        caption.setFont(juce::Font(11.8f, juce::Font::bold));
    baseCharacterLabel.setFont(juce::Font(10.0f, juce::Font::plain));

    // All rectangles come from one layout call. The section rectangles are kept for paint() and
    // for the partial repaints the callbacks request.
    const auto layout = computeEditorLayout(getLocalBounds());
    headerArea = layout.headerArea;
    characterSection = layout.characterSection;
    reverbViewSection = layout.reverbViewSection;
    shapeSection = layout.shapeSection;
    subPanelAreas = layout.subPanelAreas;
    macroButtonAreas = layout.macroButtonAreas;

    titleLabel.setBounds(layout.title);
    // The product name is the support link.
    supportLinkLabel.setBounds(layout.title);
    // Raised above the title label, which it overlaps exactly, so presses land on the link rather
    // than the title.
    supportLinkLabel.toFront(false);
    taglineLabel.setBounds(layout.tagline);
    sceneDeckBox.setBounds(layout.sceneDeck);

    baseCharacterLabel.setBounds(layout.baseCharacterCaption);
    baseCharacterBox.setBounds(layout.baseCharacterBox);
    importButton.setBounds(layout.importButton);
    exportButton.setBounds(layout.exportButton);

    // The blend-amount slot is placed on its own, with a 64 px text box, while row sliders get 54
    // px in layoutControlColumns.
    shapeCaption(blendAmountSlot).setBounds(layout.shapeCaptions[blendAmountSlot]);
    shapeSlider(blendAmountSlot).setTextBoxStyle(juce::Slider::TextBoxRight, false, 64, 18);
    shapeSlider(blendAmountSlot).setBounds(layout.shapeSliders[blendAmountSlot]);
    mergeButton.setBounds(layout.mergeButton);

    loadedIrLabel.setBounds(layout.loadedIrCaption);
    loadedIrNameLabel.setBounds(layout.loadedIrName);
    loadedIrDescriptionLabel.setBounds(layout.loadedIrDescription);
    loadIrButton.setBounds(layout.loadIrButton);
    removeIrButton.setBounds(layout.removeIrButton);

    characterTitleLabel.setBounds(layout.characterTitle);
    characterNameLabel.setBounds(layout.characterName);
    characterHintLabel.setBounds(layout.characterHint);

    libraryTitleLabel.setBounds(layout.libraryTitle);
    librarySummaryLabel.setBounds(layout.librarySummary);
    libraryHintLabel.setBounds(layout.libraryHint);

    // The two overlays cover whole sub-panels 3 and 4, so a click anywhere on those panels opens
    // them. Hidden controls get empty bounds.
    characterManagerOverlay.setBounds(subPanelAreas[3]);
    irLibraryOverlay.setBounds(subPanelAreas[4]);
    blendTowardBox.setBounds({});
    captureLabButton.setBounds({});
    libraryButton.setBounds({});

    for (std::size_t i = 0; i < macroButtons.size(); ++i)
    {
        macroButtons[i].setBounds(macroButtonAreas[i]);
        macroButtons[i].toFront(false);
    }
    earlyToggle.setBounds({});
    lateToggle.setBounds({});

    // Each row takes three slots from shapeRowSlots, in column order.
    for (std::size_t row = 0; row < layout.shapeRows.size(); ++row)
    {
        const auto& slots = shapeRowSlots[row];
        layoutControlColumns(layout.shapeRows[row], {{&shapeSlider(slots[0]), &shapeCaption(slots[0])},
                                                     {&shapeSlider(slots[1]), &shapeCaption(slots[1])},
                                                     {&shapeSlider(slots[2]), &shapeCaption(slots[2])}});
    }

    // The overlays copy caption bounds, so this must follow the row layout above; earlier, they
    // would take stale bounds.
    earlyPopOverlay.setBounds(shapeCaption(earlyPopSlot).getBounds());
    tailGlowOverlay.setBounds(shapeCaption(tailGlowSlot).getBounds());
    wetOnlyOverlay.setBounds(shapeCaption(mixSlot).getBounds());

    // Whether a label's text is cut depends on its width, so tooltips are recomputed only after
    // every bound is set.
    updateCutTextTooltips();
}

void SkelvaneAudioProcessorEditor::updateCutTextTooltips()
{
    for (auto* label : {&characterNameLabel, &characterHintLabel, &librarySummaryLabel, &libraryHintLabel,
                        &loadedIrNameLabel, &loadedIrDescriptionLabel})
        updateCutTextTooltip(*label);
}

// Pairs are placed into columns in order. Once the columns run out, the remaining pairs are left
// where they were; spare columns stay empty.
void SkelvaneAudioProcessorEditor::layoutControlColumns(
    juce::Rectangle<int> area, std::initializer_list<std::pair<juce::Slider*, juce::Label*>> controls)
{
    const auto columns = controlColumns(area);
    auto column = columns.begin();
    for (const auto& [slider, caption] : controls)
    {
        if (column == columns.end())
            break;
        const auto placed = captionAndSlider(*column++);
        caption->setBounds(placed.caption);
        slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, 54, 18);
        slider->setBounds(placed.slider);
    }
}

// Because the editor listens to all children, originalComponent is the child the press began on;
// eventComponent is the fallback when it is null.
void SkelvaneAudioProcessorEditor::mouseUp(const juce::MouseEvent& event)
{
    const auto* released =
        event.originalComponent != nullptr ? event.originalComponent : event.eventComponent;
    if (released == &supportLinkLabel)
        SupportPage::open();
}

//==============================================================================
void SkelvaneAudioProcessorEditor::triggerSupportUpdateCheck()
{
    // One-shot guard: at most one check per editor.
    if (updateCheckStarted)
        return;
    updateCheckStarted = true;

    // The request's thread gets nothing of the editor but this weak pointer,
    // and uses it only to address the message.
    const juce::Component::SafePointer<SkelvaneAudioProcessorEditor> safeEditor(this);
    // The callback may run on the request's thread. It builds a result on the heap with the weak
    // pointer and posts it, rather than touching the editor directly.
    updateCheckTicket = audioProcessor.getUpdateCheckService().startCheck(
        JucePlugin_VersionString, [safeEditor](const UpdateCheckOutcome& outcome)
        { (new UpdateCheckResult(safeEditor, outcome.updateAvailable, outcome.latestVersion))->post(); });
}

void SkelvaneAudioProcessorEditor::applyUpdateCheckResult(const UpdateCheckResult& result)
{
    // Stores the outcome, rewrites the link tooltip and repaints the header so paintOverChildren
    // can add or drop the badge.
    updateAvailable = result.updateAvailable;
    latestVersion = result.latestVersion;
    refreshSupportLinkText();
    repaint(headerArea);
}

void SkelvaneAudioProcessorEditor::refreshSupportLinkText()
{
    juce::String text("Open support page");
    // The version is appended only when an update is reported and its text is non-empty; otherwise
    // the plain tooltip stays.
    if (updateAvailable && latestVersion.isNotEmpty())
        text << " (update " << latestVersion << " available)";
    supportLinkLabel.setTooltip(text);
}

//==============================================================================
void SkelvaneAudioProcessorEditor::timerCallback()
{
    // While the editor is hidden, nothing is polled or repainted.
    if (!isShowing())
        return;

    refreshPanelsFromProcessor();

    const auto predelay = audioProcessor.getCurrentPredelayMs();
    const auto decay = audioProcessor.getCurrentDecaySeconds();
    // Shape repaints need predelay to move more than 0.05 ms or decay more than 0.02 s. For
    // example, 12.00 to 12.03 ms is skipped, but 12.00 to 12.06 ms repaints. The cache changes
    // only on a repaint, so slow drift builds up until it crosses a threshold.
    if (std::abs(predelay - cachedPredelayMs) > 0.05f || std::abs(decay - cachedDecaySeconds) > 0.02f)
    {
        cachedPredelayMs = predelay;
        cachedDecaySeconds = decay;
        repaint(shapeSection);
    }

    // The reverb view repaints on every tick so the live trace keeps moving.
    repaint(reverbViewSection);
}

void SkelvaneAudioProcessorEditor::refreshPanelsFromProcessor()
{
    askFailingStoresAgain();
    // The scene deck is rebuilt only when the processor's scene version changes; the other panels
    // refresh on every tick.
    if (audioProcessor.getSceneVersion() != cachedSceneVersion)
        refreshSceneDeck();
    refreshLibrarySummary();
    refreshLoadedIrPanel();
    refreshMorphCaption();
    refreshToggleButtons();
    if (browserWindows != nullptr)
        browserWindows->followStoreFailures();
}

void SkelvaneAudioProcessorEditor::askFailingStoresAgain()
{
    using Store = SkelvaneAudioProcessor::Store;
    const auto failing = [this](Store store) { return audioProcessor.getStoreFailure(store).isNotEmpty(); };
    // When no store is failing, the counter resets and nothing is retried.
    if (!failing(Store::library) && !failing(Store::scenes) && !failing(Store::characters))
    {
        ticksSinceStoresAsked = 0;
        return;
    }
    // Pre-increment means the retry happens on the storeRetryTicks-th consecutive failing tick,
    // then counting restarts. With storeRetryTicks at 16, for example, a retry would come every 2
    // s at 8 Hz.
    if (++ticksSinceStoresAsked < storeRetryTicks)
        return;
    ticksSinceStoresAsked = 0;

    // A listing that works ends its store's failure and moves the counters
    // every window polls. While the older folder's copy waits to be tried
    // again, the store answers at once.
    if (failing(Store::library))
        audioProcessor.getLibraryEntries(false);
    if (failing(Store::scenes))
        audioProcessor.getScenes();
    if (failing(Store::characters))
        audioProcessor.getCharacters();
}

void SkelvaneAudioProcessorEditor::flipSwitchParameter(const char* parameterId, bool wasOn)
{
    // Writing 0 or 1 between begin and end gesture records a single edit in the host. If the
    // parameter is missing, nothing is written, but the view still refreshes.
    if (auto* parameter = audioProcessor.parameters.getParameter(parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(wasOn ? 0.0f : 1.0f);
        parameter->endChangeGesture();
    }
    refreshToggleButtons();
    repaint(shapeSection);
    repaint(reverbViewSection);
}

void SkelvaneAudioProcessorEditor::applyStoredBlendRule()
{
    const auto mix = shapeSlider(mixSlot).getValue();
    // While the wet-only state holds the mix at the top, the blend to return to
    // is the one from before it.
    if (!(audioProcessor.isWetOnlyLatched() && mix >= 0.995))
        storedBlend = static_cast<float>(mix);
    if (mix < 0.999)
        audioProcessor.setWetOnlyLatched(false);
    refreshToggleButtons();
    repaint(shapeSection);
}

int SkelvaneAudioProcessorEditor::currentStockCharacterIndex() const
{
    auto* parameter = audioProcessor.parameters.getParameter(Id::spaceCharacter);
    // Converts the normalized value to the parameter's own range, rounds it and clamps it into [0,
    // count - 1]. For example, 2.6 becomes 3. A missing parameter reads as 0, and an empty name
    // list also clamps to 0.
    const auto value = parameter != nullptr ? parameter->convertFrom0to1(parameter->getValue()) : 0.0f;
    const auto count = SkelvaneAudioProcessor::getStockCharacterNames().size();
    return juce::jlimit(0, juce::jmax(0, count - 1), juce::roundToInt(value));
}

juce::String SkelvaneAudioProcessorEditor::stockNameAtCurrentIndex() const
{
    const auto names = SkelvaneAudioProcessor::getStockCharacterNames();
    const auto index = currentStockCharacterIndex();
    // An index outside the name list, as when the list is empty, gives "Room".
    return juce::isPositiveAndBelow(index, names.size()) ? names[index] : juce::String("Room");
}

juce::String SkelvaneAudioProcessorEditor::currentBaseFamily() const
{
    // The active character's family is preferred, then its name. With no active character, or an
    // ID that finds none, the stock name at the current index is used.
    const auto characterId = audioProcessor.getActiveCharacterId();
    if (characterId.isNotEmpty())
        if (const auto character = audioProcessor.getCharacter(characterId))
            return canonicalFamilyName(character->family.isNotEmpty() ? character->family : character->name);

    return canonicalFamilyName(stockNameAtCurrentIndex());
}

void SkelvaneAudioProcessorEditor::setDialogs(std::unique_ptr<EditorDialogs> replacement)
{
    // A null replacement is ignored, so this method never leaves the editor without dialogs.
    if (replacement != nullptr)
        dialogs = std::move(replacement);
}

void SkelvaneAudioProcessorEditor::showActionFailure(const juce::String& title, const juce::Result& result)
{
    // The warning shows the given title with the result's error message as its text.
    dialogs->showWarning(*this, title, result.getErrorMessage());
}

//==============================================================================
void SkelvaneAudioProcessorEditor::setUpCaptionLabel(juce::Label& label, const juce::String& text,
                                                     float height, bool centred)
{
    label.setText(text, juce::dontSendNotification);
    // Text is bold when centred or at least 14 high; for example, a 13 centred caption is bold and
    // a 12.5 left one is plain.
    label.setFont(juce::Font(height, centred || height >= 14.0f ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType(centred ? juce::Justification::centred : juce::Justification::centredLeft);
    label.setColour(juce::Label::textColourId, textColour.withAlpha(0.94f));
    // Text may shrink to 72% width before it is cut short, which is when updateCutTextTooltip
    // matters.
    label.setMinimumHorizontalScale(0.72f);
    // Captions ignore the mouse, so overlays above them and the editor's listener receive the
    // clicks.
    label.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(label);
}

void SkelvaneAudioProcessorEditor::setUpShapeSlider(juce::Slider& slider)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 64, 20);
    slider.setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
    slider.setColour(juce::Slider::trackColourId, trackColour);
    slider.setColour(juce::Slider::thumbColourId, panelColour.withAlpha(0.98f));
    slider.setColour(juce::Slider::textBoxTextColourId, textColour.withAlpha(0.96f));
    slider.setColour(juce::Slider::textBoxBackgroundColourId, raisedColour.withAlpha(0.98f));
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // Scroll-wheel edits are turned off, so scrolling over a slider cannot change its parameter.
    slider.setScrollWheelEnabled(false);
    addAndMakeVisible(slider);
}

void SkelvaneAudioProcessorEditor::setUpActionButton(juce::TextButton& button, const juce::String& text)
{
    button.setButtonText(text);
    button.setClickingTogglesState(false);
    button.setColour(juce::TextButton::buttonColourId, panelColour);
    button.setColour(juce::TextButton::buttonOnColourId, accentColour);
    button.setColour(juce::TextButton::textColourOffId, textColour.withAlpha(0.94f));
    button.setColour(juce::TextButton::textColourOnId, textColour.withAlpha(0.98f));
    button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible(button);
}

void SkelvaneAudioProcessorEditor::setUpToggleButton(juce::TextButton& button, const juce::String& text)
{
    // Starts from the action-button setup, then switches clicking to toggle the state.
    setUpActionButton(button, text);
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::textColourOffId, textColour.withAlpha(0.92f));
}

void SkelvaneAudioProcessorEditor::setUpOverlayButton(juce::TextButton& button, const juce::String& tooltip)
{
    // An overlay draws nothing; only its cursor and tooltip show that it can be clicked.
    button.setButtonText({});
    makeTransparent(button);
    button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    button.setTooltip(tooltip);
    addAndMakeVisible(button);
}

void SkelvaneAudioProcessorEditor::makeShapeControlsVisible()
{
    // Starts at slot 1 because the distance slot is handled in the list below. The four slots
    // skipped here get their alpha from the refresh methods that follow the processor's state.
    for (int slot = 1; slot < shapeSlotCount; ++slot)
    {
        shapeSlider(slot).setVisible(true);
        shapeCaption(slot).setVisible(true);
        // These slots' look follows the processor's state; their refreshes set it.
        if (slot == earlyPopSlot || slot == tailGlowSlot || slot == mixSlot || slot == blendAmountSlot)
            continue;
        shapeSlider(slot).setAlpha(1.0f);
        shapeCaption(slot).setAlpha(1.0f);
    }
    for (juce::Component* component : std::initializer_list<juce::Component*>{
             &shapeSlider(distanceSlot), &shapeCaption(distanceSlot), &baseCharacterLabel, &baseCharacterBox,
             &blendTowardBox, &earlyToggle, &lateToggle})
        component->setAlpha(1.0f);
}

// Gives fixed IDs to every named child. Sliders use their parameter ID, captions use "caption."
// plus that ID, and macro buttons use "macroButton" plus their index, such as "macroButton0".
void SkelvaneAudioProcessorEditor::assignComponentIds()
{
    const std::pair<juce::Component*, const char*> named[] = {
        {&titleLabel, "titleLabel"},
        {&taglineLabel, "taglineLabel"},
        {&supportLinkLabel, "supportLinkLabel"},
        {&characterTitleLabel, "characterTitleLabel"},
        {&characterNameLabel, "characterNameLabel"},
        {&characterHintLabel, "characterHintLabel"},
        {&baseCharacterLabel, "baseCharacterLabel"},
        {&loadedIrLabel, "loadedIrLabel"},
        {&loadedIrNameLabel, "loadedIrNameLabel"},
        {&loadedIrDescriptionLabel, "loadedIrDescriptionLabel"},
        {&libraryTitleLabel, "libraryTitleLabel"},
        {&librarySummaryLabel, "librarySummaryLabel"},
        {&libraryHintLabel, "libraryHintLabel"},
        {&sceneDeckBox, "sceneDeckBox"},
        {&baseCharacterBox, "baseCharacterBox"},
        {&blendTowardBox, "blendTowardBox"},
        {&earlyToggle, "earlyToggle"},
        {&lateToggle, "lateToggle"},
        {&captureLabButton, "captureLabButton"},
        {&libraryButton, "libraryButton"},
        {&importButton, "importButton"},
        {&exportButton, "exportButton"},
        {&removeIrButton, "removeIrButton"},
        {&loadIrButton, "loadIrButton"},
        {&mergeButton, "mergeButton"},
        {&characterManagerOverlay, "characterManagerOverlay"},
        {&irLibraryOverlay, "irLibraryOverlay"},
        {&earlyPopOverlay, "earlyPopOverlay"},
        {&tailGlowOverlay, "tailGlowOverlay"},
        {&wetOnlyOverlay, "wetOnlyOverlay"},
    };
    for (const auto& [component, componentId] : named)
        component->setComponentID(componentId);

    for (std::size_t slot = 0; slot < shapeSliders.size(); ++slot)
    {
        shapeSliders[slot]->setComponentID(shapeSlots[slot].parameterId);
        shapeCaptions[slot].setComponentID(juce::String("caption.") + shapeSlots[slot].parameterId);
    }
    for (std::size_t i = 0; i < macroButtons.size(); ++i)
        macroButtons[i].setComponentID("macroButton" + juce::String(static_cast<int>(i)));
}

// Each call raises its component, so the list's last entries end on top. The overlays come last
// and therefore sit above the labels they cover.
void SkelvaneAudioProcessorEditor::applyStackingOrder()
{
    // Set once here: reordering children repaints them, so doing it while
    // painting would keep the window repainting without end.
    for (juce::Component* component : std::initializer_list<juce::Component*>{&loadedIrLabel,
                                                                              &loadedIrNameLabel,
                                                                              &loadedIrDescriptionLabel,
                                                                              &characterTitleLabel,
                                                                              &characterNameLabel,
                                                                              &characterHintLabel,
                                                                              &libraryTitleLabel,
                                                                              &librarySummaryLabel,
                                                                              &libraryHintLabel,
                                                                              &baseCharacterLabel,
                                                                              &baseCharacterBox,
                                                                              &importButton,
                                                                              &exportButton,
                                                                              &shapeCaption(blendAmountSlot),
                                                                              &shapeSlider(blendAmountSlot),
                                                                              &loadIrButton,
                                                                              &removeIrButton,
                                                                              &mergeButton,
                                                                              &characterManagerOverlay,
                                                                              &irLibraryOverlay,
                                                                              &earlyPopOverlay,
                                                                              &tailGlowOverlay,
                                                                              &wetOnlyOverlay})
        component->toFront(false);
}
