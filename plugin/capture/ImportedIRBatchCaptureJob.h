#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class SkelvaneAudioProcessor;

namespace tarnwhistle
{

/** Captures every supported IR file below a folder into the library, one file
    at a time, publishing progress as it goes and its rows once at the end. Stops
    between files as soon as it has been superseded or asked to exit. */
class ImportedIRBatchCaptureJob : public juce::ThreadPoolJob
{
public:
    /** With chosen files, captures exactly those (files of the folder) instead
        of walking the folder. */
    ImportedIRBatchCaptureJob(SkelvaneAudioProcessor& owner, juce::File folderToCapture, juce::int64 jobGeneration,
                              juce::Array<juce::File> chosenFiles = {});
    ~ImportedIRBatchCaptureJob() override;

    JobStatus runJob() override;

    /** The supported regular files below a folder, depth first, symbolic links followed
        but every folder visited once. Gives up early (returning what it has)
        when keepGoing answers false. Nothing when a folder below could not be
        read whole: a capture of part of it would look like one of all of it. */
    static std::optional<juce::Array<juce::File>>
    collectSupportedFiles(const juce::File& folder, const std::function<bool()>& keepGoing);

private:
    bool isCurrent() const;

    SkelvaneAudioProcessor& processor;
    juce::File folder;
    juce::int64 generation;
    juce::Array<juce::File> chosen;
};

} // namespace tarnwhistle
