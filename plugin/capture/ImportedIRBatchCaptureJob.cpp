/*
 * Captures a folder's impulse responses into the library on a pool thread. runJob takes the chosen
 * files, or walks the folder with collectSupportedFiles. It then analyses each file, classifies it
 * by confidence and stores it in the processor's library store under storeLock. Counts and status
 * go out under stateLock after every file. The job counts as current only while the processor's
 * analysisGeneration still equals the generation it was made with. Once it is superseded or told
 * to exit, it stops between files and publishes nothing more. At the end its result is swapped
 * into pendingBatchResult and an async update is triggered.
 */
#include "plugin/capture/ImportedIRBatchCaptureJob.h"

#include "analysis/ImpulseResponseAnalysis.h"
#include "analysis/IrFileReader.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "plugin/capture/LibraryEntryFromProfile.h"
#include "records/FolderLister.h"

#include <filesystem>
#include <set>

namespace tarnwhistle
{

namespace
{
std::string canonicalPath(const juce::File& folder)
{
    std::error_code error;
    // canonical resolves links and dot parts, so two paths to one folder compare equal in visited.
    // When it fails, the raw path is used instead.
    const auto path = std::filesystem::canonical(folder.getFullPathName().toStdString(), error);
    return error ? folder.getFullPathName().toStdString() : path.string();
}

// False when some folder on the way could not be read whole.
bool walk(const juce::File& folder, std::set<std::string>& visited, juce::Array<juce::File>& found,
          const std::function<bool()>& keepGoing)
{
    // A link cycle would otherwise send the walk round for ever.
    if (!visited.insert(canonicalPath(folder)).second)
        return true;

    const auto listing = FolderLister::list(folder);
    // whole starts from whether this folder's own listing was complete. The recursive call comes
    // before the && so each subfolder is still walked after whole has gone false.
    bool whole = listing.complete;
    for (const auto& entry : listing.entries)
    {
        // A stop returns the completeness seen so far. runJob checks keepGoing again afterwards
        // and drops the partial list.
        if (!keepGoing())
            return whole;

        // Only a regular file can be an IR: a pipe or a device (or a link to
        // one) is not counted, as listSupportedIrFiles leaves it out of a set.
        if (entry.isFolder)
            whole = walk(entry.file, visited, found, keepGoing) && whole;
        else if (entry.isRegularFile && isSupportedIrExtension(entry.file.getFileExtension()))
            found.add(entry.file);
    }
    return whole;
}

CaptureRowStatus classify(const DnaProfile& profile)
{
    // An invalid profile is rejected whatever its confidence. Otherwise 0.6 gives added, 0.4
    // needsReview and 0.2 rejected.
    if (!profile.valid)
        return CaptureRowStatus::rejected;
    if (profile.analysisConfidence >= 0.58f)
        return CaptureRowStatus::added;
    if (profile.analysisConfidence >= 0.28f)
        return CaptureRowStatus::needsReview;
    return CaptureRowStatus::rejected;
}

juce::String progressText(const juce::String& folderName, int processed, int total)
{
    // For example "Capturing Halls 3 / 12".
    return "Capturing " + folderName + " " + juce::String(processed) + " / " + juce::String(total);
}

} // namespace

ImportedIRBatchCaptureJob::ImportedIRBatchCaptureJob(SkelvaneAudioProcessor& owner, juce::File folderToCapture,
                                                     juce::int64 jobGeneration, juce::Array<juce::File> chosenFiles)
    : juce::ThreadPoolJob("TarnwhistleImportedIRBatchCapture"), processor(owner), folder(std::move(folderToCapture)),
      generation(jobGeneration), chosen(std::move(chosenFiles))
{
}

ImportedIRBatchCaptureJob::~ImportedIRBatchCaptureJob() = default;

std::optional<juce::Array<juce::File>>
ImportedIRBatchCaptureJob::collectSupportedFiles(const juce::File& root,
                                                 const std::function<bool()>& keepGoing)
{
    juce::Array<juce::File> found;
    std::set<std::string> visited;
    // One folder that could not be read whole, anywhere below the root, makes the answer nullopt
    // rather than a partial list.
    if (!walk(root, visited, found, keepGoing))
        return std::nullopt;
    return found;
}

bool ImportedIRBatchCaptureJob::isCurrent() const
{
    // True only while analysisGeneration still holds the value this job was built with.
    return processor.analysisGeneration.load() == generation;
}

juce::ThreadPoolJob::JobStatus ImportedIRBatchCaptureJob::runJob()
{
    const auto folderName = folder.getFileName();
    // The same test serves the walk and the file loop, so exit and supersession are noticed at the
    // same points.
    const auto keepGoing = [this] { return !shouldExit() && isCurrent(); };

    // Chosen files are used as given, with no extension or file-type check.
    const auto collected = chosen.isEmpty() ? collectSupportedFiles(folder, keepGoing) : chosen;
    // A stop during the walk ends the job silently: nothing is published, not even the running
    // flags.
    if (!keepGoing())
        return jobHasFinished;
    // An unreadable folder becomes an empty list here, but the has_value check below reports it
    // before the zero-count case can.
    const auto files = collected.value_or(juce::Array<juce::File>());

    // Indexed by the count constants. countTotal is set up front so every progress line can show
    // processed / total.
    std::array<int, 6> counts{};
    counts[countTotal] = files.size();
    juce::Array<CaptureRow> rows;
    std::optional<LibraryEntry> lastAddedEntry;

    // Progress goes out only while this job is still the newest: a superseded
    // job must never overwrite what its successor shows. The last word of a
    // capture that found nothing also lowers the running flags.
    const auto publishProgress = [&](const juce::String& status, bool endsCapture = false)
    {
        // The check and the writes share stateLock, so a newer job cannot take over between them.
        const juce::ScopedLock lock(processor.stateLock);
        if (!isCurrent())
            return false;
        processor.captureFolder = folderName;
        processor.captureCounts = counts;
        processor.statusMessage = status;
        ++processor.captureProgressVersion;
        if (endsCapture)
        {
            // A folder that held nothing to capture has no counts to show it
            // by: it is said as the IR action's failure.
            processor.setIrActionFailure(status);
            processor.analysisRunning.exchange(false);
            processor.batchCaptureRunning.exchange(false);
            ++processor.statusVersion;
        }
        return true;
    };

    if (!collected.has_value())
    {
        publishProgress("Could not read IR folder " + folderName, true);
        return jobHasFinished;
    }

    if (counts[countTotal] == 0)
    {
        publishProgress("No supported IR files in " + folderName, true);
        return jobHasFinished;
    }

    // If the job is superseded before the first file, nothing is analysed or stored.
    if (!publishProgress(progressText(folderName, 0, counts[countTotal])))
        return jobHasFinished;

    for (const auto& file : files)
    {
        if (!keepGoing())
            return jobHasFinished;

        juce::String message;
        const auto profile = analyseImpulseResponse(file, message);
        const auto outcome = classify(profile);

        CaptureRow row;
        row.fileName = file.getFileName();
        row.family = profile.familyName;
        row.confidence = profile.analysisConfidence;

        if (outcome == CaptureRowStatus::rejected)
        {
            ++counts[countRejected];
            row.status = CaptureRowStatus::rejected;
            // A rejected row keeps the analyser's message, or a generic one when it gave none.
            row.message = message.isNotEmpty() ? message : juce::String("Rejected during capture");
        }
        else
        {
            auto entry = libraryEntryFromProfile(profile);
            entry.status = outcome == CaptureRowStatus::needsReview ? LibraryEntryStatus::review
                                                                     : LibraryEntryStatus::active;
            // stored starts as a copy so the row has values even if the store writes nothing back.
            // captureEntry may write the kept form, with its dnaId, into it.
            auto stored = entry;
            bool wasDuplicate = false;
            juce::Result result = juce::Result::ok();
            {
                // storeLock is held only around the store call, never while analysing.
                const juce::ScopedLock lock(processor.storeLock);
                result = processor.libraryStore.captureEntry(entry, file, &stored, &wasDuplicate);
            }

            if (result.failed())
            {
                ++counts[countRejected];
                row.status = CaptureRowStatus::rejected;
                row.message = result.getErrorMessage();
            }
            else
            {
                row.entryId = stored.dnaId;
                row.family = stored.family;
                // A duplicate counts as merged whatever its confidence. lastAddedEntry is set only
                // for a new active entry.
                if (wasDuplicate)
                {
                    ++counts[countMerged];
                    row.status = CaptureRowStatus::merged;
                    row.message = "Merged with " + stored.name;
                }
                else if (outcome == CaptureRowStatus::needsReview)
                {
                    ++counts[countReview];
                    row.status = CaptureRowStatus::needsReview;
                    row.message = "Needs review";
                }
                else
                {
                    ++counts[countAdded];
                    row.status = CaptureRowStatus::added;
                    row.message = "Added to My Library";
                    lastAddedEntry = stored;
                }
            }
        }

        // When the stored entry carries no family, the analyser's family name is shown.
        if (row.family.isEmpty())
            row.family = profile.familyName;
        rows.add(row);
        ++counts[countProcessed];

        // Progress goes out after every file. A job superseded here returns without building a
        // result.
        if (!publishProgress(progressText(folderName, counts[countProcessed], counts[countTotal])))
            return jobHasFinished;
    }

    auto result = std::make_unique<BatchCaptureResult>();
    result->folder = folderName;
    result->counts = counts;
    result->rows = std::move(rows);
    result->lastAddedEntry = std::move(lastAddedEntry);
    result->message = "Folder capture complete: " + folderName;
    result->generation = generation;

    {
        const juce::ScopedLock lock(processor.stateLock);
        // Checked again under the lock, so a job superseded during its last file leaves no result
        // behind.
        if (!isCurrent())
            return jobHasFinished;
        // The result it replaces leaves with `result` after the lock is released.
        std::swap(processor.pendingBatchResult, result);
    }
    // Triggered outside stateLock, and only once the result is in place.
    processor.triggerAsyncUpdate();
    return jobHasFinished;
}

} // namespace tarnwhistle
