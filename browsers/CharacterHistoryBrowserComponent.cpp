/*
 * Builds the Character Manager content from rows handed in once: a title, a subtitle that shows a
 * given store failure in the warning colour, a hint, a vertical viewport over a holder of row
 * components, and CLOSE. Row components are made in the constructor and laid out in resized at a
 * fixed vertical pitch. isRenamingANode walks every card of every row.
 */
#include "browsers/CharacterHistoryBrowserComponent.h"

#include "browsers/BrowserControls.h"
#include "browsers/DialogSupport.h"
#include "look/Palette.h"

using namespace tarnwhistle;

CharacterHistoryBrowserComponent::CharacterHistoryBrowserComponent(std::vector<CharacterHistorySlot> rows,
                                                                   CharacterHistoryCallbacks callbacks,
                                                                   const juce::String& storeFailure)
{
    titleLabel.setText("CHARACTER MANAGER", juce::dontSendNotification);
    setUpBrowserLabel(titleLabel, 24.0f, true, textColour.withAlpha(0.98f));
    // Without the stored Characters the rows are the stock ones alone: the
    // line that says what the rows are says why instead.
    subtitleLabel.setText(storeFailure.isNotEmpty() ? storeFailure
                                                    : juce::String("Stock rows plus imported Character rows"),
                          juce::dontSendNotification);
    setUpBrowserLabel(subtitleLabel, 13.0f, true,
                      storeFailure.isNotEmpty() ? warningColour : mutedTextColour.withAlpha(0.9f));
    hintLabel.setText("Each row keeps one selected node for BASE CHARACTER.\nSELECT updates that row and makes it the "
                      "current base.\nCustom rows can also be deleted as a whole row.",
                      juce::dontSendNotification);
    setUpBrowserLabel(hintLabel, 12.0f, false, mutedTextColour.withAlpha(0.84f));
    hintLabel.setJustificationType(juce::Justification::topLeft);
    titleLabel.setComponentID("titleLabel");
    subtitleLabel.setComponentID("subtitleLabel");
    hintLabel.setComponentID("hintLabel");
    addAndMakeVisible(titleLabel);
    addAndMakeVisible(subtitleLabel);
    addAndMakeVisible(hintLabel);

    viewport.setScrollBarsShown(true, false);
    viewport.setScrollBarThickness(10);
    // The holder is a member, so the viewport is told not to delete it.
    viewport.setViewedComponent(&holder, false);
    addAndMakeVisible(viewport);

    closeButton.setButtonText("CLOSE");
    closeButton.setComponentID("closeButton");
    setDialogButtonColours(closeButton, accentColour);
    // dismissDialogWindow is given this component to close the window that holds it.
    closeButton.onClick = [this] { dismissDialogWindow(this); };
    addAndMakeVisible(closeButton);

    for (auto& row : rows)
    {
        // Each row is moved out of the vector taken by value, while the callbacks are copied into
        // every row.
        auto* component = rowComponents.add(std::make_unique<CharacterHistoryLaneRowComponent>(std::move(row), callbacks));
        holder.addAndMakeVisible(component);
    }
}

CharacterHistoryBrowserComponent::~CharacterHistoryBrowserComponent()
{
    // The viewport lets go of the holder before the rows are deleted, so it never points at a
    // half-destroyed child.
    viewport.setViewedComponent(nullptr, false);
    rowComponents.clear();
}

bool CharacterHistoryBrowserComponent::isRenamingANode() const
{
    // Returns at the first card whose rename is in progress.
    for (const auto* row : rowComponents)
    {
        const auto& chain = row->getChain();
        for (int i = 0; i < chain.getNumNodes(); ++i)
            if (chain.getNode(i)->isRenaming())
                return true;
    }
    return false;
}

void CharacterHistoryBrowserComponent::resized()
{
    auto area = getLocalBounds().reduced(18);
    auto top = takeTop(area, 34);
    closeButton.setBounds(takeRight(top, 116));
    titleLabel.setBounds(top);
    subtitleLabel.setBounds(takeTop(area, 18));
    takeTop(area, 6);
    hintLabel.setBounds(takeTop(area, 42));
    takeTop(area, 12);
    viewport.setBounds(area);

    // Leaves 10 pixels for the vertical scroll bar set in the constructor, and never goes below 1.
    const auto width = juce::jmax(viewport.getWidth() - 10, 1);
    // Rows are 120 high with an 8-pixel gap, so row i starts at y = 128 * i.
    for (int i = 0; i < rowComponents.size(); ++i)
        rowComponents[i]->setBounds(0, 128 * i, width, 120);
    // Example: three rows give 128 * 2 + 120 = 376, because no gap follows the last row; no rows
    // give 0.
    const auto rowsHeight = rowComponents.isEmpty() ? 0 : 128 * (rowComponents.size() - 1) + 120;
    // The holder is never shorter than the viewport, so a short list still fills it.
    holder.setSize(width, juce::jmax(rowsHeight, viewport.getHeight()));
}

void CharacterHistoryBrowserComponent::paint(juce::Graphics& g)
{
    drawBrowserPanel(g, getLocalBounds().toFloat(), titleColour, 1.0f, 0.97f, false, panelColour);
}
