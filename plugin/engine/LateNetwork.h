#pragma once

#include "plugin/engine/EngineTargets.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace tarnwhistle
{

/** The late tail: an input conditioner, the framework's reverb as a companion,
    a six-stage input diffuser, a 32-line feedback delay network per channel
    mixed by a Hadamard matrix, a six-stage output diffuser, a blend with the
    companion, a bloom stage and a final soft clip.

    Built for speed: the per-line state is kept as arrays so the per-line work
    vectorises, everything constant over a block is computed once per block,
    and the slow line modulation is evaluated exactly every few samples and
    interpolated in between. Delays are held as a block-constant part (double)
    plus a small float deviation, so their fractional part keeps full precision
    however long the line. */
class LateNetwork
{
public:
    static constexpr int numLines = 32;
    static constexpr int numDiffuserStages = 6;
    static constexpr int numBloomStages = 2;
    static constexpr int maxChannels = 2;

    LateNetwork();

    /** Sizes every line for the rate and the scratch for the block size, then resets. */
    void prepare(double sampleRate, int maximumBlockSize);

    /** Clears every line and state and restores the smoothed values' start values. */
    void reset() noexcept;

    /** Turns one block of late feed into late output. Blocks longer than the
        prepared size are processed in pieces. */
    void processLateNetwork(const EngineTargets& targets, const float* const* lateFeed,
                            float* const* lateOutput, int numSamples, int channels) noexcept;

    /** The decay time a line is voiced to before the line factors and floors,
        interpolated across the band decay times. */
    static float bandDecaySeconds(const EngineTargets& targets, int line) noexcept;

    int getNetworkLineLength() const noexcept { return networkLength; }
    int getPreparedBlockSize() const noexcept { return blockCapacity; }
    float getLineFeedback(int channel, int line) const noexcept;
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

        int networkWrite = 0;
        int inputWrite = 0;
        int outputWrite = 0;
        int bloomWrite = 0;
        bool primed = false;

        float lp1 = 0.0f, lp2 = 0.0f, lp4 = 0.0f, envelope = 0.0f;
        float companionLowpass = 0.0f;
        float tone = 0.0f, bloomLowA = 0.0f, bloomLowB = 0.0f;
    };

    struct BlockTerms;

    void processChunk(const EngineTargets& t, const float* const* feed, float* const* out, int n,
                      int channels) noexcept;
    void runConditioner(const BlockTerms& b, const float* const* feed, int n, int channels) noexcept;
    void runCompanion(const BlockTerms& b, int n, int channels) noexcept;
    void runChannel(const BlockTerms& b, int channel, int otherChannel, int start, int count,
                    float* out) noexcept;
    void evaluateModulation(std::array<float, numLines>& network,
                            std::array<float, numDiffuserStages>& output) const noexcept;
    void advancePhases(int samples) noexcept;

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

    // The modulation phases advance identically in both channels, so they are shared.
    std::array<double, numLines> phaseMain{};
    std::array<double, numLines> phaseSecond{};
    std::array<double, numDiffuserStages> phaseOutput{};
    std::array<float, numLines> modulationNow{};
    std::array<float, numDiffuserStages> outputModulationNow{};
    std::array<float, numLines> modulationNext{};
    std::array<float, numDiffuserStages> outputModulationNext{};

    float smoothedSize = 1.0f;
    float smoothedOutputTime = 1.0f;
    float smoothedOutputGain = 0.35f;

    juce::Reverb companion;
    juce::Reverb::Parameters companionParameters;
    bool companionParametersSet = false;
    // The framework's reverb never falls silent: its anti-denormal rounding keeps
    // a tiny limit cycle going. Once its input has been silent for longer than
    // any honest tail of it, and what is left is that residue, it is cleared.
    int companionSilentSamples = 0;
    bool companionCleared = true;
};

} // namespace tarnwhistle
