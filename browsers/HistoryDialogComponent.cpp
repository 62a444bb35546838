/*
 * Builds the history window's content: title and subtitle labels, a vertically scrolling viewport
 * over a timeline this component owns, and a Close button. resized stacks the labels from the top
 * and pins the button row to the bottom. The viewport gets what is left, and the timeline is then
 * sized to the viewport's width and its own preferred height so the viewport can scroll it.
 */
#include "browsers/HistoryDialogComponent.h"

#include "browsers/BrowserControls.h"
#include "browsers/DialogSupport.h"
#include "look/Palette.h"

using namespace tarnwhistle;

HistoryDialogComponent::HistoryDialogComponent(juce::String titleText, juce::Array<LibraryHistoryEvent> events)
    : title(std::move(titleText)), timeline(std::make_unique<HistoryTimelineComponent>(std::move(events)))
{
    titleLabel.setText(title, juce::dontSendNotification);
    setUpBrowserLabel(titleLabel, 18.0f, true, textColour.withAlpha(0.96f));
    subtitleLabel.setText("Capture, rename, archive, restore, trade", juce::dontSendNotification);
    setUpBrowserLabel(subtitleLabel, 12.0f, false, mutedTextColour.withAlpha(0.9f));
    titleLabel.setComponentID("titleLabel");
    subtitleLabel.setComponentID("subtitleLabel");

    // With false, the viewport does not delete the timeline; the unique_ptr member owns it.
    viewport.setViewedComponent(timeline.get(), false);
    viewport.setScrollBarsShown(true, false);
    viewport.setComponentID("viewport");

    closeButton.setButtonText("Close");
    setDialogButtonColours(closeButton, accentColour);
    closeButton.setComponentID("closeButton");
    // The enclosing window is hidden now and deleted later, so this handler returns before the
    // component goes.
    closeButton.onClick = [this] { dismissDialogWindow(this); };

    addAndMakeVisible(titleLabel);
    addAndMakeVisible(subtitleLabel);
    addAndMakeVisible(viewport);
    addAndMakeVisible(closeButton);
}

HistoryDialogComponent::~HistoryDialogComponent()
{
    // Members are destroyed in reverse order of declaration, so the timeline goes before the
    // viewport. Detaching it here keeps the viewport from holding a pointer to a deleted
    // component.
    viewport.setViewedComponent(nullptr, false);
}

void HistoryDialogComponent::paint(juce::Graphics& g)
{
    drawBrowserPanel(g, getLocalBounds().toFloat(), titleColour, 1.0f, 0.96f, true, panelColour);
}

void HistoryDialogComponent::resized()
{
    auto area = getLocalBounds().reduced(16);
    titleLabel.setBounds(takeTop(area, 38));
    subtitleLabel.setBounds(takeTop(area, 20));
    takeTop(area, 10);
    // The button row is 34 pixels high, or whatever height remains when less.
    auto buttonRow = area.removeFromBottom(juce::jmin(34, area.getHeight()));
    closeButton.setBounds(takeRight(buttonRow, 120));
    area.removeFromBottom(juce::jmin(10, area.getHeight()));
    viewport.setBounds(area);
    // The timeline is 10 pixels narrower than the viewport, but never under 1 pixel. Its height
    // comes from preferredHeight, so the viewport scrolls once the events outgrow it.
    timeline->setSize(juce::jmax(1, viewport.getWidth() - 10), timeline->preferredHeight());
}
