#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace tarnwhistle
{

/** The framework's reverb (juce::Reverb) with the same arithmetic, sample for
    sample and bit for bit, but without a remainder per filter and sample: the
    block is cut into runs where some filter's buffer wraps, and in between
    every filter walks its buffer with a plain pointer.

    Within a run no filter reads a place it wrote in the same run, so each
    filter's reads can all come before its writes. That lets the run be done
    in vectors without changing an operation or its order: the combs' reads
    are turned into one row per sample with a lane per comb (the combs are
    independent; only each one's damping is a recursion), the comb outputs are
    summed and the all-passes run across the samples of the run, and the
    combs' new values are turned back into their buffers. Sized in
    setSampleRate; processing never allocates. */
class CompanionReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    CompanionReverb();

    void setSampleRate(double sampleRate);
    void setParameters(const Parameters& parameters) noexcept;
    const Parameters& getParameters() const noexcept { return parameters; }
    /** Clears the filters' buffers (the smoothed gains keep their values). */
    void reset() noexcept;

    void processStereo(float* left, float* right, int numSamples) noexcept;
    void processMono(float* samples, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int numChannels = 2;
    static constexpr int chunk = 64;
    /** One lane per comb: the left channel's eight, then the right's. */
    static constexpr int numLanes = numChannels * numCombs;

    /** Room past a run's end for a vector (of up to eight) that starts inside it. */
    static constexpr int padding = 7;
    static constexpr std::size_t paddedChunk = chunk + padding;

    struct Delay
    {
        /** The buffer holds `size` samples and `padding` more past its end
            that only ever hold what was read from them. */
        std::vector<float> buffer;
        int size = 0;
        int index = 0;

        void resize(int newSize)
        {
            size = newSize;
            buffer.assign(static_cast<std::size_t>(size + padding), 0.0f);
        }
        float* at() noexcept { return buffer.data() + index; }
    };

    /** Fills this many samples' smoothed damping, feedback and output gains. */
    void smoothGains(int count, bool stereo) noexcept;
    /** Samples until the first filter of these channels wraps, at most `limit`. */
    int samplesUntilWrap(int channels, int limit) const noexcept;
    void advance(int channels, int count) noexcept;

    Parameters parameters;
    /** Whether the processor has eight-lane vectors. */
    bool wide = false;
    float gain = 0.015f;
    std::array<std::array<Delay, numCombs>, numChannels> combs;
    std::array<float, numLanes> combLast{};
    std::array<std::array<Delay, numAllPasses>, numChannels> allPasses;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    std::array<float, paddedChunk> dampAt{}, feedbackAt{}, dryAt{}, wet1At{}, wet2At{};};

} // namespace tarnwhistle
