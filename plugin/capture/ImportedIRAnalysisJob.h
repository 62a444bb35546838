#pragma once

#include "records/DnaProfile.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace tarnwhistle
{

using AnalysisCompletionCallback = std::function<void(DnaProfile, juce::String)>;

/** Analyses one IR source on the job thread and hands profile and message to
    its callback. One source is always analysed to the end. */
class ImportedIRAnalysisJob : public juce::ThreadPoolJob
{
public:
    ImportedIRAnalysisJob(juce::File source, AnalysisCompletionCallback completion);
    ~ImportedIRAnalysisJob() override;

    JobStatus runJob() override;

private:
    juce::File irFile;
    AnalysisCompletionCallback onComplete;
};

} // namespace tarnwhistle
