#pragma once

#include "plugin/engine/EngineTargets.h"
#include "plugin/engine/LateNetwork.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

namespace tarnwhistle
{

/** Receives one point of the live dry/wet trace every 1024 samples. Called on
    the audio thread: it must not wait. */
class OutputTraceSink
{
public:
    virtual ~OutputTraceSink() = default;
    virtual void pushTracePoint(float dryLevel, float wetLevel) noexcept = 0;
};

/** The audio path around the late network: the distance line, the early
    reflections and the late feed, the output stage with mid/side and tone
    shelves, and the level trace. Everything is sized in prepareToPlay; a block
    never allocates, and a block longer than prepared is processed in pieces. */
class ReverbEngine
{
public:
    static constexpr int maxChannels = 2;

    void prepareToPlay(double sampleRate, int maximumBlockSize, int numOutputChannels);
    void resetEngineState() noexcept;
    void updateToneShelves(const EngineTargets& targets) noexcept;

    /** The distance line's channel, `delaySamples` behind the last write. */
    float readDistanceDelay(int channel, float delaySamples) const noexcept;

    /** Processes `buffer` in place: its first `numInputChannels` channels are the
        input, its first `numOutputChannels` (1 or 2) the output. */
    void process(juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                 const EngineTargets& targets, bool earlyOn, bool lateOn, OutputTraceSink* trace) noexcept;

    /** How far behind the input the last early reflection of the last block
        lies, in seconds (0 while the early section is off). */
    float getEarlyReachSeconds() const noexcept { return earlyReachSeconds; }

    /** How long after the input falls silent the late tail can still reach
        -80 dBFS: the feed's furthest tap, then the time the late network's
        slowest path needs to fall from the loudest level the output stage can
        give it to -80 dBFS. From the last block's state. */
    double getLateTailSeconds() const noexcept;

    /** The same from the targets alone, before any block ran. */
    double estimateLateTailSeconds(const EngineTargets& targets) const noexcept;

    /** True while the engine sleeps: the input has been silent and every state
        has died away, so blocks are skipped until sound returns. */
    bool isIdle() const noexcept { return idle; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumEngineChannels() const noexcept { return numEngineChannels; }
    int getPreparedBlockSize() const noexcept { return blockCapacity; }
    int getDistanceLineLength() const noexcept { return distanceLength; }
    const LateNetwork& getLateNetwork() const noexcept { return lateNetwork; }

    /** The coefficients of the shelves last made, for tests. */
    const juce::dsp::IIR::Coefficients<float>& getLowShelf(int channel) const noexcept
    {
        return *lowShelves[static_cast<std::size_t>(channel)].coefficients;
    }
    const juce::dsp::IIR::Coefficients<float>& getHighShelf(int channel) const noexcept
    {
        return *highShelves[static_cast<std::size_t>(channel)].coefficients;
    }

    /** Drops what was worked out from the targets, so that the next block
        works everything out again as if the targets had changed. Tests
        compare an engine that keeps its terms with one that does not. */
    void forgetBlockTerms() noexcept;

private:
    /** One early tap of one output channel with its weights folded together;
        each of its two reads of the distance line is split into whole samples
        and a fraction. */
    struct TapTerms
    {
        int ownWhole = 0, otherWhole = 0;
        float ownFraction = 0.0f, otherFraction = 0.0f;
        float earlyOwn = 0.0f, earlyOther = 0.0f, lateOwn = 0.0f, lateOther = 0.0f;
    };

    /** Everything a chunk reads that follows from the targets, the sections'
        switches, the channel count and the rate alone. */
    struct ChunkTerms
    {
        // Per channel, the taps that contribute anything.
        std::array<std::array<TapTerms, EngineTargets::maxTaps>, maxChannels> taps{};
        std::array<int, maxChannels> activeTaps{};
        int longestTap = 0;
        float earlyReachSeconds = 0.0f;
        double lateReachSeconds = 0.0, lateRangeDb = 80.0;
        // The output stage.
        float dryToneCoefficient = 0.0f, earlyGain = 0.0f, lateGain = 0.0f, preGain = 0.0f;
        float midScale = 0.0f, sideScale = 0.0f, dryScale = 0.0f, wetScale = 0.0f, levelScale = 1.0f;
    };

    /** The terms for these targets and switches: the last ones while nothing
        they follow from has changed since (compared bit for bit), else made anew. */
    const ChunkTerms& chunkTermsFor(const EngineTargets& t, bool earlyOn, bool lateOn, int channels) noexcept;
    void makeChunkTerms(const EngineTargets& t, bool earlyOn, bool lateOn, int channels,
                        ChunkTerms& terms) const noexcept;

    void processChunk(float* const* io, int numInputChannels, int channels, int n, const EngineTargets& t,
                      bool earlyOn, bool lateOn, OutputTraceSink* trace) noexcept;
    /** Counts one sample towards the trace, handing on a point every 1024. */
    void countTraceSample(OutputTraceSink* trace) noexcept;
    void setShelves(const std::array<float, 6>& low, const std::array<float, 6>& high) noexcept;

    double sampleRate = 44100.0;
    int numEngineChannels = 2;
    int blockCapacity = 0;

    juce::AudioBuffer<float> distanceLine;
    int distanceLength = 0;
    int distanceWriteIndex = 0;

    juce::AudioBuffer<float> dryScratch, earlyScratch, lateFeedScratch, lateOutputScratch;

    std::array<float, maxChannels> dryTone{};
    std::array<juce::dsp::IIR::Filter<float>, maxChannels> lowShelves;
    std::array<juce::dsp::IIR::Filter<float>, maxChannels> highShelves;
    // The shelves' own states (low shelf's two, then the high shelf's two):
    // the filters above only hold the coefficients.
    std::array<std::array<float, 4>, maxChannels> shelfState{};
    float cachedLowShelfDb = 1000.0f;
    float cachedHighShelfDb = 1000.0f;
    double cachedShelfRate = 0.0;

    LateNetwork lateNetwork;

    ChunkTerms chunkTerms;
    // What chunkTerms were made from; none while termsValid is false.
    EngineTargets termsTargets;
    bool termsEarlyOn = false, termsLateOn = false;
    int termsChannels = 0;
    bool termsValid = false;

    /** Furthest a tap of the late feed reaches behind the input, in seconds. */
    double lateReachFor(const EngineTargets& targets) const noexcept;
    /** The output stage's largest gain on the late output, in decibels. */
    static double lateHeadroomDb(const EngineTargets& targets) noexcept;

    std::int64_t silentSamples = 0;
    bool idle = false;
    bool idleLateOn = false;

    float earlyReachSeconds = 0.0f;
    double lateReachSeconds = 0.0;
    double lateRangeDb = 80.0;
    int traceSampleCount = 0;
    float traceDryPeak = 0.0f;
    float traceWetPeak = 0.0f;
};

} // namespace tarnwhistle
