#pragma once

#include <juce_core/juce_core.h>

class SkelvaneAudioProcessor;

namespace tarnwhistle
{

/** An existing file with one of the IR extensions, in any case. */
bool isImpulseResponseFile(const juce::File& file);

/** Some dropped path names an existing folder or an IR file. */
bool isInterestedInFileDrag(const juce::StringArray& files);

/** What a drop on the Capture Lab or the IR Library starts. */
struct CaptureDropPlan
{
    enum class Kind
    {
        nothing,
        folder,      // the first dropped folder, walked whole
        files,       // several IR files of one folder: exactly those
        singleFile   // one IR file (the first, when they lie in different folders)
    };

    Kind kind = Kind::nothing;
    juce::File folder;
    juce::Array<juce::File> files;
};

/** The first dropped folder wins; otherwise two or more IR files of one folder
    are captured together (only they, not the rest of the folder), and anything
    else captures the first IR file alone. */
CaptureDropPlan planCaptureDrop(const juce::StringArray& files);

/** Starts the capture a plan asks for; false when it asks for none. */
bool startDroppedCapture(SkelvaneAudioProcessor& processor, const CaptureDropPlan& plan);

} // namespace tarnwhistle
