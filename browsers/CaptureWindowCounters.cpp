/*
 * Snapshots the processor's capture and library versions and its batch flag, for comparison with a
 * window's last snapshot through operator!=.
 */
#include "browsers/CaptureWindowCounters.h"

#include "plugin/SkelvaneAudioProcessor.h"

CaptureWindowCounters CaptureWindowCounters::of(const SkelvaneAudioProcessor& processor)
{
    CaptureWindowCounters counters;
    counters.captureProgressVersion = processor.getCaptureProgressVersion();
    counters.libraryVersion = processor.getLibraryVersion();
    counters.batchRunning = processor.isBatchCaptureRunning();
    return counters;
}
