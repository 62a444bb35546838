#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace tarnwhistle
{

/** The framework's reverb (juce::Reverb) with the same arithmetic, sample for
    sample and bit for bit, done in vectors. The block is cut into runs of at
    most a chunk; every delay line repeats its start past its end, so in a run
    every filter walks one plain stretch of its buffer.

    A run is never longer than any buffer, so no filter reads in a run a place
    it wrote in that run: each filter's reads can all come before its writes.
    That lets the run be done in vectors without changing an operation or its
    order: the combs' values are turned into vectors with a lane per comb (the
    combs are independent; only each one's damping is a recursion), the comb
    outputs are summed and the all-passes run across the samples, and the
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
    /** Puts every smoothed gain at its target at once, as for the first
        parameters after a reset: the framework's own start values (its
        default dry level among them) must never be heard. */
    void skipRamps() noexcept;
    /** Clears the filters' buffers (the smoothed gains keep their values). */
    void reset() noexcept;

    /** Eight-lane vectors where the processor has them (the default), or the
        four-lane ones every x86-64 processor has; both give the same output,
        to the bit. */
    void useWideVectors(bool allowed) noexcept;

    void processStereo(float* left, float* right, int numSamples) noexcept;
    void processMono(float* samples, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int numChannels = 2;
    static constexpr int chunk = 64;
    /** One lane per comb: the left channel's eight, then the right's. */
    static constexpr int numLanes = numChannels * numCombs;

    /** Storage past a buffer's end: a whole run, and a vector (of up to
        eight) that starts inside the run. */
    static constexpr int padding = 7;
    static constexpr int overhang = chunk + padding;
    static constexpr std::size_t paddedChunk = chunk + padding;

    /** A filter's delay line. Past its `size` samples the storage repeats its
        start for `overhang` more, so a run that starts at any place reads and
        writes one plain stretch of memory. */
    struct Delay
    {
        std::vector<float> buffer;
        int size = 0;
        int index = 0;

        void resize(int newSize);
        void clear() noexcept;
        float* at() noexcept { return buffer.data() + index; }
        /** After a run of this many samples: what it wrote past the end goes
            to the start, the start is repeated past the end again, and the
            index moves on. A run that touched neither end (nearly every run
            of a short block) only moves the index. */
        void advance(int count) noexcept
        {
            const int end = index + count;
            if (end < size && index >= overhang)
                index = end;
            else
                advanceAcrossEnds(count);
        }
        void advanceAcrossEnds(int count) noexcept;
    };

    /** Fills this many samples' smoothed damping, feedback and output gains. */
    void smoothGains(int count, bool stereo) noexcept;
    /** Moves every filter of these channels on by a run. */
    void advance(int channels, int count) noexcept;

    Parameters parameters;
    /** Whether the eight-lane path is taken: the processor has it and it is allowed. */
    bool wide = false;
    float gain = 0.015f;
    std::array<std::array<Delay, numCombs>, numChannels> combs;
    std::array<float, numLanes> combLast{};
    std::array<std::array<Delay, numAllPasses>, numChannels> allPasses;
    /** The longest run: a chunk, or less where a buffer is shorter (within a
        run no place of a buffer is touched twice). */
    int runLength = chunk;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    std::array<float, paddedChunk> dampAt{}, feedbackAt{}, dryAt{}, wet1At{}, wet2At{};
    /** How many leading values of each of those arrays hold its smoother's
        resting value. */
    std::array<std::size_t, 5> steady{};
};

} // namespace tarnwhistle
