#pragma once

class SkelvaneAudioProcessor;

/** What the Capture Lab and the IR Library poll to tell whether a capture or
    the library moved since they last rebuilt. */
struct CaptureWindowCounters
{
    int captureProgressVersion = -1;
    int libraryVersion = -1;
    bool batchRunning = false;

    static CaptureWindowCounters of(const SkelvaneAudioProcessor& processor);

    bool operator==(const CaptureWindowCounters& other) const
    {
        return captureProgressVersion == other.captureProgressVersion &&
               libraryVersion == other.libraryVersion && batchRunning == other.batchRunning;
    }
    bool operator!=(const CaptureWindowCounters& other) const { return !(*this == other); }
};
