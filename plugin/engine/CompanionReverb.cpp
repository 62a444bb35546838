#include "plugin/engine/CompanionReverb.h"

#include <algorithm>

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
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        for (auto& comb : combs[c])
        {
            std::fill(comb.buffer.begin(), comb.buffer.end(), 0.0f);
            comb.index = 0;
        }
        combLast[c].fill(0.0f);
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
    for (int done = 0; done < numSamples;)
    {
        const int count = samplesUntilWrap(2, std::min(chunk, numSamples - done));
        smoothGains(count, true);

        std::array<float*, numCombs> combL{}, combR{};
        std::array<float*, numAllPasses> passL{}, passR{};
        for (std::size_t j = 0; j < numCombs; ++j)
        {
            combL[j] = combs[0][j].buffer.data() + combs[0][j].index;
            combR[j] = combs[1][j].buffer.data() + combs[1][j].index;
        }
        for (std::size_t j = 0; j < numAllPasses; ++j)
        {
            passL[j] = allPasses[0][j].buffer.data() + allPasses[0][j].index;
            passR[j] = allPasses[1][j].buffer.data() + allPasses[1][j].index;
        }
        auto lastL = combLast[0], lastR = combLast[1];

        float* l = left + done;
        float* r = right + done;
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
        {
            const float input = (l[i] + r[i]) * gain;
            float outL = 0.0f, outR = 0.0f;
            const float damp = dampAt[i];
            const float feedbackLevel = feedbackAt[i];
            for (std::size_t j = 0; j < numCombs; ++j)
            {
                const float echoL = combL[j][i];
                lastL[j] = undenormalise((echoL * (1.0f - damp)) + (lastL[j] * damp));
                combL[j][i] = undenormalise(input + (lastL[j] * feedbackLevel));
                outL += echoL;

                const float echoR = combR[j][i];
                lastR[j] = undenormalise((echoR * (1.0f - damp)) + (lastR[j] * damp));
                combR[j][i] = undenormalise(input + (lastR[j] * feedbackLevel));
                outR += echoR;
            }
            for (std::size_t j = 0; j < numAllPasses; ++j)
            {
                const float bufferedL = passL[j][i];
                passL[j][i] = undenormalise(outL + (bufferedL * 0.5f));
                outL = bufferedL - outL;

                const float bufferedR = passR[j][i];
                passR[j][i] = undenormalise(outR + (bufferedR * 0.5f));
                outR = bufferedR - outR;
            }
            const float dry = dryAt[i], wet1 = wet1At[i], wet2 = wet2At[i];
            const float inL = l[i], inR = r[i];
            l[i] = outL * wet1 + outR * wet2 + inL * dry;
            r[i] = outR * wet1 + outL * wet2 + inR * dry;
        }
        combLast[0] = lastL;
        combLast[1] = lastR;
        advance(2, count);
        done += count;
    }
}

void CompanionReverb::processMono(float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int count = samplesUntilWrap(1, std::min(chunk, numSamples - done));
        smoothGains(count, false);

        std::array<float*, numCombs> comb{};
        std::array<float*, numAllPasses> pass{};
        for (std::size_t j = 0; j < numCombs; ++j)
            comb[j] = combs[0][j].buffer.data() + combs[0][j].index;
        for (std::size_t j = 0; j < numAllPasses; ++j)
            pass[j] = allPasses[0][j].buffer.data() + allPasses[0][j].index;
        auto last = combLast[0];

        float* x = samples + done;
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
        {
            const float input = x[i] * gain;
            float output = 0.0f;
            const float damp = dampAt[i];
            const float feedbackLevel = feedbackAt[i];
            for (std::size_t j = 0; j < numCombs; ++j)
            {
                const float echo = comb[j][i];
                last[j] = undenormalise((echo * (1.0f - damp)) + (last[j] * damp));
                comb[j][i] = undenormalise(input + (last[j] * feedbackLevel));
                output += echo;
            }
            for (std::size_t j = 0; j < numAllPasses; ++j)
            {
                const float buffered = pass[j][i];
                pass[j][i] = undenormalise(output + (buffered * 0.5f));
                output = buffered - output;
            }
            x[i] = output * wet1At[i] + x[i] * dryAt[i];
        }
        combLast[0] = last;
        advance(1, count);
        done += count;
    }
}

} // namespace tarnwhistle
