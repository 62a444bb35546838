#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SkelvaneAudioProcessor;

/** A window content with a drop zone that captures dropped IR files or
    folders: the zone lights while something capturable hovers over the
    window, and a drop starts the capture its plan asks for. The derived
    window lays the zone out, paints it and rebuilds once a capture started. */
class CaptureDropTargetComponent : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    explicit CaptureDropTargetComponent(SkelvaneAudioProcessor& processor);

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    juce::Rectangle<int> getDropZoneArea() const { return dropZoneArea; }
    bool isDragHovering() const { return dragHover; }

protected:
    /** Called after a drop started a capture. */
    virtual void droppedCaptureStarted() = 0;

    SkelvaneAudioProcessor& processor;
    juce::Rectangle<int> dropZoneArea;
    bool dragHover = false;

private:
    JUCE_DECLARE_NON_COPYABLE(CaptureDropTargetComponent)
};
