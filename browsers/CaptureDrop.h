#pragma once

#include <juce_core/juce_core.h>

class SkelvaneAudioProcessor;

namespace tarnwhistle
{

/** An existing file with one of the IR extensions, in any case. */
bool isImpulseResponseFile(const juce::File& file);

/** Some dropped path names an existing folder or an IR file, or is a path the
    drop must refuse out loud (see planCaptureDrop). */
bool isInterestedInFileDrag(const juce::StringArray& files);

/** What a drop on the Capture Lab or the IR Library starts. */
struct CaptureDropPlan
{
    enum class Kind
    {
        nothing,
        folder,     // the first dropped folder, walked whole
        files,      // several IR files of one folder: exactly those
        singleFile, // one IR file (the first, when they lie in different folders)
        refusedName // a path that is not strict UTF-8: the whole drop is refused
    };

    Kind kind = Kind::nothing;
    juce::File folder;
    juce::Array<juce::File> files;
};

/** A drop holding a path that is not strict UTF-8 is refused whole, before any
    of its paths becomes a file: the framework could only have made another
    path of it. Otherwise the first dropped folder wins; two or more IR files of
    one folder are captured together (only they, not the rest of the folder),
    and anything else captures the first IR file alone. */
CaptureDropPlan planCaptureDrop(const juce::StringArray& files);

/** Starts the capture a plan asks for, or has the processor say why the drop
    was refused (the windows show it); false when no capture starts. */
bool startDroppedCapture(SkelvaneAudioProcessor& processor, const CaptureDropPlan& plan);

} // namespace tarnwhistle
