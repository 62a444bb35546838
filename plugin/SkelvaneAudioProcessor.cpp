#include "plugin/SkelvaneAudioProcessor.h"

#include "editor/SkelvaneAudioProcessorEditor.h"
#include "library/DataRoot.h"
#include "plugin/StockCharacters.h"

using tarnwhistle::ParameterIndex;
namespace ParameterIds = tarnwhistle::ParameterIds;

SkelvaneAudioProcessor::SkelvaneAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "PARAMETERS", createParameterLayout()),
      libraryStore(tarnwhistle::getDataDirectory()),
      sceneStore(tarnwhistle::getDataDirectory()),
      characterStore(tarnwhistle::getDataDirectory())
{
    for (std::size_t i = 0; i < ParameterIds::count; ++i)
        rawParameterValues[i] = parameters.getRawParameterValue(ParameterIds::inLayoutOrder[i]);

    for (const auto* id : ParameterIds::inLayoutOrder)
        parameters.addParameterListener(id, this);

    resetTraceBuffers();
}

SkelvaneAudioProcessor::~SkelvaneAudioProcessor()
{
    cancelPendingUpdate();

    // Drop queued jobs, ask the running one to stop and wait for it however long
    // it takes: the stores and profiles it touches must outlive it. Neither lock
    // is held here, so the job can always finish.
    jobPool.removeAllJobs(true, -1);

    // A job that finished during the wait may have triggered another update.
    cancelPendingUpdate();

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
    currentSampleRate = sampleRate;
    engine.prepareToPlay(sampleRate, samplesPerBlock, std::max(getTotalNumOutputChannels(), 1));
    resetTraceBuffers();
    engine.updateToneShelves(blockTargets(sampleRate));
}

void SkelvaneAudioProcessor::releaseResources() {}

void SkelvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    for (auto channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());

    const auto targets = blockTargets(currentSampleRate);
    engine.updateToneShelves(targets);
    const bool earlyOn = isRawOn(ParameterIndex::earlyEnabled);
    engine.process(buffer, numInputs, numOutputs, targets, earlyOn, isRawOn(ParameterIndex::lateEnabled),
                   &traceWriter);
    if (earlyOn)
        publishedEarlyReachSeconds.exchange(engine.getEarlyReachSeconds());
}

tarnwhistle::EngineTargets SkelvaneAudioProcessor::blockTargets(double sampleRate)
{
    // Until the voicing is wired in: the parameter mirrors over fixed middle-of-the-range voicing.
    tarnwhistle::EngineTargets t;
    const auto raw = [this](ParameterIndex index, float fallback)
    {
        const auto* value = rawValue(index);
        return value != nullptr ? value->load() : fallback;
    };
    t.distance = juce::jlimit(0.0f, 20.0f, raw(ParameterIndex::distance, 2.5f));
    t.spaceSize = juce::jlimit(0.0f, 1.0f, raw(ParameterIndex::spaceSize, 0.55f));
    t.density = juce::jlimit(0.0f, 1.0f, raw(ParameterIndex::density, 0.6f));
    t.clarity = juce::jlimit(-1.0f, 1.0f, raw(ParameterIndex::clarity, 0.15f));
    t.transient = juce::jlimit(-1.0f, 1.0f, raw(ParameterIndex::transient, 0.1f));
    t.msBalance = juce::jlimit(-1.0f, 1.0f, raw(ParameterIndex::msBalance, 0.0f));
    t.width = juce::jlimit(0.0f, 1.0f, raw(ParameterIndex::width, 0.7f));
    t.mix = juce::jlimit(0.0f, 1.0f, raw(ParameterIndex::mix, 0.52f));
    const float output = raw(ParameterIndex::output, 0.0f);
    t.outputGain = output <= -100.0f ? 0.0f : std::pow(10.0f, output * 0.05f);
    t.predelayMs = juce::jlimit(0.0f, 120.0f, raw(ParameterIndex::predelayMs, 22.0f));
    t.predelaySamples = static_cast<float>(t.predelayMs * 0.001 * sampleRate);
    t.distanceDelayMs = 1.5f + 3.0f * t.distance;
    t.distanceDelaySamples = static_cast<float>(t.distanceDelayMs * 0.001 * sampleRate);
    t.earlyTimeMs = 30.0f;
    t.earlySpreadMs = 20.0f;
    t.envelopeReleaseMs = 12.0f;
    t.decaySeconds = 2.5f;
    t.lowDecaySeconds = 2.5f;
    t.earlyGain = 0.8f * juce::jlimit(0.0f, 1.0f, raw(ParameterIndex::earlyLevel, 0.72f));
    t.lateGain = 1.2f * juce::jlimit(0.0f, 1.0f, raw(ParameterIndex::lateLevel, 0.76f));
    t.lateInputDrive = t.lateGain * 0.8f;
    t.tapTimeScale = 1.9f;
    t.tapCrossfeed = 0.2f;
    t.wetTrim = 0.94f;
    t.dryGain = wetOnlyLatched.load() && t.mix >= 0.999f ? 0.0f : 0.96f;
    t.dryToneHz = 18500.0f;
    t.inputDiffusion = 0.6f;
    t.diffuserDryShare = 0.25f;
    t.diffuserCrossfeed = 0.12f;
    for (int k = 0; k < tarnwhistle::EngineTargets::maxTaps; ++k)
    {
        auto& tap = t.earlyTaps[static_cast<std::size_t>(k)];
        tap.delayMs = 7.0f + 13.0f * static_cast<float>(k);
        tap.gain = k < 3 ? 0.8f - 0.15f * static_cast<float>(k) : 0.3f - 0.02f * static_cast<float>(k);
        tap.pan = (k % 2 == 1 ? 0.4f : -0.4f);
        tap.width = 0.4f;
        tap.diffusion = 0.3f;
    }
    t.lowRt = 3.0f;
    t.midRt = 2.5f;
    t.highRt = 1.6f;
    t.stereoWidth = t.width;
    t.modulationHint = 0.35f;
    publishedPredelayMs.exchange(t.predelayMs);
    publishedDecaySeconds.exchange(t.decaySeconds);
    return t;
}

void SkelvaneAudioProcessor::TraceWriter::pushTracePoint(float dryLevel, float wetLevel) noexcept
{
    const juce::SpinLock::ScopedTryLockType lock(owner.outputTraceLock);
    if (!lock.isLocked())
        return;
    const auto index = static_cast<std::size_t>(owner.traceWriteIndex);
    owner.traceDry[index] = dryLevel;
    owner.traceWet[index] = wetLevel;
    owner.traceWriteIndex = (owner.traceWriteIndex + 1) % tarnwhistle::OutputTrace::size;
    owner.traceFresh = true;
}

double SkelvaneAudioProcessor::getTailLengthSeconds() const
{
    if (isRawOn(ParameterIndex::lateEnabled))
        return static_cast<double>(publishedPredelayMs.load()) * 0.001
               + static_cast<double>(publishedDecaySeconds.load()) + 0.2;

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

juce::AudioProcessorEditor* SkelvaneAudioProcessor::createEditor()
{
    return new SkelvaneAudioProcessorEditor(*this);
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
    auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void SkelvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary(data, sizeInBytes))
        if (xml->hasTagName(parameters.state.getType()))
            parameters.replaceState(juce::ValueTree::fromXml(*xml));
}

bool SkelvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (input != mono && input != stereo)
        return false;
    if (output != mono && output != stereo)
        return false;
    return !(output == mono && input != mono);
}

void SkelvaneAudioProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    if (parameterID == ParameterIds::mix && newValue < 0.999f)
        wetOnlyLatched.exchange(false);
}

void SkelvaneAudioProcessor::handleAsyncUpdate() {}

//==============================================================================
std::optional<SkelvaneAudioProcessor::LibraryEntry> SkelvaneAudioProcessor::getActiveLibraryEntry() const
{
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
    progress.total = captureCounts[0];
    progress.processed = captureCounts[1];
    progress.added = captureCounts[2];
    progress.review = captureCounts[3];
    progress.rejected = captureCounts[4];
    progress.merged = captureCounts[5];
    return progress;
}

juce::Array<SkelvaneAudioProcessor::LibraryEntry> SkelvaneAudioProcessor::getLibraryEntries(
    bool includeArchived) const
{
    const juce::ScopedLock lock(storeLock);
    return libraryStore.listEntries(includeArchived);
}

juce::Array<tarnwhistle::LibraryHistoryEvent> SkelvaneAudioProcessor::getLibraryEntryHistory(
    const juce::String& entryId) const
{
    const juce::ScopedLock lock(storeLock);
    return libraryStore.readHistory(entryId);
}

juce::Array<tarnwhistle::SceneSummary> SkelvaneAudioProcessor::getScenes() const
{
    const juce::ScopedLock lock(storeLock);
    return sceneStore.listScenes();
}

juce::Array<tarnwhistle::CharacterRow> SkelvaneAudioProcessor::getCharacters() const
{
    const juce::ScopedLock lock(storeLock);
    return characterStore.listCharacters();
}

std::optional<tarnwhistle::CharacterRow> SkelvaneAudioProcessor::getCharacter(const juce::String& characterId) const
{
    const juce::ScopedLock lock(storeLock);
    return characterStore.loadCharacter(characterId);
}

bool SkelvaneAudioProcessor::isRawOn(ParameterIndex index) const noexcept
{
    const auto* value = rawValue(index);
    return value != nullptr && value->load() >= 0.5f;
}

float SkelvaneAudioProcessor::getMixAmount() const noexcept
{
    const auto* value = rawValue(ParameterIndex::mix);
    return value != nullptr ? juce::jlimit(0.0f, 1.0f, value->load()) : 0.0f;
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
tarnwhistle::OutputTrace SkelvaneAudioProcessor::copyOutputTrace() const
{
    tarnwhistle::OutputTrace trace;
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
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SkelvaneAudioProcessor();
}
