#pragma once

#include "browsers/CaptureDropTargetComponent.h"
#include "browsers/CaptureWindowCounters.h"
#include "browsers/DexGridComponent.h"
#include "records/CaptureRecords.h"

#include <array>

class SkelvaneAudioProcessor;

/** The Capture Lab's content: a drop zone that captures dropped or chosen IR
    files and folders, the counts and first result lines of the latest folder
    capture, and cards of the entries it stored. Polls the processor six times a
    second and rebuilds when a capture or the library moved. */
class CaptureBrowserComponent : public CaptureDropTargetComponent, private juce::Timer
{
public:
    struct HeaderActions
    {
        std::function<void()> onChooseSource;
        std::function<void()> onOpenReview;
        std::function<void()> onOpenLibrary;
    };

    CaptureBrowserComponent(SkelvaneAudioProcessor& processor, HeaderActions headerActions,
                            DexCardComponent::Callbacks callbacks);
    ~CaptureBrowserComponent() override;

    void refreshCaptureLab(bool force);

    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    DexGridComponent* getGrid() const { return grid.get(); }
    const tarnwhistle::CaptureProgress& getLastCaptureProgress() const { return lastCaptureProgress; }

    /** One result line of a capture row. */
    static juce::String captureResultLine(const tarnwhistle::CaptureRow& row);

private:
    void timerCallback() override;
    void droppedCaptureStarted() override;

    HeaderActions headerActions;
    DexCardComponent::Callbacks callbacks;
    tarnwhistle::CaptureProgress lastCaptureProgress;
    juce::Label titleLabel, headlineLabel, hintLabel, resultsLabel;
    juce::TextButton openReviewButton, openLibraryButton, closeButton;
    juce::Viewport gridViewport;
    std::unique_ptr<DexGridComponent> grid;
    std::array<juce::Rectangle<int>, 5> chipAreas;
    CaptureWindowCounters seenCounters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CaptureBrowserComponent)
};
