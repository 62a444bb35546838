/*
 * Turns a list of dragged paths into one capture plan and hands that plan to the processor.
 * isInterestedInFileDrag answers while a drag hovers. planCaptureDrop sorts a drop into a folder,
 * several files of one folder, a single file, a refused name or nothing. startDroppedCapture maps
 * each kind to exactly one processor call.
 */
#include "browsers/CaptureDrop.h"

#include "plugin/SkelvaneAudioProcessor.h"
#include "records/OutsideText.h"

#include <algorithm>

namespace tarnwhistle
{

bool isImpulseResponseFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return false;
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac";
}

bool isInterestedInFileDrag(const juce::StringArray& files)
{
    for (const auto& path : files)
    {
        // A path that is not strict UTF-8 makes the drag interesting, so the drop reaches
        // planCaptureDrop and is refused out loud rather than ignored.
        if (!isStrictUtf8Path(path))
            return true;
        // Relative paths are skipped here and in the plan, so on their own they never make a drag
        // interesting.
        if (!juce::File::isAbsolutePath(path))
            continue;
        const juce::File file(path);
        if (file.isDirectory() || isImpulseResponseFile(file))
            return true;
    }
    return false;
}

CaptureDropPlan planCaptureDrop(const juce::StringArray& files)
{
    CaptureDropPlan plan;
    // One bad name refuses the whole drop before any path becomes a juce::File.
    if (!std::all_of(files.begin(), files.end(), isStrictUtf8Path))
    {
        plan.kind = CaptureDropPlan::Kind::refusedName;
        return plan;
    }

    juce::Array<juce::File> irFiles;
    juce::File folder;

    for (const auto& path : files)
    {
        if (!juce::File::isAbsolutePath(path))
            continue;
        const juce::File file(path);
        if (file.isDirectory())
        {
            // Only the first folder is kept, and any folder beats all dropped IR files.
            if (folder == juce::File())
                folder = file;
        }
        else if (isImpulseResponseFile(file))
        {
            irFiles.add(file);
        }
    }

    if (folder != juce::File())
    {
        plan.kind = CaptureDropPlan::Kind::folder;
        plan.folder = folder;
        return plan;
    }
    if (irFiles.isEmpty())
        return plan;

    const auto parent = irFiles.getFirst().getParentDirectory();
    const auto oneFolder = std::all_of(irFiles.begin(), irFiles.end(),
                                       [&parent](const juce::File& f) { return f.getParentDirectory() == parent; });
    // Example: a.wav and b.wav from one folder give files; a.wav and c.wav from different folders,
    // or a.wav alone, give singleFile with a.wav.
    if (irFiles.size() >= 2 && oneFolder)
    {
        plan.kind = CaptureDropPlan::Kind::files;
        plan.folder = parent;
        plan.files = irFiles;
        return plan;
    }

    plan.kind = CaptureDropPlan::Kind::singleFile;
    plan.files.add(irFiles.getFirst());
    return plan;
}

bool startDroppedCapture(SkelvaneAudioProcessor& processor, const CaptureDropPlan& plan)
{
    switch (plan.kind)
    {
    case CaptureDropPlan::Kind::folder:
        processor.captureIrFolderToLibrary(plan.folder);
        return true;
    case CaptureDropPlan::Kind::files:
        processor.captureIrFilesToLibrary(plan.folder, plan.files);
        return true;
    case CaptureDropPlan::Kind::singleFile:
        processor.captureIrFileToLibrary(plan.files.getFirst());
        return true;
    // The processor reports the refusal, but no capture started, so the caller gets false and does
    // not rebuild.
    case CaptureDropPlan::Kind::refusedName:
        processor.refuseCaptureSourceName();
        return false;
    // A plan of nothing falls out of the switch and returns false.
    case CaptureDropPlan::Kind::nothing:
        break;
    }
    return false;
}

} // namespace tarnwhistle
