#include "plugin/engine/CompanionReverb.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define TARNWHISTLE_COMPANION_SSE 1
#else
#define TARNWHISTLE_COMPANION_SSE 0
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

#if TARNWHISTLE_COMPANION_SSE
inline __m128 undenormalise(__m128 x) noexcept
{
    const __m128 tenth = _mm_set1_ps(0.1f);
    return _mm_sub_ps(_mm_add_ps(x, tenth), tenth);
}
#endif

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
/** A comb step for four samples or four combs at once: the same operations in
    the same order as combStep. */
inline __m128 combStep(__m128& last, __m128 echo, __m128 kept, __m128 passed, __m128 feedback,
                       __m128 input) noexcept
{
    last = undenormalise(_mm_add_ps(_mm_mul_ps(echo, passed), _mm_mul_ps(last, kept)));
    return undenormalise(_mm_add_ps(input, _mm_mul_ps(last, feedback)));
}

inline __m128 allPassStep(float* buffer, __m128 input) noexcept
{
    const __m128 buffered = _mm_loadu_ps(buffer);
    _mm_storeu_ps(buffer, undenormalise(_mm_add_ps(input, _mm_mul_ps(buffered, _mm_set1_ps(0.5f)))));
    return _mm_sub_ps(buffered, input);
}
#endif

/** Runs every comb over a run: lane k walks runs[k], a channel's eight lanes
    after the other's. Each channel's echoes are summed into sums[c] in the
    framework's order, ((0 + comb 0) + comb 1) + ... + comb 7.

    Four samples at a time, each group of four combs is read as four vectors
    over the samples (for the sums), turned into four vectors over the combs
    (for the combs' recursions, one lane each), and turned back to be written:
    the reads come before the writes, which no run can tell apart, as none
    crosses the end of a buffer. */
template <std::size_t lanes>
void runCombs(float* const* runs, std::size_t count, float* last, const float* input, const float* damp,
              const float* feedback, float* const* sums) noexcept
{
    constexpr std::size_t channels = lanes / combsPerChannel;
    std::size_t i = 0;
#if TARNWHISTLE_COMPANION_SSE
    constexpr std::size_t groups = lanes / 4;
    __m128 state[groups];
    for (std::size_t g = 0; g < groups; ++g)
        state[g] = _mm_loadu_ps(last + 4 * g);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 damp4 = _mm_loadu_ps(damp + i);
        const __m128 passed4 = _mm_sub_ps(_mm_set1_ps(1.0f), damp4);
        const __m128 feedback4 = _mm_loadu_ps(feedback + i);
        const __m128 input4 = _mm_loadu_ps(input + i);
        const __m128 kept[4] = {_mm_shuffle_ps(damp4, damp4, 0x00), _mm_shuffle_ps(damp4, damp4, 0x55),
                                _mm_shuffle_ps(damp4, damp4, 0xaa), _mm_shuffle_ps(damp4, damp4, 0xff)};
        const __m128 passed[4] = {_mm_shuffle_ps(passed4, passed4, 0x00), _mm_shuffle_ps(passed4, passed4, 0x55),
                                  _mm_shuffle_ps(passed4, passed4, 0xaa), _mm_shuffle_ps(passed4, passed4, 0xff)};
        const __m128 fed[4] = {_mm_shuffle_ps(feedback4, feedback4, 0x00), _mm_shuffle_ps(feedback4, feedback4, 0x55),
                               _mm_shuffle_ps(feedback4, feedback4, 0xaa), _mm_shuffle_ps(feedback4, feedback4, 0xff)};
        const __m128 in[4] = {_mm_shuffle_ps(input4, input4, 0x00), _mm_shuffle_ps(input4, input4, 0x55),
                              _mm_shuffle_ps(input4, input4, 0xaa), _mm_shuffle_ps(input4, input4, 0xff)};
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
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t g = 0; g < groups; ++g)
                x[g][k] = combStep(state[g], x[g][k], kept[k], passed[k], fed[k], in[k]);
        for (std::size_t g = 0; g < groups; ++g)
        {
            _MM_TRANSPOSE4_PS(x[g][0], x[g][1], x[g][2], x[g][3]);
            for (std::size_t k = 0; k < 4; ++k)
                _mm_storeu_ps(runs[4 * g + k] + i, x[g][k]);
        }
    }
    for (std::size_t g = 0; g < groups; ++g)
        _mm_storeu_ps(last + 4 * g, state[g]);
#endif
    for (; i < count; ++i)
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
}

/** Each channel's four all-passes in series over a run, then the framework's
    mix of wet and dry into the channels. */
void finishStereo(float* const* passesL, float* const* passesR, const float* combsL, const float* combsR,
                  float* left, float* right, const float* dry, const float* wet1, const float* wet2,
                  std::size_t count) noexcept
{
    std::size_t i = 0;
#if TARNWHISTLE_COMPANION_SSE
    for (; i + 4 <= count; i += 4)
    {
        __m128 outL = _mm_loadu_ps(combsL + i), outR = _mm_loadu_ps(combsR + i);
        for (std::size_t j = 0; j < 4; ++j)
        {
            outL = allPassStep(passesL[j] + i, outL);
            outR = allPassStep(passesR[j] + i, outR);
        }
        const __m128 dry4 = _mm_loadu_ps(dry + i), wet14 = _mm_loadu_ps(wet1 + i), wet24 = _mm_loadu_ps(wet2 + i);
        const __m128 inL = _mm_loadu_ps(left + i), inR = _mm_loadu_ps(right + i);
        _mm_storeu_ps(left + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(outL, wet14), _mm_mul_ps(outR, wet24)),
                                           _mm_mul_ps(inL, dry4)));
        _mm_storeu_ps(right + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(outR, wet14), _mm_mul_ps(outL, wet24)),
                                            _mm_mul_ps(inR, dry4)));
    }
#endif
    for (; i < count; ++i)
    {
        float outL = combsL[i], outR = combsR[i];
        for (std::size_t j = 0; j < 4; ++j)
        {
            outL = allPassStep(passesL[j] + i, outL);
            outR = allPassStep(passesR[j] + i, outR);
        }
        const float inL = left[i], inR = right[i];
        left[i] = outL * wet1[i] + outR * wet2[i] + inL * dry[i];
        right[i] = outR * wet1[i] + outL * wet2[i] + inR * dry[i];
    }
}

void finishMono(float* const* passes, const float* combSum, float* samples, const float* dry, const float* wet1,
                std::size_t count) noexcept
{
    std::size_t i = 0;
#if TARNWHISTLE_COMPANION_SSE
    for (; i + 4 <= count; i += 4)
    {
        __m128 output = _mm_loadu_ps(combSum + i);
        for (std::size_t j = 0; j < 4; ++j)
            output = allPassStep(passes[j] + i, output);
        _mm_storeu_ps(samples + i, _mm_add_ps(_mm_mul_ps(output, _mm_loadu_ps(wet1 + i)),
                                              _mm_mul_ps(_mm_loadu_ps(samples + i), _mm_loadu_ps(dry + i))));
    }
#endif
    for (; i < count; ++i)
    {
        float output = combSum[i];
        for (std::size_t j = 0; j < 4; ++j)
            output = allPassStep(passes[j] + i, output);
        samples[i] = output * wet1[i] + samples[i] * dry[i];
    }
}

/** The smoother's next values, as many calls of getNextValue would give them. */
void fillSmoothed(juce::SmoothedValue<float>& value, float* at, std::size_t count) noexcept
{
    if (!value.isSmoothing())
        std::fill(at, at + count, value.getTargetValue());
    else
        for (std::size_t i = 0; i < count; ++i)
            at[i] = value.getNextValue();
}
} // namespace

CompanionReverb::CompanionReverb()
{
    setParameters(Parameters());
    setSampleRate(44100.0);
}

void CompanionReverb::setSampleRate(double sampleRate)
{
    const int rate = static_cast<int>(sampleRate);
    const auto size = [rate](int tuning) { return std::max((rate * tuning) / 44100, 1); };
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        const int spread = c == 0 ? 0 : stereoSpread;
        for (std::size_t j = 0; j < numCombs; ++j)
            combs[c][j].buffer.assign(static_cast<std::size_t>(size(combTunings[j] + spread)), 0.0f);
        for (std::size_t j = 0; j < numAllPasses; ++j)
            allPasses[c][j].buffer.assign(static_cast<std::size_t>(size(allPassTunings[j] + spread)), 0.0f);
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

void CompanionReverb::reset() noexcept
{
    combLast.fill(0.0f);
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        for (auto& comb : combs[c])
        {
            std::fill(comb.buffer.begin(), comb.buffer.end(), 0.0f);
            comb.index = 0;
        }
        for (auto& allPass : allPasses[c])
        {
            std::fill(allPass.buffer.begin(), allPass.buffer.end(), 0.0f);
            allPass.index = 0;
        }
    }
}

void CompanionReverb::smoothGains(int count, bool stereo) noexcept
{
    // Each smoothed value is its own object, so taking one's values ahead of
    // the others gives each the same sequence as the framework's loop does.
    const auto n = static_cast<std::size_t>(count);
    fillSmoothed(damping, dampAt.data(), n);
    fillSmoothed(feedback, feedbackAt.data(), n);
    fillSmoothed(dryGain, dryAt.data(), n);
    fillSmoothed(wetGain1, wet1At.data(), n);
    if (stereo)
        fillSmoothed(wetGain2, wet2At.data(), n);
}

int CompanionReverb::samplesUntilWrap(int channels, int limit) const noexcept
{
    int count = limit;
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        for (const auto& comb : combs[c])
            count = std::min(count, static_cast<int>(comb.buffer.size()) - comb.index);
        for (const auto& allPass : allPasses[c])
            count = std::min(count, static_cast<int>(allPass.buffer.size()) - allPass.index);
    }
    return count;
}

void CompanionReverb::advance(int channels, int count) noexcept
{
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        for (auto& comb : combs[c])
        {
            comb.index += count;
            comb.index = comb.index == static_cast<int>(comb.buffer.size()) ? 0 : comb.index;
        }
        for (auto& allPass : allPasses[c])
        {
            allPass.index += count;
            allPass.index = allPass.index == static_cast<int>(allPass.buffer.size()) ? 0 : allPass.index;
        }
    }
}

void CompanionReverb::processStereo(float* left, float* right, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int count = samplesUntilWrap(2, std::min(chunk, numSamples - done));
        const auto n = static_cast<std::size_t>(count);
        smoothGains(count, true);

        float* l = left + done;
        float* r = right + done;
        std::array<float, chunk> input, outL, outR;
        for (std::size_t i = 0; i < n; ++i)
            input[i] = (l[i] + r[i]) * gain;

        std::array<float*, numLanes> runs{};
        for (std::size_t c = 0; c < numChannels; ++c)
            for (std::size_t j = 0; j < numCombs; ++j)
                runs[c * numCombs + j] = combs[c][j].buffer.data() + combs[c][j].index;
        const std::array<float*, numChannels> sums{outL.data(), outR.data()};
        runCombs<numLanes>(runs.data(), n, combLast.data(), input.data(), dampAt.data(), feedbackAt.data(),
                           sums.data());

        std::array<float*, numAllPasses> passL{}, passR{};
        for (std::size_t j = 0; j < numAllPasses; ++j)
        {
            passL[j] = allPasses[0][j].buffer.data() + allPasses[0][j].index;
            passR[j] = allPasses[1][j].buffer.data() + allPasses[1][j].index;
        }
        finishStereo(passL.data(), passR.data(), outL.data(), outR.data(), l, r, dryAt.data(), wet1At.data(),
                     wet2At.data(), n);
        advance(2, count);
        done += count;
    }
}

void CompanionReverb::processMono(float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int count = samplesUntilWrap(1, std::min(chunk, numSamples - done));
        const auto n = static_cast<std::size_t>(count);
        smoothGains(count, false);

        float* x = samples + done;
        std::array<float, chunk> input, output;
        for (std::size_t i = 0; i < n; ++i)
            input[i] = x[i] * gain;

        std::array<float*, numCombs> runs{};
        for (std::size_t j = 0; j < numCombs; ++j)
            runs[j] = combs[0][j].buffer.data() + combs[0][j].index;
        float* const sums = output.data();
        runCombs<numCombs>(runs.data(), n, combLast.data(), input.data(), dampAt.data(), feedbackAt.data(), &sums);

        std::array<float*, numAllPasses> pass{};
        for (std::size_t j = 0; j < numAllPasses; ++j)
            pass[j] = allPasses[0][j].buffer.data() + allPasses[0][j].index;
        finishMono(pass.data(), output.data(), x, dryAt.data(), wet1At.data(), n);
        advance(1, count);
        done += count;
    }
}

} // namespace tarnwhistle
