/*
 * Forwards JUCE's file-drag callbacks to the capture-drop functions. dragHover tracks whether the
 * hovered paths are capturable, and only the drop zone is repainted. A drop clears the hover,
 * checks the paths again, then plans and starts the capture. The derived window hears
 * droppedCaptureStarted only when a capture actually began.
 */
#include "browsers/CaptureDropTargetComponent.h"

#include "browsers/CaptureDrop.h"

CaptureDropTargetComponent::CaptureDropTargetComponent(SkelvaneAudioProcessor& owner) : processor(owner) {}

bool CaptureDropTargetComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    return tarnwhistle::isInterestedInFileDrag(files);
}

void CaptureDropTargetComponent::fileDragEnter(const juce::StringArray& files, int, int)
{
    dragHover = tarnwhistle::isInterestedInFileDrag(files);
    repaint(dropZoneArea);
}

void CaptureDropTargetComponent::fileDragMove(const juce::StringArray& files, int, int)
{
    const auto interested = tarnwhistle::isInterestedInFileDrag(files);
    // Called on every mouse move, so the zone is repainted only when the hover state flips.
    if (interested != dragHover)
    {
        dragHover = interested;
        repaint(dropZoneArea);
    }
}

void CaptureDropTargetComponent::fileDragExit(const juce::StringArray&)
{
    if (dragHover)
    {
        dragHover = false;
        repaint(dropZoneArea);
    }
}

void CaptureDropTargetComponent::filesDropped(const juce::StringArray& files, int, int)
{
    // Hover is cleared first so the zone stops lighting even when the drop is then ignored.
    dragHover = false;
    repaint(dropZoneArea);
    if (!tarnwhistle::isInterestedInFileDrag(files))
        return;
    if (tarnwhistle::startDroppedCapture(processor, tarnwhistle::planCaptureDrop(files)))
        droppedCaptureStarted();
}
