// The processor's road from a chosen IR source or folder to an active library
// entry: the two entry points, the jobs' hand-over and the asynchronous update
// that applies it on the message thread.

#include "plugin/SkelvaneAudioProcessor.h"
#include "plugin/capture/ImportedIRAnalysisJob.h"
#include "plugin/capture/ImportedIRBatchCaptureJob.h"
#include "plugin/capture/LibraryEntryFromProfile.h"
#include "records/OutsideText.h"

#include <algorithm>

namespace
{
// A path from a drop or a chooser is the user's bytes. One that is not strict
// UTF-8 no longer names the file it came from, so it is never opened.
bool hasStrictName(const juce::File& file)
{
    return tarnwhistle::isStrictUtf8Path(file.getFullPathName());
}
} // namespace

void SkelvaneAudioProcessor::startCaptureProgress(const juce::String& folderName, const juce::String& status,
                                                  bool isFolderCapture)
{
    // Whatever the old progress held is destroyed after the lock is released.
    std::unique_ptr<tarnwhistle::BatchCaptureResult> droppedBatch;
    juce::Array<tarnwhistle::CaptureRow> droppedRows;
    {
        const juce::ScopedLock lock(stateLock);
        statusMessage = status;
        captureFolder = folderName;
        captureCounts.fill(0);
        droppedRows.swapWith(captureRows);
        droppedBatch = std::move(pendingBatchResult);
        captureOutcome.clear();
        setIrActionFailure({});
        ++captureProgressVersion;
    }

    analysisRunning.exchange(true);
    batchCaptureRunning.exchange(isFolderCapture);
    ++statusVersion;
}

void SkelvaneAudioProcessor::captureIrFileToLibrary(const juce::File& source)
{
    analyseUserIRFile(source);
}

void SkelvaneAudioProcessor::refuseCaptureSourceName()
{
    publishCaptureOutcome("IR name is not valid UTF-8", true);
}

void SkelvaneAudioProcessor::analyseUserIRFile(const juce::File& source)
{
    if (!hasStrictName(source))
    {
        refuseCaptureSourceName();
        return;
    }
    if (!source.exists())
    {
        publishCaptureOutcome("IR source was not found", true);
        return;
    }

    const auto generation = ++analysisGeneration;
    startCaptureProgress({}, "Analysing " + source.getFileName(), false);

    auto onComplete = [this, generation](DnaProfile profile, juce::String message)
    {
        auto result = std::make_unique<tarnwhistle::PendingAnalysisResult>();
        result->profile = std::move(profile);
        result->message = std::move(message);
        result->generation = generation;
        {
            const juce::ScopedLock lock(stateLock);
            // The result it replaces is destroyed with `result`, after the lock.
            std::swap(pendingAnalysisResult, result);
        }
        triggerAsyncUpdate();
    };

    jobPool.addJob(new tarnwhistle::ImportedIRAnalysisJob(source, std::move(onComplete)), true);
}

void SkelvaneAudioProcessor::captureIrFolderToLibrary(const juce::File& folder)
{
    if (!hasStrictName(folder))
    {
        refuseCaptureSourceName();
        return;
    }
    if (!folder.isDirectory())
    {
        publishCaptureOutcome("IR folder was not found", true);
        return;
    }
    startBatchCapture(folder, {});
}

void SkelvaneAudioProcessor::captureIrFilesToLibrary(const juce::File& folder, const juce::Array<juce::File>& files)
{
    if (!hasStrictName(folder) || !std::all_of(files.begin(), files.end(), hasStrictName))
    {
        refuseCaptureSourceName();
        return;
    }

    juce::Array<juce::File> present;
    for (const auto& file : files)
        if (file.existsAsFile() && file.getParentDirectory() == folder)
            present.add(file);

    if (!folder.isDirectory() || present.isEmpty())
    {
        publishCaptureOutcome("IR folder was not found", true);
        return;
    }
    startBatchCapture(folder, std::move(present));
}

void SkelvaneAudioProcessor::startBatchCapture(const juce::File& folder, juce::Array<juce::File> chosenFiles)
{
    const auto generation = ++analysisGeneration;
    startCaptureProgress(folder.getFileName(), "Preparing capture for " + folder.getFileName(), true);

    jobPool.addJob(
        new tarnwhistle::ImportedIRBatchCaptureJob(*this, folder, generation, std::move(chosenFiles)), true);
}

void SkelvaneAudioProcessor::publishCaptureOutcome(const juce::String& message, bool failed, bool asStatus)
{
    const juce::ScopedLock lock(stateLock);
    setIrActionFailure(failed ? message : juce::String());
    // A failure is said as the failure, in the windows' warning colour; the
    // outcome keeps only what a capture that succeeded came to.
    captureOutcome = failed ? juce::String() : message;
    ++captureProgressVersion;
    if (asStatus)
    {
        statusMessage = message;
        ++statusVersion;
    }
}

void SkelvaneAudioProcessor::setIrActionFailure(const juce::String& failure)
{
    if (failure.isEmpty() && irActionFailure.isEmpty())
        return;
    irActionFailure = failure;
    if (failure.isNotEmpty())
        captureOutcome.clear();
    // The Capture Lab and the IR Library rebuild on this counter; the editor
    // watches it too. All of them end the failure on the same action.
    ++captureProgressVersion;
}

void SkelvaneAudioProcessor::handleAsyncUpdate()
{
    std::unique_ptr<tarnwhistle::PendingAnalysisResult> analysis;
    std::unique_ptr<tarnwhistle::BatchCaptureResult> batch;
    {
        const juce::ScopedLock lock(stateLock);
        analysis = std::move(pendingAnalysisResult);
        batch = std::move(pendingBatchResult);
    }

    if (analysis != nullptr && analysis->generation == analysisGeneration.load())
    {
        analysisRunning.exchange(false);

        if (analysis->profile.valid)
        {
            auto entry = tarnwhistle::libraryEntryFromProfile(analysis->profile);
            bool wasDuplicate = false;
            juce::Result result = juce::Result::ok();
            {
                const juce::ScopedLock lock(storeLock);
                result = libraryStore.captureEntry(entry, juce::File(analysis->profile.sourcePath), &entry,
                                                   &wasDuplicate);
            }

            if (result.wasOk())
            {
                const auto status = (wasDuplicate ? "Merged into My Library: " : "Captured to My Library: ") + entry.name;
                const auto profile = entry.profile;
                setActiveLibraryEntry(std::move(entry), profile, status);
                publishCaptureOutcome(status, false, false);
            }
            else
            {
                // The profile is loaded for audition, but it is in no library.
                const auto status = analysis->message + " | Library save failed";
                setActiveLibraryEntry(std::nullopt, analysis->profile, status);
                publishCaptureOutcome(status, true, false);
            }
        }
        else
        {
            publishCaptureOutcome(analysis->message, true);
        }
    }

    if (batch != nullptr && batch->generation == analysisGeneration.load())
    {
        analysisRunning.exchange(false);
        batchCaptureRunning.exchange(false);

        juce::Array<tarnwhistle::CaptureRow> previousRows;
        {
            const juce::ScopedLock lock(stateLock);
            captureFolder = batch->folder;
            captureCounts = batch->counts;
            previousRows.swapWith(captureRows);
            captureRows = batch->rows;
            ++captureProgressVersion;
        }

        using namespace tarnwhistle;
        const auto& c = batch->counts;
        const auto status = batch->message + " | " + juce::String(c[countAdded]) + " added, "
                            + juce::String(c[countReview]) + " review, " + juce::String(c[countRejected])
                            + " rejected, " + juce::String(c[countMerged]) + " merged";

        if (batch->lastAddedEntry.has_value())
        {
            const auto profile = batch->lastAddedEntry->profile;
            setActiveLibraryEntry(batch->lastAddedEntry, profile, status);
        }
        else
        {
            const juce::ScopedLock lock(stateLock);
            statusMessage = status;
            ++statusVersion;
        }
    }
}
