#pragma once

#include "plugin/engine/CompanionReverb.h"
#include "plugin/engine/EngineTargets.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarnwhistle
{

/** The late tail: an input conditioner, the framework's reverb as a companion,
    a six-stage input diffuser, a 32-line feedback delay network per channel
    mixed by a Hadamard matrix, a six-stage output diffuser, a blend with the
    companion, a bloom stage and a final soft clip.

    Built for speed: the per-line state is kept as arrays so the per-line work
    vectorises, everything constant over a block is worked out once and kept
    while the targets and the smoothed values hold, and the slow line
    modulation is evaluated exactly every sixteen samples (on a grid that runs
    on across blocks) and interpolated in between; each such stretch is
    planned once, however many blocks it spans. Delays are held as a
    block-constant part (double) plus a small float deviation, so their
    fractional part keeps full precision however long the line. */
class LateNetwork
{
public:
    static constexpr int numLines = 32;
    static constexpr int numDiffuserStages = 6;
    static constexpr int numBloomStages = 2;
    static constexpr int maxChannels = 2;

    LateNetwork();
    ~LateNetwork();

    /** Sizes every line for the rate and the scratch for the block size, then resets. */
    void prepare(double sampleRate, int maximumBlockSize);

    /** Clears every line and state and restores the smoothed values' start values. */
    void reset() noexcept;

    /** Drops the terms worked out from the targets and the block length, so
        that the next block works them out again as if both had changed. For tests. */
    void forgetBlockTerms() noexcept
    {
        termsValid = false;
        smoothingBlockLength = 0;
    }

    /** Turns one block of late feed into late output. Blocks longer than the
        prepared size are processed in pieces. */
    void processLateNetwork(const EngineTargets& targets, const float* const* lateFeed,
                            float* const* lateOutput, int numSamples, int channels) noexcept;

    /** The decay time a line is voiced to before the line factors and floors,
        interpolated across the band decay times. */
    static float bandDecaySeconds(const EngineTargets& targets, int line) noexcept;

    /** Whether the usual stretch may keep its lines in sixteen-lane vectors;
        it does only where the processor holds such vectors whole (elsewhere
        the compiler splits their shuffles lane by lane). Switched off, every
        stretch takes the eight-lane road. */
    void useSixteenLanes(bool allowed) noexcept;

    int getNetworkLineLength() const noexcept { return networkLength; }
    int getPreparedBlockSize() const noexcept { return blockCapacity; }
    float getLineFeedback(int channel, int line) const noexcept;
    /** The gain once round a line's loop at low frequencies: its feedback times
        the gain its damping step applies. */
    float getLineLoopGain(int channel, int line) const noexcept;

    /** How long the tail can still be heard after the feed falls silent: the
        time the slower path (input diffuser, the network's loop, output
        diffuser and bloom; or the companion and bloom) needs to fall by
        `rangeDb`, from the line delays and loop gains of a recent block. */
    double getTailSeconds(double rangeDb) const noexcept;

    /** The same before any block ran: from the targets alone, at the delays
        and gains the network settles on. */
    double estimateTailSeconds(const EngineTargets& targets, double rangeDb) const noexcept;
    double getLineDelaySamples(int channel, int line) const noexcept;
    float getSmoothedNetworkSize() const noexcept { return smoothedSize; }

private:
    struct alignas(64) ChannelState
    {
        // Per line; the delay is base + deviation samples. The DC blocker's
        // input is the damping state, so only its output is kept.
        alignas(64) std::array<float, numLines> deviation{};
        alignas(64) std::array<float, numLines> damping{};
        alignas(64) std::array<float, numLines> dcOut{};
        alignas(64) std::array<float, numLines> feedback{};
        std::array<double, numLines> base{};

        std::array<float, numDiffuserStages> outputDeviation{};
        std::array<double, numDiffuserStages> outputBase{};
        // The terms' version the bases above were last brought to.
        std::uint64_t rebasedOn = 0;

        int networkWrite = 0;
        // The line whose next writes are asked for first in the next stretch.
        int prefetchLine = 0;
        int inputWrite = 0;
        int outputWrite = 0;
        int bloomWrite = 0;
        bool primed = false;

        float lp1 = 0.0f, lp2 = 0.0f, lp4 = 0.0f, envelope = 0.0f;
        float companionLowpass = 0.0f;
        float tone = 0.0f, bloomLowA = 0.0f, bloomLowB = 0.0f;
    };

    struct BlockTerms;
    struct StretchPlan;

    /** The values smoothed across blocks. */
    struct Smoothed
    {
        float size = 1.0f;
        float outputTime = 1.0f;
        float outputGain = 0.35f;
    };

    /** How fast each path of the tail falls: seconds per decibel. */
    struct TailRates
    {
        double input = 0.0, network = 0.0, output = 0.0, companion = 0.0;
        double secondsFor(double rangeDb) const noexcept;
    };

    static Smoothed smoothedTargets(const EngineTargets& t) noexcept;
    void makeBlockTerms(const EngineTargets& t, const Smoothed& smoothed, BlockTerms& b) const noexcept;
    /** The block terms for these targets and smoothed values: the last ones
        while neither has changed since (compared bit for bit), else made anew. */
    BlockTerms& blockTermsFor(const EngineTargets& t, const Smoothed& smoothed) noexcept;
    TailRates measureTailRates(const BlockTerms& b, bool fromState) const noexcept;

    void processChunk(const EngineTargets& t, const float* const* feed, float* const* out, int n,
                      int channels) noexcept;
    void runConditioner(const BlockTerms& b, const float* const* feed, int n, int channels) noexcept;
    void runCompanion(const BlockTerms& b, int n, int channels) noexcept;
    /** Runs `count` samples of the current stretch on the channel's plan of
        it, making the plan first where there is none. */
    void runChannel(const BlockTerms& b, int channel, int otherChannel, int start, int count,
                    float* out) noexcept;
    /** Ends the channel's plan where it stands: its waiting writes go into
        the lines and its state takes the values of its last sample run. */
    void settleStretch(int channel) noexcept;
    template <bool sixteenLaneLoop>
    void runChannelWith(const BlockTerms& b, int channel, int otherChannel, int start, int count,
                        float* out) noexcept;
    void evaluateModulation(std::array<float, numLines>& network,
                            std::array<float, numDiffuserStages>& output) const noexcept;
    /** Moves the modulation phases on by `samples` at this block's rate and
        evaluates the modulation there, into the next values. */
    void advanceModulation(const BlockTerms& b, int samples) noexcept;

    double sampleRate = 44100.0;
    int blockCapacity = 0;
    int networkLength = 0;
    int inputLength = 0;
    int outputLength = 0;
    int bloomLength = 0;

    std::array<std::vector<float>, maxChannels> networkLines;
    std::array<std::vector<float>, maxChannels> inputLines;
    std::array<std::vector<float>, maxChannels> outputLines;
    std::array<std::vector<float>, maxChannels> bloomLines;
    std::array<std::vector<float>, maxChannels> conditioned;
    std::array<std::vector<float>, maxChannels> companionBuffer;

    std::array<ChannelState, maxChannels> channelState;

    // The stretch under way (the modulation's grid, counted from the reset)
    // and how far into it the network has run; each channel's plan of it.
    int stretchPosition = 0;
    std::uint64_t stretchNumber = 0;
    std::array<std::unique_ptr<StretchPlan>, maxChannels> stretchPlans;

    // The modulation phases advance identically in both channels, so they are shared.
    std::array<double, numLines> phaseMain{};
    std::array<double, numLines> phaseSecond{};
    std::array<double, numDiffuserStages> phaseOutput{};
    std::array<float, numLines> modulationNow{};
    std::array<float, numDiffuserStages> outputModulationNow{};
    std::array<float, numLines> modulationNext{};
    std::array<float, numDiffuserStages> outputModulationNext{};

    bool sixteenLanes = false;
    TailRates tailRates;
    int tailCountdown = 0;
    float loopGainFactor = 1.0f;

    float smoothedSize = 1.0f;
    float smoothedOutputTime = 1.0f;
    float smoothedOutputGain = 0.35f;

    // The terms of the last block and what they were made from: the targets
    // and the smoothed values. The rate and the line lengths only change in
    // prepare, which drops them.
    std::unique_ptr<BlockTerms> terms;
    // Changes whenever the terms' values do (not when the same are worked out again).
    std::uint64_t termsVersion = 0;
    EngineTargets termsTargets;
    Smoothed termsSmoothed;
    bool termsValid = false;
    // The smoothing step of the last block length.
    int smoothingBlockLength = 0;
    float smoothingStep = 0.0f;

    CompanionReverb companion;
    CompanionReverb::Parameters companionParameters;
    bool companionParametersSet = false;
    // The framework's reverb never falls silent: its anti-denormal rounding keeps
    // a tiny limit cycle going. Once its input has been silent for longer than
    // any honest tail of it, and what is left is that residue, it is cleared.
    int companionSilentSamples = 0;
    bool companionCleared = true;
};

} // namespace tarnwhistle
