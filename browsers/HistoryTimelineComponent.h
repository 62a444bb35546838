#pragma once

#include "records/LibraryHistoryEvent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** An entry's history as a column of event cards, newest at the top. */
class HistoryTimelineComponent : public juce::Component
{
public:
    explicit HistoryTimelineComponent(juce::Array<tarnwhistle::LibraryHistoryEvent> events);
    ~HistoryTimelineComponent() override;

    void paint(juce::Graphics& g) override;

    int getNumEvents() const { return events.size(); }
    /** 78 pixels per event and a margin, or room for the empty text. */
    int preferredHeight() const;

    /** The short tag of an event type ("CAP", "MRG", ... "LOG"). */
    static juce::String historyEventTag(const tarnwhistle::LibraryHistoryEvent& event);
    /** The colour an event is drawn in. */
    static juce::Colour historyEventColour(const tarnwhistle::LibraryHistoryEvent& event);
    /** The payload's line: plain text, or JSON for an object or array; empty
        when there is no payload. */
    static juce::String payloadText(const juce::var& payload);

private:
    juce::Array<tarnwhistle::LibraryHistoryEvent> events;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HistoryTimelineComponent)
};
