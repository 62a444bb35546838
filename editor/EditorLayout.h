#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tarnwhistle
{

/** Where one caption and its slider go inside a control column. */
struct CaptionedSliderBounds
{
    juce::Rectangle<int> caption;
    juce::Rectangle<int> slider;
};

/** The three columns of a shape-control row: 16 pixels of gaps, the first
    columns take the pixels that do not divide evenly. */
std::array<juce::Rectangle<int>, 3> controlColumns(juce::Rectangle<int> row);

/** A 13-pixel caption on top of a column, a 3-pixel gap, the slider below. */
CaptionedSliderBounds captionAndSlider(juce::Rectangle<int> column);

/** Every rectangle of the main window, computed from its size alone. */
struct EditorLayout
{
    static constexpr int shapeSlotCount = 13;
    static constexpr int subPanelCount = 5;
    static constexpr int macroCount = 5;

    juce::Rectangle<int> headerArea, characterSection, reverbViewSection, shapeSection;
    std::array<juce::Rectangle<int>, subPanelCount> subPanelAreas;
    std::array<juce::Rectangle<int>, macroCount> macroButtonAreas;

    juce::Rectangle<int> title, tagline, sceneDeck;

    juce::Rectangle<int> baseCharacterCaption, baseCharacterBox, importButton, exportButton;
    juce::Rectangle<int> mergeButton;
    juce::Rectangle<int> loadedIrCaption, loadedIrName, loadedIrDescription, loadIrButton, removeIrButton;
    juce::Rectangle<int> characterTitle, characterName, characterHint;
    juce::Rectangle<int> libraryTitle, librarySummary, libraryHint;

    /** Slot order of the shape controls; slot 8 (blend amount) sits in the
        second sub-panel, the others in the four rows of the shape section. */
    std::array<juce::Rectangle<int>, shapeSlotCount> shapeCaptions, shapeSliders;

    /** The rows of the shape section, top to bottom. */
    std::array<juce::Rectangle<int>, 4> shapeRows;
};

/** The slots of the four shape rows, left to right, in the order they are placed. */
inline constexpr std::array<std::array<int, 3>, 4> shapeRowSlots{
    {{0, 1, 2}, {3, 4, 10}, {5, 6, 7}, {9, 11, 12}}};

inline constexpr int blendAmountSlot = 8;

EditorLayout computeEditorLayout(juce::Rectangle<int> bounds);

/** Where a section's title is drawn: inside the section, 16 in and 12 down. */
juce::Rectangle<int> sectionTitleArea(juce::Rectangle<int> section);

/** The REVERB VIEW's trace area inside its section, below the title. */
juce::Rectangle<int> reverbTraceArea(juce::Rectangle<int> reverbViewSection);

} // namespace tarnwhistle
