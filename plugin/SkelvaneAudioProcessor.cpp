/*
 * Runs the reverb plug-in: it owns the host parameters, the library, scene and character stores,
 * and the active imported and embedded profiles. The UI and worker side changes profiles under
 * stateLock, then calls refreshEngineProfileViews. That builds engine views outside any lock and
 * hands them over under a short spin lock, bumping a generation counter. On each block the audio
 * thread takes the new views only if it can get that spin lock without waiting, reads every raw
 * parameter once, and recomputes engine targets only when some input differs bit for bit from the
 * last block. State chunks are written from copies taken under the lock and read back through a
 * text gate. The version counters are bumped so that views know to read the state again.
 */
#include "plugin/SkelvaneAudioProcessor.h"

#include "library/DataRoot.h"
#include "library/LegacyDataMigration.h"
#include "library/RecordIds.h"
#include "plugin/ProfileState.h"
#include "plugin/StateChunkKeys.h"
#include "plugin/StateChunkReader.h"
#include "plugin/StateChunkWriter.h"
#include "plugin/engine/ComputeEngineTargets.h"
#include "records/OutsideNumbers.h"
#include "records/ProfileSanitiser.h"
#include "voicing/StockCharacters.h"

#include <cmath>
#include <cstring>

using tarnwhistle::ParameterIndex;

namespace StateKeys = tarnwhistle::StateKeys;
namespace ParameterIds = tarnwhistle::ParameterIds;

namespace
{
// The parameter tree reads each value with the framework's number reader, which
// overflows on a long exponent; the values are read here first, and one that is
// not a finite number is dropped so that its parameter keeps its default.
void cleanParameterValues(juce::XmlElement& state)
{
    // Parameter children carry their value in a "value" attribute; a child without one is left
    // alone.
    static const juce::Identifier valueKey{ "value" };
    for (auto* child : state.getChildIterator())
    {
        if (!child->hasAttribute(valueKey.toString()))
            continue;
        // The NaN fallback makes unreadable text fail the finite test below, so it is removed
        // rather than rewritten.
        const auto number = tarnwhistle::outsideNumber(child->getStringAttribute(valueKey), std::nan(""));
        if (std::isfinite(number))
            child->setAttribute(valueKey, number);
        else
            child->removeAttribute(valueKey);
    }
}
} // namespace

SkelvaneAudioProcessor::SkelvaneAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "PARAMETERS", createParameterLayout()),
      libraryStore(tarnwhistle::getDataDirectory()),
      sceneStore(tarnwhistle::getDataDirectory()),
      characterStore(tarnwhistle::getDataDirectory())
{
    // A pointer stays null for an id the tree does not hold; readRaw and computeEngineTargets
    // treat null as an absent parameter.
    for (std::size_t i = 0; i < ParameterIds::count; ++i)
        rawParameterValues[i] = parameters.getRawParameterValue(ParameterIds::inLayoutOrder[i]);

    // Every parameter is listened to, though parameterChanged acts only on mix.
    for (const auto* id : ParameterIds::inLayoutOrder)
        parameters.addParameterListener(id, this);

    resetTraceBuffers();
}

SkelvaneAudioProcessor::~SkelvaneAudioProcessor()
{
    // A queued asynchronous update must not run on a processor that is being destroyed.
    cancelPendingUpdate();

    // Drop queued jobs, ask the running one to stop and wait for it however long
    // it takes: the stores and profiles it touches must outlive it. Neither lock
    // is held here, so the job can always finish.
    jobPool.removeAllJobs(true, -1);

    // A job that finished during the wait may have triggered another update.
    cancelPendingUpdate();

    // Listeners come off last, after no job can still change a parameter.
    for (const auto* id : ParameterIds::inLayoutOrder)
        parameters.removeParameterListener(id, this);
}

juce::StringArray SkelvaneAudioProcessor::getStockCharacterNames()
{
    return tarnwhistle::stockCharacterNames();
}

//==============================================================================
const juce::String SkelvaneAudioProcessor::getName() const
{
    return "Tarnwhistle";
}

void SkelvaneAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // Stored for processBlock, whose targets are computed at this rate.
    currentSampleRate = sampleRate;
    // The engine is given at least one channel even if the host reports no outputs.
    engine.prepareToPlay(sampleRate, samplesPerBlock, std::max(getTotalNumOutputChannels(), 1));
    resetTraceBuffers();
    // Computing targets here readies the tone shelves and a tail estimate before the first block,
    // so getTailLengthSeconds has a value before audio runs.
    const auto& targets = computeEngineTargets(sampleRate);
    engine.updateToneShelves(targets);
    publishedLateTailSeconds.exchange(engine.estimateLateTailSeconds(targets));
}

void SkelvaneAudioProcessor::releaseResources() {}

void SkelvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    // Output channels with no matching input hold whatever the host left there. With mono in and
    // stereo out, channel 1 is cleared before the engine runs.
    for (auto channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());

    const auto& targets = computeEngineTargets(currentSampleRate);
    engine.updateToneShelves(targets);
    const bool earlyOn = isRawOn(ParameterIndex::earlyEnabled);
    // The switches are read again here rather than taken from the targets, though changing a
    // switch still makes computeEngineTargets work the targets out afresh.
    engine.process(buffer, numInputs, numOutputs, targets, earlyOn, isRawOn(ParameterIndex::lateEnabled),
                   &traceWriter);
    // Reach and tail lengths are published only while their part is on, so a part that is off
    // keeps its last published value.
    if (earlyOn)
        publishedEarlyReachSeconds.exchange(engine.getEarlyReachSeconds());
    if (isRawOn(ParameterIndex::lateEnabled))
        publishedLateTailSeconds.exchange(engine.getLateTailSeconds());
}

void SkelvaneAudioProcessor::TraceWriter::pushTracePoint(float dryLevel, float wetLevel) noexcept
{
    // The audio thread never waits. If copyOutputTrace holds the lock, this point is dropped.
    const juce::SpinLock::ScopedTryLockType lock(owner.outputTraceLock);
    if (!lock.isLocked())
        return;
    const auto index = static_cast<std::size_t>(owner.traceWriteIndex);
    owner.traceDry[index] = dryLevel;
    owner.traceWet[index] = wetLevel;
    // A ring: after the last slot the index wraps to 0, and the oldest point is overwritten.
    owner.traceWriteIndex = (owner.traceWriteIndex + 1) % tarnwhistle::OutputTrace::size;
    owner.traceFresh = true;
}

double SkelvaneAudioProcessor::getTailLengthSeconds() const
{
    if (isRawOn(ParameterIndex::lateEnabled))
    {
        // The published decay is the voicing's nominal one; the network's own
        // slowest loop can ring longer, and a host that stops at the tail's end
        // would cut it off.
        const double nominal = static_cast<double>(publishedPredelayMs.load()) * 0.001
                               + static_cast<double>(publishedDecaySeconds.load()) + 0.2;
        return std::max(nominal, publishedLateTailSeconds.load());
    }

    // With the tail off, the early reflections' reach plus 0.12 s is reported, and with both parts
    // off, no tail.
    if (isRawOn(ParameterIndex::earlyEnabled))
        return static_cast<double>(publishedEarlyReachSeconds.load()) + 0.12;

    return 0.0;
}

bool SkelvaneAudioProcessor::acceptsMidi() const
{
    return false;
}

bool SkelvaneAudioProcessor::producesMidi() const
{
    return false;
}

bool SkelvaneAudioProcessor::hasEditor() const
{
    return true;
}

int SkelvaneAudioProcessor::getNumPrograms()
{
    return 1;
}

int SkelvaneAudioProcessor::getCurrentProgram()
{
    return 0;
}

void SkelvaneAudioProcessor::setCurrentProgram(int) {}

const juce::String SkelvaneAudioProcessor::getProgramName(int)
{
    // VST3 hosts' conformance checks refuse a program list entry without a name.
    return "Default";
}

void SkelvaneAudioProcessor::changeProgramName(int, const juce::String&) {}

void SkelvaneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    tarnwhistle::StateChunkContent content;
    // The raw values are read without stateLock; they are atomic loads.
    content.parameterState = parameters.copyState();
    for (std::size_t i = 0; i < ParameterIds::count; ++i)
        content.parameterValues[i] = readRaw(static_cast<ParameterIndex>(i));
    {
        const juce::ScopedLock lock(stateLock);
        content.activeLibraryEntryId = activeLibraryEntryId;
        content.activeCharacterId = activeCharacterId;
        content.activeCharacterName = activeCharacterName;
        content.activeSceneId = activeSceneId;
        content.activeSceneName = activeSceneName;
        // An invalid profile is left out, so the chunk carries none.
        if (importedProfile.valid)
            content.importedProfile = importedProfile;
        // A blend at or below 0.0001 drops the embedded profile from the chunk, and it restores as
        // no embedded profile with a blend of 0.
        if (embeddedCharacterProfile.valid && embeddedCharacterBlend > 0.0001f)
        {
            content.embeddedProfile = embeddedCharacterProfile;
            content.embeddedBlend = embeddedCharacterBlend;
        }
    }
    // The profiles' tree and texts are built from these copies, outside the lock.
    tarnwhistle::writeStateChunk(content, destData);
}

void SkelvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // The chunk is outside input: it passes the text gate before any parser.
    const auto xml = tarnwhistle::readStateChunkXml(data, sizeInBytes);
    // A chunk whose root tag is not the parameter tree's type is ignored, leaving the current
    // state untouched.
    if (xml == nullptr || !xml->hasTagName(parameters.state.getType()))
        return;
    // Must run before fromXml, so that replaceState never meets a value that cannot be read as a
    // finite number.
    cleanParameterValues(*xml);

    const auto tree = juce::ValueTree::fromXml(*xml);
    const auto restored = readRestoredState(tree);

    parameters.replaceState(tree);
    // Stamped after replaceState, which would otherwise drop it along with the rest of the old
    // tree.
    parameters.state.setProperty(StateKeys::stateVersion, 7, nullptr);

    std::optional<LibraryEntry> entry;
    if (restored.activeLibraryEntryId.isNotEmpty())
    {
        // Loading takes only storeLock and never stateLock, so the two locks are never held
        // together here.
        const juce::ScopedLock lock(storeLock);
        entry = libraryStore.loadEntry(restored.activeLibraryEntryId);
    }
    // A manifest is outside input, like the chunk itself.
    if (entry.has_value())
        tarnwhistle::sanitiseProfile(entry->profile);

    {
        const juce::ScopedLock lock(stateLock);
        activeSceneId = restored.activeSceneId;
        activeSceneName = restored.activeSceneName;
        activeCharacterId = restored.activeCharacterId;
        activeCharacterName = restored.activeCharacterName;
        embeddedCharacterProfile = restored.embeddedProfile.value_or(DnaProfile{});
        embeddedCharacterBlend = restored.embeddedBlend;

        // A library entry that still loads takes precedence over the profile copy stored in the
        // chunk, then that copy, then no profile at all. The active entry id is taken from the
        // loaded entry.
        if (entry.has_value())
        {
            activeLibraryEntryId = entry->dnaId;
            importedProfile = entry->profile;
            statusMessage = "Restored " + entry->name;
            activeLibraryEntry = std::move(entry);
        }
        else if (restored.profile.has_value())
        {
            activeLibraryEntry.reset();
            activeLibraryEntryId.clear();
            importedProfile = *restored.profile;
            statusMessage = "Restored " + importedProfile.sourceName;
        }
        else
        {
            activeLibraryEntry.reset();
            activeLibraryEntryId.clear();
            importedProfile = DnaProfile{};
            statusMessage = "No source IR loaded";
        }
        // Any failure message left from an earlier IR action is cleared.
        setIrActionFailure({});
        ++statusVersion;
    }
    // Taken after stateLock is released, because the refresh takes that lock itself.
    refreshEngineProfileViews();

    // All three lists are marked changed, because the restored ids point at different entries.
    ++libraryVersion;
    ++characterVersion;
    ++sceneVersion;
}

SkelvaneAudioProcessor::RestoredState SkelvaneAudioProcessor::readRestoredState(const juce::ValueTree& tree)
{
    // Ids become file names later; one of the wrong form restores as empty.
    const auto recordId = [&tree](const juce::Identifier& key, bool allowLegacy)
    {
        const auto id = tree.getProperty(key).toString();
        // Only scene ids may take the legacy form; a library or character id must be a current
        // record id.
        return tarnwhistle::isRecordId(id) || (allowLegacy && tarnwhistle::isLegacySceneId(id)) ? id : juce::String();
    };

    RestoredState restored;
    restored.activeLibraryEntryId = recordId(StateKeys::activeLibraryEntryId, false);
    restored.activeCharacterId = recordId(StateKeys::activeCharacterId, false);
    restored.activeCharacterName = tree.getProperty(StateKeys::activeCharacterName).toString();
    restored.activeSceneId = recordId(StateKeys::activeSceneId, true);
    restored.activeSceneName = tree.getProperty(StateKeys::activeSceneName).toString();
    // The chunk is outside input: its profiles are held to their ranges here.
    restored.profile = tarnwhistle::profileFromValueTree(tree);
    if (restored.profile.has_value())
        tarnwhistle::sanitiseProfile(*restored.profile);

    restored.embeddedProfile = tarnwhistle::profileFromXmlString(tree.getProperty(StateKeys::embeddedIrXml).toString());
    if (restored.embeddedProfile.has_value())
        tarnwhistle::sanitiseProfile(*restored.embeddedProfile);

    const auto blend = tarnwhistle::outsideNumber(tree.getProperty(StateKeys::embeddedIrBlend), 0.0);
    // The blend is clamped to 0–1, so a stored 1.7 restores as 1.0. Without an embedded profile
    // the blend is 0 whatever the chunk says.
    restored.embeddedBlend =
        restored.embeddedProfile.has_value() ? static_cast<float>(juce::jlimit(0.0, 1.0, blend)) : 0.0f;
    return restored;
}

bool SkelvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Accepted: mono to mono, mono to stereo and stereo to stereo. Stereo into mono is refused by
    // the final check.
    if (input != mono && input != stereo)
        return false;
    if (output != mono && output != stereo)
        return false;
    return !(output == mono && input != mono);
}

void SkelvaneAudioProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    // Any mix below 0.999 clears the wet-only latch; nothing in this method sets it again.
    if (parameterID == ParameterIds::mix && newValue < 0.999f)
        wetOnlyLatched.exchange(false);
}

//==============================================================================
std::optional<SkelvaneAudioProcessor::LibraryEntry> SkelvaneAudioProcessor::getActiveLibraryEntry() const
{
    // These getters return copies taken under stateLock, so a caller never holds a reference into
    // state that another thread may change.
    const juce::ScopedLock lock(stateLock);
    return activeLibraryEntry;
}

juce::String SkelvaneAudioProcessor::getActiveLibraryEntryId() const
{
    const juce::ScopedLock lock(stateLock);
    return activeLibraryEntryId;
}

juce::String SkelvaneAudioProcessor::getActiveCharacterId() const
{
    const juce::ScopedLock lock(stateLock);
    return activeCharacterId;
}

juce::String SkelvaneAudioProcessor::getActiveSceneId() const
{
    const juce::ScopedLock lock(stateLock);
    return activeSceneId;
}

juce::String SkelvaneAudioProcessor::getActiveSceneName() const
{
    const juce::ScopedLock lock(stateLock);
    return activeSceneName;
}

SkelvaneAudioProcessor::DnaProfile SkelvaneAudioProcessor::getImportedIrProfile() const
{
    const juce::ScopedLock lock(stateLock);
    return importedProfile;
}

bool SkelvaneAudioProcessor::hasImportedIrProfile() const
{
    const juce::ScopedLock lock(stateLock);
    return importedProfile.valid;
}

juce::String SkelvaneAudioProcessor::getStatusMessage() const
{
    const juce::ScopedLock lock(stateLock);
    return statusMessage;
}

juce::String SkelvaneAudioProcessor::getIrActionFailure() const
{
    const juce::ScopedLock lock(stateLock);
    return irActionFailure;
}

juce::Array<tarnwhistle::CaptureRow> SkelvaneAudioProcessor::getCaptureRows() const
{
    const juce::ScopedLock lock(stateLock);
    return captureRows;
}

tarnwhistle::CaptureProgress SkelvaneAudioProcessor::getCaptureProgress() const
{
    const juce::ScopedLock lock(stateLock);
    tarnwhistle::CaptureProgress progress;
    progress.folder = captureFolder;
    using namespace tarnwhistle;
    progress.total = captureCounts[countTotal];
    progress.processed = captureCounts[countProcessed];
    progress.added = captureCounts[countAdded];
    progress.review = captureCounts[countReview];
    progress.rejected = captureCounts[countRejected];
    progress.merged = captureCounts[countMerged];
    progress.outcome = captureOutcome;
    return progress;
}

void SkelvaneAudioProcessor::keepListingOutcome(Store store, const juce::Result& outcome) const
{
    {
        const juce::ScopedLock lock(stateLock);
        // The kept message is empty after a listing that succeeded, since an ok Result has no
        // error message.
        auto& kept = storeFailures[static_cast<std::size_t>(store)];
        // An outcome equal to the kept one changes nothing and bumps no version, so lists that are
        // read again on each version bump do not trigger one another endlessly.
        if (kept == outcome.getErrorMessage())
            return;
        kept = outcome.getErrorMessage();
    }
    // Called after the lock is released; the counters are bumped without it.
    storesChanged();
}

void SkelvaneAudioProcessor::storesChanged() const
{
    ++libraryVersion;
    ++sceneVersion;
    ++characterVersion;
}

template <typename List>
auto SkelvaneAudioProcessor::listStore(Store store, juce::Result* outcome, List&& list) const
{
    auto listed = juce::Result::ok();
    // decltype does not call list; it only names the type the lambda returns.
    decltype(list(listed)) items;
    {
        const juce::ScopedLock lock(storeLock);
        items = list(listed);
    }
    // Recorded after storeLock is released, because this takes stateLock.
    keepListingOutcome(store, listed);
    if (outcome != nullptr)
        *outcome = listed;
    return items;
}

juce::String SkelvaneAudioProcessor::getStoreFailure(Store store) const
{
    const juce::ScopedLock lock(stateLock);
    return storeFailures[static_cast<std::size_t>(store)];
}

juce::Array<SkelvaneAudioProcessor::LibraryEntry>
SkelvaneAudioProcessor::getLibraryEntries(bool includeArchived, juce::Result* outcome) const
{
    return listStore(Store::library, outcome,
                     [this, includeArchived](juce::Result& listed)
                     { return libraryStore.listEntries(includeArchived, &listed); });
}

juce::Array<tarnwhistle::LibraryHistoryEvent> SkelvaneAudioProcessor::getLibraryEntryHistory(
    const juce::String& entryId) const
{
    const juce::ScopedLock lock(storeLock);
    return libraryStore.readHistory(entryId);
}

juce::Array<tarnwhistle::SceneSummary> SkelvaneAudioProcessor::getScenes(juce::Result* outcome) const
{
    return listStore(Store::scenes, outcome,
                     [this](juce::Result& listed) { return sceneStore.listScenes(&listed); });
}

juce::Array<tarnwhistle::CharacterRow> SkelvaneAudioProcessor::getCharacters(juce::Result* outcome) const
{
    return listStore(Store::characters, outcome,
                     [this](juce::Result& listed) { return characterStore.listCharacters(&listed); });
}

std::optional<tarnwhistle::CharacterRow> SkelvaneAudioProcessor::getCharacter(const juce::String& characterId) const
{
    const juce::ScopedLock lock(storeLock);
    return characterStore.loadCharacter(characterId);
}

std::optional<tarnwhistle::LegacyCopyNote> SkelvaneAudioProcessor::getLegacyCopyNote() const
{
    // The root is set once, when the stores are made, and never changes.
    return tarnwhistle::findLegacyCopyNote(libraryStore.root);
}

juce::String SkelvaneAudioProcessor::getLegacyCopyDue() const
{
    // The root is set once, when the stores are made, and never changes.
    const auto& root = libraryStore.root;
    // The first check takes no lock. Only when a copy is due is storeLock taken for the attempt.
    if (tarnwhistle::legacyCopyDueLine(root).isEmpty())
        return {};
    juce::String line;
    {
        const juce::ScopedLock lock(storeLock);
        // Costs a few system calls until the copy's retry has come.
        tarnwhistle::migrateLegacyDataDirectory(root);
        line = tarnwhistle::legacyCopyDueLine(root);
    }
    // Once no line remains, the stores may hold copied data, so every list is marked changed.
    if (line.isEmpty())
        storesChanged();
    return line;
}

float SkelvaneAudioProcessor::readRaw(ParameterIndex index, float fallback) const noexcept
{
    const auto* value = rawValue(index);
    // A null pointer means an absent parameter, which reads as the fallback.
    return value != nullptr ? value->load() : fallback;
}

bool SkelvaneAudioProcessor::isRawOn(ParameterIndex index) const noexcept
{
    return readRaw(index) >= 0.5f; // an absent switch reads 0: off
}

float SkelvaneAudioProcessor::getMixAmount() const noexcept
{
    return juce::jlimit(0.0f, 1.0f, readRaw(ParameterIndex::mix));
}

bool SkelvaneAudioProcessor::isEarlyEnabled() const noexcept
{
    return isRawOn(ParameterIndex::earlyEnabled);
}

bool SkelvaneAudioProcessor::isLateEnabled() const noexcept
{
    return isRawOn(ParameterIndex::lateEnabled);
}

//==============================================================================
void SkelvaneAudioProcessor::setActiveLibraryEntry(std::optional<LibraryEntry> entry, const DnaProfile& profile,
                                                   const juce::String& status)
{
    // Whatever becomes active steers the engine and the host's parameters, so a
    // profile read from a manifest is made safe here, on its way in.
    auto safeProfile = profile;
    // Both the profile and the entry's own copy are sanitised, since getActiveLibraryEntry hands
    // out the entry's copy.
    tarnwhistle::sanitiseProfile(safeProfile);
    if (entry.has_value())
        tarnwhistle::sanitiseProfile(entry->profile);

    DnaProfile previous;
    {
        const juce::ScopedLock lock(stateLock);
        activeLibraryEntryId = entry.has_value() ? entry->dnaId : juce::String();
        activeLibraryEntry = std::move(entry);
        // The old profile is destroyed outside the lock the audio thread takes.
        previous = std::exchange(importedProfile, std::move(safeProfile));
        statusMessage = status;
        setIrActionFailure({});
        ++statusVersion;
    }
    // The engine views are rebuilt after the lock is released, since the refresh takes stateLock
    // itself. Only the library version is bumped.
    refreshEngineProfileViews();
    ++libraryVersion;
}

void SkelvaneAudioProcessor::clearImportedIR()
{
    // The running flags are cleared before the lock is taken, without waiting for any job.
    ++analysisGeneration;
    analysisRunning.exchange(false);
    batchCaptureRunning.exchange(false);

    DnaProfile previous;
    std::unique_ptr<tarnwhistle::PendingAnalysisResult> droppedAnalysis;
    std::unique_ptr<tarnwhistle::BatchCaptureResult> droppedBatch;
    juce::Array<tarnwhistle::CaptureRow> droppedRows;
    {
        const juce::ScopedLock lock(stateLock);
        previous = std::exchange(importedProfile, DnaProfile{});
        activeLibraryEntry.reset();
        activeLibraryEntryId.clear();
        // The rows and pending results are moved into locals so that they are destroyed after
        // stateLock is released, when this function returns.
        droppedRows.swapWith(captureRows);
        droppedAnalysis = std::move(pendingAnalysisResult);
        droppedBatch = std::move(pendingBatchResult);
        statusMessage = "No source IR loaded";
        setIrActionFailure({});
        ++statusVersion;
    }
    refreshEngineProfileViews();
    ++libraryVersion;
}

void SkelvaneAudioProcessor::clearEmbeddedImportedIR()
{
    DnaProfile previous;
    {
        const juce::ScopedLock lock(stateLock);
        previous = std::exchange(embeddedCharacterProfile, DnaProfile{});
        // A blend of 0 goes with the empty profile, so the next view and the next chunk both carry
        // no embedded character.
        embeddedCharacterBlend = 0.0f;
    }
    refreshEngineProfileViews();
}

//==============================================================================
tarnwhistle::OutputTrace SkelvaneAudioProcessor::copyOutputTrace() const
{
    tarnwhistle::OutputTrace trace;
    // The UI side waits for the lock; pushTracePoint on the audio thread only tries it.
    const juce::SpinLock::ScopedLockType lock(outputTraceLock);
    trace.dry = traceDry;
    trace.wet = traceWet;
    trace.writeIndex = traceWriteIndex;
    trace.fresh = traceFresh;
    return trace;
}

void SkelvaneAudioProcessor::resetTraceBuffers()
{
    const juce::SpinLock::ScopedLockType lock(outputTraceLock);
    traceDry.fill(0.0f);
    traceWet.fill(0.0f);
    traceWriteIndex = 0;
    traceFresh = false;
}

//==============================================================================
const tarnwhistle::EngineTargets& SkelvaneAudioProcessor::computeEngineTargets(double sampleRate)
{
    // The generation is read relaxed, since the views themselves are copied under the spin lock.
    // If the try fails, the block keeps the old views and a later block takes the new ones.
    if (engineViewGeneration.load(std::memory_order_relaxed) != audioViewGeneration)
    {
        const juce::SpinLock::ScopedTryLockType lock(engineViewLock);
        if (lock.isLocked())
        {
            audioImportedView = importedEngineView;
            audioEmbeddedView = embeddedEngineView;
            // Taken inside the lock, so the generation kept always belongs to the views just
            // copied.
            audioViewGeneration = engineViewGeneration.load(std::memory_order_relaxed);
        }
    }

    // Every raw value is read once, and the targets are made from exactly
    // what was read: a value that moves meanwhile counts at the next block.
    TargetInputs inputs;
    for (std::size_t i = 0; i < inputs.raw.size(); ++i)
        if (const auto* value = rawParameterValues[i])
            inputs.raw[i] = value->load();
    inputs.wetOnlyLatched = wetOnlyLatched.load();
    inputs.viewGeneration = audioViewGeneration;
    inputs.sampleRate = sampleRate;

    // Compared bit for bit: nothing that could give other targets passes as the same.
    if (audioTargetsValid && inputs.wetOnlyLatched == audioTargetInputs.wetOnlyLatched &&
        inputs.viewGeneration == audioTargetInputs.viewGeneration &&
        std::memcmp(inputs.raw.data(), audioTargetInputs.raw.data(), sizeof(inputs.raw)) == 0 &&
        std::memcmp(&inputs.sampleRate, &audioTargetInputs.sampleRate, sizeof(double)) == 0)
        return audioTargets;

    tarnwhistle::EngineParameterValues values;
    // An absent parameter keeps the engine's own default.
    const auto read = [this, &inputs](ParameterIndex index, float& value)
    {
        const auto i = static_cast<std::size_t>(index);
        if (rawParameterValues[i] != nullptr)
            value = inputs.raw[i];
    };
    // The two switches are not read into values; processBlock hands them to the engine separately.
    read(ParameterIndex::distance, values.distance);
    read(ParameterIndex::spaceSize, values.spaceSize);
    read(ParameterIndex::density, values.density);
    read(ParameterIndex::clarity, values.clarity);
    read(ParameterIndex::transient, values.transient);
    read(ParameterIndex::earlyLevel, values.earlyLevel);
    read(ParameterIndex::spaceCharacter, values.spaceCharacter);
    read(ParameterIndex::morphTargetCharacter, values.morphTargetCharacter);
    read(ParameterIndex::morph, values.morph);
    read(ParameterIndex::lateLevel, values.lateLevel);
    read(ParameterIndex::predelayMs, values.predelayMs);
    read(ParameterIndex::msBalance, values.msBalance);
    read(ParameterIndex::width, values.width);
    read(ParameterIndex::mix, values.mix);
    read(ParameterIndex::output, values.output);
    values.wetOnlyLatched = inputs.wetOnlyLatched;

    audioTargets =
        tarnwhistle::computeEngineTargets(values, audioImportedView, audioEmbeddedView, sampleRate);
    audioTargetInputs = inputs;
    audioTargetsValid = true;
    // Published for getTailLengthSeconds, which other threads may call.
    publishedPredelayMs.exchange(audioTargets.predelayMs);
    publishedDecaySeconds.exchange(audioTargets.decaySeconds);
    return audioTargets;
}

void SkelvaneAudioProcessor::refreshEngineProfileViews()
{
    // Held across the whole rebuild so that two refreshes cannot publish out of order.
    const juce::ScopedLock buildLock(engineViewBuildLock);

    // Copies taken under stateLock, so the views are built with neither lock held and the audio
    // thread is never kept waiting.
    DnaProfile imported;
    DnaProfile embedded;
    float blend = 0.0f;
    {
        const juce::ScopedLock lock(stateLock);
        imported = importedProfile;
        embedded = embeddedCharacterProfile;
        blend = embeddedCharacterBlend;
    }

    const auto importedView = tarnwhistle::makeEngineProfileView(imported);
    // The embedded view carries the blend; a blend of 0 comes from clearing or from a chunk
    // without an embedded profile.
    const auto embeddedView = tarnwhistle::makeEngineProfileView(embedded, blend);

    const juce::SpinLock::ScopedLockType lock(engineViewLock);
    importedEngineView = importedView;
    embeddedEngineView = embeddedView;
    // The bump tells computeEngineTargets to copy the views and, with a new generation among its
    // inputs, to recompute the targets.
    engineViewGeneration.fetch_add(1, std::memory_order_relaxed);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's plug-in entry point; the host wrapper owns the returned processor.
    return new SkelvaneAudioProcessor();
}
