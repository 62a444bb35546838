#pragma once

#include "records/LibraryEntry.h"

#include <array>
#include <optional>

namespace tarnwhistle
{

/** The outcome of one file of a folder capture. */
enum class CaptureRowStatus : int
{
    added = 0,
    needsReview = 1,
    rejected = 2,
    merged = 3
};

/** One file's line of a folder capture. */
struct CaptureRow
{
    juce::String fileName;
    juce::String entryId;
    juce::String family;
    juce::String message;
    float confidence = 0.0f;
    CaptureRowStatus status = CaptureRowStatus::added;
};

/** The folder and the six counts of a folder capture, and what the last
    capture of one source came to when it succeeded. */
struct CaptureProgress
{
    juce::String folder;
    int total = 0;
    int processed = 0;
    int added = 0;
    int review = 0;
    int rejected = 0;
    int merged = 0;
    /** The last word on a capture of one source that succeeded ("Captured to
        My Library: " and the name); empty from the start of the next capture
        and once an IR action fails. Why one failed is the processor's IR
        action failure, which ends with the next success. */
    juce::String outcome;
};

/** Hand-over of one single-source analysis to the message thread. */
struct PendingAnalysisResult
{
    DnaProfile profile;
    juce::String message;
    juce::int64 generation = 0;
};

/** Where each count of a folder capture sits in its six counts. */
enum CaptureCount : std::size_t
{
    countTotal,
    countProcessed,
    countAdded,
    countReview,
    countRejected,
    countMerged
};

/** Hand-over of one finished folder capture to the message thread. */
struct BatchCaptureResult
{
    juce::String folder;
    std::array<int, 6> counts{};
    juce::Array<CaptureRow> rows;
    std::optional<LibraryEntry> lastAddedEntry;
    juce::String message;
    juce::int64 generation = 0;
};

} // namespace tarnwhistle
