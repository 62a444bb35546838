/*
 * Runs one impulse-response analysis as a thread-pool job: runJob analyses the file and hands the
 * profile and message to the completion on the pool's thread.
 */
#include "plugin/capture/ImportedIRAnalysisJob.h"

#include "analysis/ImpulseResponseAnalysis.h"

namespace tarnwhistle
{

ImportedIRAnalysisJob::ImportedIRAnalysisJob(juce::File source, AnalysisCompletionCallback completion)
    : juce::ThreadPoolJob("TarnwhistleImportedIRAnalysis"), irFile(std::move(source)),
      onComplete(std::move(completion))
{
}

ImportedIRAnalysisJob::~ImportedIRAnalysisJob() = default;

juce::ThreadPoolJob::JobStatus ImportedIRAnalysisJob::runJob()
{
    juce::String message;
    auto profile = analyseImpulseResponse(irFile, message);
    // With no callback the result is dropped, but the job still reports itself finished.
    if (onComplete)
        onComplete(std::move(profile), std::move(message));
    return jobHasFinished;
}

} // namespace tarnwhistle
