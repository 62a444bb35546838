#include "plugin/engine/CompanionReverb.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TARNWHISTLE_COMPANION_SSE 1
#else
#define TARNWHISTLE_COMPANION_SSE 0
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TARNWHISTLE_COMPANION_AVX 1
#else
#define TARNWHISTLE_COMPANION_AVX 0
#endif

namespace tarnwhistle
{
namespace
{
// The framework's tunings at 44.1 kHz, and the right channel's spread.
constexpr std::array<int, 8> combTunings{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> allPassTunings{556, 441, 341, 225};
constexpr int stereoSpread = 23;

/** What the framework does to keep a value off the denormals: kept, because it
    rounds, and the output must match to the bit. */
inline float undenormalise(float x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
    return x;
}

constexpr std::size_t combsPerChannel = 8;

/** One comb's step: `last` follows the echo it reads, and the value to write
    back is returned. */
inline float combStep(float& last, float echo, float damp, float feedback, float input) noexcept
{
    last = undenormalise((echo * (1.0f - damp)) + (last * damp));
    return undenormalise(input + (last * feedback));
}

/** One all-pass step: the buffer takes the new value, the output is returned. */
inline float allPassStep(float* buffer, float input) noexcept
{
    const float buffered = *buffer;
    *buffer = undenormalise(input + (buffered * 0.5f));
    return buffered - input;
}

#if TARNWHISTLE_COMPANION_SSE
inline __m128 undenormalise(__m128 x) noexcept
{
    const __m128 tenth = _mm_set1_ps(0.1f);
    return _mm_sub_ps(_mm_add_ps(x, tenth), tenth);
}

/** combStep for four combs at once, the same operations in the same order. */
inline __m128 combStep(__m128& last, __m128 echo, __m128 kept, __m128 passed, __m128 feedback,
                       __m128 input) noexcept
{
    last = undenormalise(_mm_add_ps(_mm_mul_ps(echo, passed), _mm_mul_ps(last, kept)));
    return undenormalise(_mm_add_ps(input, _mm_mul_ps(last, feedback)));
}

/** allPassStep for four samples at once; only the lanes set in `ours` are
    written back, the others keep what the buffer holds. */
inline __m128 allPassStep(float* buffer, __m128 input, __m128 ours) noexcept
{
    const __m128 buffered = _mm_loadu_ps(buffer);
    const __m128 next = undenormalise(_mm_add_ps(input, _mm_mul_ps(buffered, _mm_set1_ps(0.5f))));
    _mm_storeu_ps(buffer, _mm_or_ps(_mm_and_ps(ours, next), _mm_andnot_ps(ours, buffered)));
    return _mm_sub_ps(buffered, input);
}

/** The first `count` lanes set. */
inline __m128 firstLanes(std::size_t count) noexcept
{
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    return _mm_castsi128_ps(_mm_cmplt_epi32(lane, _mm_set1_epi32(static_cast<int>(count))));
}

/** Lane `s` of v in all four lanes. */
template <int s>
inline __m128 broadcast(__m128 v) noexcept
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(s, s, s, s));
}
#endif

/** Runs every comb over a run: lane k walks runs[k], one channel's eight
    lanes after the other's. Each channel's echoes are summed into sums[c] in
    the framework's order, ((0 + comb 0) + comb 1) + ... + comb 7.

    Four samples at a time, each group of four combs is read as four vectors
    over the samples (for the sums), turned into four vectors over the combs
    (for the recursions, one lane per comb), and turned back to be written. A
    run's last group of samples may be short: it still reads and writes four,
    but the samples past the run are not stepped, so they are written back as
    they were read (the buffers have room past their end for this), and their
    sums land in the padding of `sums`. The reads of a group come before its
    writes, which is the same, as no run is longer than a buffer: no sample in
    it reads a place another sample in it writes. */
template <std::size_t lanes>
void runCombs(float* const* runs, std::size_t count, float* last, const float* input, const float* damp,
              const float* feedback, float* const* sums) noexcept
{
    constexpr std::size_t channels = lanes / combsPerChannel;
#if TARNWHISTLE_COMPANION_SSE
    constexpr std::size_t groups = lanes / 4;
    __m128 state[groups];
    for (std::size_t g = 0; g < groups; ++g)
        state[g] = _mm_loadu_ps(last + 4 * g);

    // `steps` is a constant for whole groups, so their steps unroll and stay in registers.
    const auto samples = [&](std::size_t i, auto steps)
    {
        __m128 x[groups][4];
        for (std::size_t c = 0; c < channels; ++c)
        {
            __m128 sum = _mm_setzero_ps();
            for (std::size_t g = c * combsPerChannel / 4; g < (c + 1) * combsPerChannel / 4; ++g)
            {
                for (std::size_t k = 0; k < 4; ++k)
                {
                    x[g][k] = _mm_loadu_ps(runs[4 * g + k] + i);
                    sum = _mm_add_ps(sum, x[g][k]);
                }
                _MM_TRANSPOSE4_PS(x[g][0], x[g][1], x[g][2], x[g][3]);
            }
            _mm_storeu_ps(sums[c] + i, sum);
        }

        const __m128 damp4 = _mm_loadu_ps(damp + i);
        const __m128 passed4 = _mm_sub_ps(_mm_set1_ps(1.0f), damp4);
        const __m128 feedback4 = _mm_loadu_ps(feedback + i);
        const __m128 input4 = _mm_loadu_ps(input + i);
        const __m128 kept[4] = {broadcast<0>(damp4), broadcast<1>(damp4), broadcast<2>(damp4),
                                broadcast<3>(damp4)};
        const __m128 passed[4] = {broadcast<0>(passed4), broadcast<1>(passed4), broadcast<2>(passed4),
                                  broadcast<3>(passed4)};
        const __m128 fed[4] = {broadcast<0>(feedback4), broadcast<1>(feedback4), broadcast<2>(feedback4),
                               broadcast<3>(feedback4)};
        const __m128 in[4] = {broadcast<0>(input4), broadcast<1>(input4), broadcast<2>(input4),
                              broadcast<3>(input4)};
        // Sample by sample, every group's step, so the groups' recursions overlap.
        for (std::size_t k = 0; k < steps; ++k)
            for (std::size_t g = 0; g < groups; ++g)
                x[g][k] = combStep(state[g], x[g][k], kept[k], passed[k], fed[k], in[k]);

        for (std::size_t g = 0; g < groups; ++g)
        {
            _MM_TRANSPOSE4_PS(x[g][0], x[g][1], x[g][2], x[g][3]);
            for (std::size_t k = 0; k < 4; ++k)
                _mm_storeu_ps(runs[4 * g + k] + i, x[g][k]);
        }
    };
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        samples(i, std::integral_constant<std::size_t, 4>());
    if (i < count)
        samples(i, static_cast<std::size_t>(count - i));

    for (std::size_t g = 0; g < groups; ++g)
        _mm_storeu_ps(last + 4 * g, state[g]);
#else
    for (std::size_t i = 0; i < count; ++i)
    {
        for (std::size_t c = 0; c < channels; ++c)
        {
            float sum = 0.0f;
            for (std::size_t k = c * combsPerChannel; k < (c + 1) * combsPerChannel; ++k)
            {
                const float echo = runs[k][i];
                runs[k][i] = combStep(last[k], echo, damp[i], feedback[i], input[i]);
                sum += echo;
            }
            sums[c][i] = sum;
        }
    }
#endif
}

/** A channel's four all-passes in series over a run, on the summed combs in
    `signal`, which is left holding the channel's wet output. The vectors of a
    short last group read past the run into the buffers' room past their end
    and the padding of `signal`, and write back only the run's samples. */
void runAllPasses(float* const* passes, float* signal, std::size_t count) noexcept
{
#if TARNWHISTLE_COMPANION_SSE
    const __m128 all = firstLanes(4);
    for (std::size_t i = 0; i < count; i += 4)
    {
        const __m128 ours = i + 4 <= count ? all : firstLanes(count - i);
        __m128 out = _mm_loadu_ps(signal + i);
        for (std::size_t j = 0; j < 4; ++j)
            out = allPassStep(passes[j] + i, out, ours);
        _mm_storeu_ps(signal + i, out);
    }
#else
    for (std::size_t i = 0; i < count; ++i)
    {
        float out = signal[i];
        for (std::size_t j = 0; j < 4; ++j)
            out = allPassStep(passes[j] + i, out);
        signal[i] = out;
    }
#endif
}

#if TARNWHISTLE_COMPANION_AVX
// The same steps eight lanes wide, for processors that have them: a lane per
// comb of a channel, eight samples at a time. Built for AVX alone (no fused
// multiply-add: a*b+c must round twice, as the framework's does).
#define TARNWHISTLE_AVX_FUNCTION __attribute__((target("avx")))

TARNWHISTLE_AVX_FUNCTION inline __m256 undenormaliseWide(__m256 x) noexcept
{
    const __m256 tenth = _mm256_set1_ps(0.1f);
    return _mm256_sub_ps(_mm256_add_ps(x, tenth), tenth);
}

/** Rows of eight become columns: x[k] lane s goes to x[s] lane k. */
TARNWHISTLE_AVX_FUNCTION inline void transpose8(__m256* x) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps(x[0], x[1]), t1 = _mm256_unpackhi_ps(x[0], x[1]);
    const __m256 t2 = _mm256_unpacklo_ps(x[2], x[3]), t3 = _mm256_unpackhi_ps(x[2], x[3]);
    const __m256 t4 = _mm256_unpacklo_ps(x[4], x[5]), t5 = _mm256_unpackhi_ps(x[4], x[5]);
    const __m256 t6 = _mm256_unpacklo_ps(x[6], x[7]), t7 = _mm256_unpackhi_ps(x[6], x[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    x[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    x[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    x[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    x[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    x[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    x[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    x[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    x[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

/** A channel's four all-passes in series on eight samples of its summed
    combs: all of them for whole groups, or only the first `count` of a run's
    short last group (the rest of the buffers keep what they hold). */
template <typename Steps>
TARNWHISTLE_AVX_FUNCTION inline __m256 allPassSamplesWide(float* const* passes, std::size_t i, __m256 out,
                                                          Steps count) noexcept
{
    constexpr bool whole = std::is_same_v<Steps, std::integral_constant<std::size_t, 8>>;
    const __m256 half = _mm256_set1_ps(0.5f);
    __m256 ours = _mm256_setzero_ps();
    if constexpr (!whole)
        ours = _mm256_cmp_ps(_mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f),
                             _mm256_set1_ps(static_cast<float>(count)), _CMP_LT_OQ);
    for (std::size_t j = 0; j < 4; ++j)
    {
        const __m256 buffered = _mm256_loadu_ps(passes[j] + i);
        __m256 next = undenormaliseWide(_mm256_add_ps(out, _mm256_mul_ps(buffered, half)));
        if constexpr (!whole)
            next = _mm256_or_ps(_mm256_and_ps(ours, next), _mm256_andnot_ps(ours, buffered));
        _mm256_storeu_ps(passes[j] + i, next);
        out = _mm256_sub_ps(buffered, out);
    }
    return out;
}

/** Eight samples of runWide: `steps` of them, a constant for whole groups so
    that their steps unroll and stay in registers. */
template <std::size_t channels, typename Steps>
TARNWHISTLE_AVX_FUNCTION inline void samplesWide(float* const* runs, float* const* passes, std::size_t i, Steps steps,
                                                 __m256* state, const float* input, const float* damp,
                                                 const float* feedback, float* const* wet) noexcept
{
    __m256 x[channels][8];
    for (std::size_t c = 0; c < channels; ++c)
    {
        __m256 sum = _mm256_setzero_ps();
        for (std::size_t k = 0; k < 8; ++k)
        {
            x[c][k] = _mm256_loadu_ps(runs[combsPerChannel * c + k] + i);
            sum = _mm256_add_ps(sum, x[c][k]);
        }
        transpose8(x[c]);
        // The all-passes need only the echoes: done here, they fill the time
        // the combs' recursions below spend waiting on one another.
        _mm256_storeu_ps(wet[c] + i, allPassSamplesWide(passes + 4 * c, i, sum, steps));
    }
    for (std::size_t s = 0; s < steps; ++s)
    {
        const __m256 kept = _mm256_broadcast_ss(damp + i + s);
        const __m256 passed = _mm256_sub_ps(_mm256_set1_ps(1.0f), kept);
        const __m256 fed = _mm256_broadcast_ss(feedback + i + s);
        const __m256 in = _mm256_broadcast_ss(input + i + s);
        for (std::size_t c = 0; c < channels; ++c)
        {
            state[c] =
                undenormaliseWide(_mm256_add_ps(_mm256_mul_ps(x[c][s], passed), _mm256_mul_ps(state[c], kept)));
            x[c][s] = undenormaliseWide(_mm256_add_ps(in, _mm256_mul_ps(state[c], fed)));
        }
    }
    for (std::size_t c = 0; c < channels; ++c)
    {
        transpose8(x[c]);
        for (std::size_t k = 0; k < 8; ++k)
            _mm256_storeu_ps(runs[combsPerChannel * c + k] + i, x[c][k]);
    }
}

/** runCombs and then runAllPasses, eight lanes wide: a lane per comb of a
    channel (one vector of state per channel), and eight samples at a time. */
template <std::size_t channels>
TARNWHISTLE_AVX_FUNCTION void runWide(float* const* runs, float* const* passes, std::size_t count, float* last,
                                      const float* input, const float* damp, const float* feedback,
                                      float* const* wet) noexcept
{
    __m256 state[channels];
    for (std::size_t c = 0; c < channels; ++c)
        state[c] = _mm256_loadu_ps(last + combsPerChannel * c);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        samplesWide<channels>(runs, passes, i, std::integral_constant<std::size_t, 8>(), state, input, damp,
                              feedback, wet);
    if (i < count)
        samplesWide<channels>(runs, passes, i, count - i, state, input, damp, feedback, wet);
    for (std::size_t c = 0; c < channels; ++c)
        _mm256_storeu_ps(last + combsPerChannel * c, state[c]);
}
#endif

/** The smoother's next values, as many calls of getNextValue would give them.
    `steady` counts the leading values that already hold its resting value, so
    a smoother at rest costs nothing after its first run. */
void fillSmoothed(juce::SmoothedValue<float>& value, float* at, std::size_t count, std::size_t& steady) noexcept
{
    if (value.isSmoothing())
    {
        for (std::size_t i = 0; i < count; ++i)
            at[i] = value.getNextValue();
        steady = 0;
        return;
    }
    const float target = value.getTargetValue();
    if (steady < count || std::memcmp(at, &target, sizeof(float)) != 0)
    {
        std::fill(at, at + count, target);
        steady = count;
    }
}
} // namespace

CompanionReverb::CompanionReverb()
{
    useWideVectors(true);
    setParameters(Parameters());
    setSampleRate(44100.0);
}

void CompanionReverb::useWideVectors(bool allowed) noexcept
{
#if TARNWHISTLE_COMPANION_AVX
    wide = allowed && __builtin_cpu_supports("avx");
#else
    juce::ignoreUnused(allowed);
#endif
}

void CompanionReverb::setSampleRate(double sampleRate)
{
    const int rate = static_cast<int>(sampleRate);
    const auto size = [rate](int tuning) { return std::max((rate * tuning) / 44100, 1); };
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        const int spread = c == 0 ? 0 : stereoSpread;
        for (std::size_t j = 0; j < numCombs; ++j)
            combs[c][j].resize(size(combTunings[j] + spread));
        for (std::size_t j = 0; j < numAllPasses; ++j)
            allPasses[c][j].resize(size(allPassTunings[j] + spread));
    }
    runLength = chunk;
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        for (const auto& comb : combs[c])
            runLength = std::min(runLength, comb.size);
        for (const auto& allPass : allPasses[c])
            runLength = std::min(runLength, allPass.size);
    }
    reset();

    const double smoothTime = 0.01;
    damping.reset(sampleRate, smoothTime);
    feedback.reset(sampleRate, smoothTime);
    dryGain.reset(sampleRate, smoothTime);
    wetGain1.reset(sampleRate, smoothTime);
    wetGain2.reset(sampleRate, smoothTime);
}

void CompanionReverb::setParameters(const Parameters& newParameters) noexcept
{
    const float wet = newParameters.wetLevel * 3.0f;
    dryGain.setTargetValue(newParameters.dryLevel * 2.0f);
    wetGain1.setTargetValue(0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue(0.5f * wet * (1.0f - newParameters.width));
    const bool frozen = newParameters.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;
    if (frozen)
    {
        damping.setTargetValue(0.0f);
        feedback.setTargetValue(1.0f);
    }
    else
    {
        damping.setTargetValue(parameters.damping * 0.4f);
        feedback.setTargetValue(parameters.roomSize * 0.28f + 0.7f);
    }
}

void CompanionReverb::skipRamps() noexcept
{
    for (auto* value : {&damping, &feedback, &dryGain, &wetGain1, &wetGain2})
        value->setCurrentAndTargetValue(value->getTargetValue());
}

void CompanionReverb::reset() noexcept
{
    combLast.fill(0.0f);
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        for (auto& comb : combs[c])
            comb.clear();
        for (auto& allPass : allPasses[c])
            allPass.clear();
    }
}

void CompanionReverb::Delay::resize(int newSize)
{
    size = newSize;
    buffer.assign(static_cast<std::size_t>(size + overhang), 0.0f);
    index = 0;
}

void CompanionReverb::Delay::clear() noexcept
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    index = 0;
}

void CompanionReverb::Delay::advanceAcrossEnds(int count) noexcept
{
    const int end = index + count;
    float* const start = buffer.data();
    if (end > size)
        std::copy(start + size, start + end, start);
    // Where the run wrote the start, the overhang repeats it again.
    if (size < overhang)
    {
        // Short enough to repeat more than once: element by element.
        for (int i = size; i < size + overhang; ++i)
            start[i] = start[i - size];
    }
    else if (end > size || index < overhang)
    {
        const int from = end > size ? 0 : index;
        const int to = index < overhang ? std::min(end, overhang) : end - size;
        std::copy(start + from, start + to, start + size + from);
    }
    index = end >= size ? end - size : end;
}

void CompanionReverb::advance(int channels, int count) noexcept
{
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        for (auto& comb : combs[c])
            comb.advance(count);
        for (auto& allPass : allPasses[c])
            allPass.advance(count);
    }
}

void CompanionReverb::smoothGains(int count, bool stereo) noexcept
{
    // Each smoothed value is its own object, so taking one's values ahead of
    // the others gives each the same sequence as the framework's loop does.
    const auto n = static_cast<std::size_t>(count);
    fillSmoothed(damping, dampAt.data(), n, steady[0]);
    fillSmoothed(feedback, feedbackAt.data(), n, steady[1]);
    fillSmoothed(dryGain, dryAt.data(), n, steady[2]);
    fillSmoothed(wetGain1, wet1At.data(), n, steady[3]);
    if (stereo)
        fillSmoothed(wetGain2, wet2At.data(), n, steady[4]);
}

void CompanionReverb::processStereo(float* left, float* right, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int count = std::min(runLength, numSamples - done);
        const auto n = static_cast<std::size_t>(count);
        smoothGains(count, true);

        float* l = left + done;
        float* r = right + done;
        std::array<float, paddedChunk> input{}, outL, outR;
        for (std::size_t i = 0; i < n; ++i)
            input[i] = (l[i] + r[i]) * gain;

        std::array<float*, numLanes> runs{};
        std::array<float*, numChannels * numAllPasses> passes{};
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            for (std::size_t j = 0; j < numCombs; ++j)
                runs[c * numCombs + j] = combs[c][j].at();
            for (std::size_t j = 0; j < numAllPasses; ++j)
                passes[c * numAllPasses + j] = allPasses[c][j].at();
        }
        const std::array<float*, numChannels> wet{outL.data(), outR.data()};
#if TARNWHISTLE_COMPANION_AVX
        if (wide)
            runWide<numChannels>(runs.data(), passes.data(), n, combLast.data(), input.data(), dampAt.data(),
                                 feedbackAt.data(), wet.data());
        else
#endif
        {
            runCombs<numLanes>(runs.data(), n, combLast.data(), input.data(), dampAt.data(), feedbackAt.data(),
                               wet.data());
            runAllPasses(passes.data(), outL.data(), n);
            runAllPasses(passes.data() + numAllPasses, outR.data(), n);
        }

        for (std::size_t i = 0; i < n; ++i)
        {
            const float dry = dryAt[i], wet1 = wet1At[i], wet2 = wet2At[i];
            const float inL = l[i], inR = r[i];
            l[i] = outL[i] * wet1 + outR[i] * wet2 + inL * dry;
            r[i] = outR[i] * wet1 + outL[i] * wet2 + inR * dry;
        }
        advance(numChannels, count);
        done += count;
    }
}

void CompanionReverb::processMono(float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int count = std::min(runLength, numSamples - done);
        const auto n = static_cast<std::size_t>(count);
        smoothGains(count, false);

        float* x = samples + done;
        std::array<float, paddedChunk> input{}, output;
        for (std::size_t i = 0; i < n; ++i)
            input[i] = x[i] * gain;

        std::array<float*, numCombs> runs{};
        std::array<float*, numAllPasses> passes{};
        for (std::size_t j = 0; j < numCombs; ++j)
            runs[j] = combs[0][j].at();
        for (std::size_t j = 0; j < numAllPasses; ++j)
            passes[j] = allPasses[0][j].at();
        float* const wet = output.data();
#if TARNWHISTLE_COMPANION_AVX
        if (wide)
            runWide<1>(runs.data(), passes.data(), n, combLast.data(), input.data(), dampAt.data(), feedbackAt.data(),
                       &wet);
        else
#endif
        {
            runCombs<numCombs>(runs.data(), n, combLast.data(), input.data(), dampAt.data(), feedbackAt.data(),
                               &wet);
            runAllPasses(passes.data(), output.data(), n);
        }

        for (std::size_t i = 0; i < n; ++i)
            x[i] = output[i] * wet1At[i] + x[i] * dryAt[i];
        advance(1, count);
        done += count;
    }
}

} // namespace tarnwhistle
