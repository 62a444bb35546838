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

/** Floats from one row of the comb rows to the next. */
constexpr std::size_t rowStride = 16;
constexpr std::size_t combsPerChannel = 8;

/** Copies `count` samples of each comb's run (lane k from runs[k]) into the
    rows, and sums each channel's combs into its sums[c] in the framework's
    order: ((0 + comb 0) + comb 1) + ... + comb 7. */
template <std::size_t lanes>
void readCombs(float* const* runs, std::size_t count, float* rows, float* const* sums) noexcept
{
    std::size_t i = 0;
#if TARNWHISTLE_COMPANION_SSE
    for (; i + 4 <= count; i += 4)
    {
        for (std::size_t c = 0; c < lanes / combsPerChannel; ++c)
        {
            __m128 sum = _mm_setzero_ps();
            for (std::size_t k = c * combsPerChannel; k < (c + 1) * combsPerChannel; k += 4)
            {
                __m128 r0 = _mm_loadu_ps(runs[k] + i), r1 = _mm_loadu_ps(runs[k + 1] + i);
                __m128 r2 = _mm_loadu_ps(runs[k + 2] + i), r3 = _mm_loadu_ps(runs[k + 3] + i);
                sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(sum, r0), r1), r2), r3);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                float* row = rows + i * rowStride + k;
                _mm_store_ps(row, r0);
                _mm_store_ps(row + rowStride, r1);
                _mm_store_ps(row + 2 * rowStride, r2);
                _mm_store_ps(row + 3 * rowStride, r3);
            }
            _mm_storeu_ps(sums[c] + i, sum);
        }
    }
#endif
    for (; i < count; ++i)
    {
        for (std::size_t c = 0; c < lanes / combsPerChannel; ++c)
        {
            float sum = 0.0f;
            for (std::size_t k = c * combsPerChannel; k < (c + 1) * combsPerChannel; ++k)
            {
                rows[i * rowStride + k] = runs[k][i];
                sum += runs[k][i];
            }
            sums[c][i] = sum;
        }
    }
}

/** Each comb's damping and feedback down the rows, a lane per comb: the echo
    read in a row is replaced by the value the comb writes there. */
template <std::size_t lanes>
void runCombs(float* rows, std::size_t count, float* last, const float* input, const float* damp,
              const float* feedback) noexcept
{
#if TARNWHISTLE_COMPANION_SSE
    constexpr std::size_t groups = lanes / 4;
    __m128 state[groups];
    for (std::size_t g = 0; g < groups; ++g)
        state[g] = _mm_loadu_ps(last + 4 * g);
    for (std::size_t i = 0; i < count; ++i)
    {
        const __m128 kept = _mm_set1_ps(damp[i]);
        const __m128 passed = _mm_set1_ps(1.0f - damp[i]);
        const __m128 fed = _mm_set1_ps(feedback[i]);
        const __m128 in = _mm_set1_ps(input[i]);
        float* row = rows + i * rowStride;
        for (std::size_t g = 0; g < groups; ++g)
        {
            const __m128 echo = _mm_load_ps(row + 4 * g);
            state[g] = undenormalise(_mm_add_ps(_mm_mul_ps(echo, passed), _mm_mul_ps(state[g], kept)));
            _mm_store_ps(row + 4 * g, undenormalise(_mm_add_ps(in, _mm_mul_ps(state[g], fed))));
        }
    }
    for (std::size_t g = 0; g < groups; ++g)
        _mm_storeu_ps(last + 4 * g, state[g]);
#else
    for (std::size_t i = 0; i < count; ++i)
    {
        float* row = rows + i * rowStride;
        for (std::size_t k = 0; k < lanes; ++k)
        {
            const float echo = row[k];
            last[k] = undenormalise((echo * (1.0f - damp[i])) + (last[k] * damp[i]));
            row[k] = undenormalise(input[i] + (last[k] * feedback[i]));
        }
    }
#endif
}

/** Copies the rows back into each comb's run (lane k to runs[k]). */
template <std::size_t lanes>
void writeCombs(const float* rows, std::size_t count, float* const* runs) noexcept
{
    std::size_t i = 0;
#if TARNWHISTLE_COMPANION_SSE
    for (; i + 4 <= count; i += 4)
    {
        for (std::size_t k = 0; k < lanes; k += 4)
        {
            const float* row = rows + i * rowStride + k;
            __m128 r0 = _mm_load_ps(row), r1 = _mm_load_ps(row + rowStride);
            __m128 r2 = _mm_load_ps(row + 2 * rowStride), r3 = _mm_load_ps(row + 3 * rowStride);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(runs[k] + i, r0);
            _mm_storeu_ps(runs[k + 1] + i, r1);
            _mm_storeu_ps(runs[k + 2] + i, r2);
            _mm_storeu_ps(runs[k + 3] + i, r3);
        }
    }
#endif
    for (; i < count; ++i)
        for (std::size_t k = 0; k < lanes; ++k)
            runs[k][i] = rows[i * rowStride + k];
}

/** One all-pass over a run: no sample of the run reads what another wrote. */
inline void runAllPass(float* buffer, float* signal, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const float buffered = buffer[i];
        buffer[i] = undenormalise(signal[i] + (buffered * 0.5f));
        signal[i] = buffered - signal[i];
    }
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
    for (std::size_t i = 0; i < n; ++i)
        dampAt[i] = damping.getNextValue();
    for (std::size_t i = 0; i < n; ++i)
        feedbackAt[i] = feedback.getNextValue();
    for (std::size_t i = 0; i < n; ++i)
        dryAt[i] = dryGain.getNextValue();
    for (std::size_t i = 0; i < n; ++i)
        wet1At[i] = wetGain1.getNextValue();
    if (stereo)
        for (std::size_t i = 0; i < n; ++i)
            wet2At[i] = wetGain2.getNextValue();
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
    static_assert(numLanes == rowStride);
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
        readCombs<numLanes>(runs.data(), n, combRows.data(), sums.data());
        runCombs<numLanes>(combRows.data(), n, combLast.data(), input.data(), dampAt.data(), feedbackAt.data());
        writeCombs<numLanes>(combRows.data(), n, runs.data());

        for (std::size_t j = 0; j < numAllPasses; ++j)
        {
            runAllPass(allPasses[0][j].buffer.data() + allPasses[0][j].index, outL.data(), n);
            runAllPass(allPasses[1][j].buffer.data() + allPasses[1][j].index, outR.data(), n);
        }
        for (std::size_t i = 0; i < n; ++i)
        {
            const float dry = dryAt[i], wet1 = wet1At[i], wet2 = wet2At[i];
            const float inL = l[i], inR = r[i];
            l[i] = outL[i] * wet1 + outR[i] * wet2 + inL * dry;
            r[i] = outR[i] * wet1 + outL[i] * wet2 + inR * dry;
        }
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
        readCombs<numCombs>(runs.data(), n, combRows.data(), &sums);
        runCombs<numCombs>(combRows.data(), n, combLast.data(), input.data(), dampAt.data(), feedbackAt.data());
        writeCombs<numCombs>(combRows.data(), n, runs.data());

        for (std::size_t j = 0; j < numAllPasses; ++j)
            runAllPass(allPasses[0][j].buffer.data() + allPasses[0][j].index, output.data(), n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = output[i] * wet1At[i] + x[i] * dryAt[i];
        advance(1, count);
        done += count;
    }
}

} // namespace tarnwhistle
