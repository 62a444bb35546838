#pragma once

#include "browsers/HistoryTimelineComponent.h"

/** The DNA History window's content: a title, a subtitle, the timeline of one
    entry's events and a Close button. Read once at opening. */
class HistoryDialogComponent : public juce::Component
{
public:
    HistoryDialogComponent(juce::String title, juce::Array<tarnwhistle::LibraryHistoryEvent> events);
    ~HistoryDialogComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    HistoryTimelineComponent& getTimeline() { return *timeline; }

private:
    juce::String title;
    juce::Label titleLabel, subtitleLabel;
    juce::Viewport viewport;
    std::unique_ptr<HistoryTimelineComponent> timeline;
    juce::TextButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HistoryDialogComponent)
};
