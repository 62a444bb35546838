#include "plugin/engine/ReverbEngine.h"

#include "plugin/engine/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwhistle
{
namespace
{
constexpr float clamp01(float x) noexcept
{
    return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f;
}

/** Clamp that also maps NaN to the lower bound. */
constexpr float clampTo(float x, float lo, float hi) noexcept
{
    return x >= lo ? (x <= hi ? x : hi) : lo;
}

float smoothStep(float u) noexcept
{
    u = clamp01(u);
    return u * u * (3.0f - 2.0f * u);
}

float ramp(float d, float lo, float hi) noexcept
{
    if (lo < hi)
        return smoothStep((d - lo) / (hi - lo));
    return d >= hi ? 1.0f : 0.0f;
}

float finiteOrZero(float x) noexcept
{
    return fastmath::isFinite(x) ? x : 0.0f;
}

/** +120 dBFS: far above any real signal, and far enough below the float
    range's end that no gain or sum of the engine can overflow from it. */
constexpr float inputBound = 1.0e6f;

/** An input sample as the engine takes it: bounded, and silence where it is
    not a number or infinite. */
float boundedInput(float x) noexcept
{
    return fastmath::isFinite(x) ? std::min(std::max(x, -inputBound), inputBound) : 0.0f;
}

/** A distance-line delay split once per block into whole samples and a fraction. */
struct TapRead
{
    int whole = 0;
    float fraction = 0.0f;
};

TapRead splitDelay(double delay, int length) noexcept
{
    if (!(delay >= 0.0))
        delay = 0.0;
    delay = std::min(delay, static_cast<double>(std::max(length - 2, 0)));
    const auto whole = static_cast<int>(delay);
    return {whole, static_cast<float>(delay - whole)};
}

inline float readSplit(const float* line, int length, int writeIndex, const TapRead& read) noexcept
{
    int newer = writeIndex - read.whole;
    newer += newer < 0 ? length : 0;
    int older = newer - 1;
    older += older < 0 ? length : 0;
    const float a = line[newer];
    return a + (line[older] - a) * read.fraction;
}

/** Adds one tap read of a whole run, weighted into the early and the late sums:
    sample k reads `whole` samples behind position start + k, with the line
    already holding the run. Split where the line wraps so the rest vectorises. */
TARNWHISTLE_WIDEST_VECTORS void accumulateTap(const float* line, int length, int newerStart, float fraction,
                                              float earlyWeight, float lateWeight, float* earlySum,
                                              float* lateSum, int count) noexcept
{
    int k = 0;
    int newer = newerStart;
    while (k < count)
    {
        if (newer == 0)
        {
            const float a = line[0];
            const float x = a + (line[length - 1] - a) * fraction;
            earlySum[k] += earlyWeight * x;
            lateSum[k] += lateWeight * x;
            ++k;
            newer = 1;
            continue;
        }
        const int run = std::min(count - k, length - newer);
        const float* at = line + newer;
        float* e = earlySum + k;
        float* l = lateSum + k;
        for (int i = 0; i < run; ++i)
        {
            const float x = at[i] + (at[i - 1] - at[i]) * fraction;
            e[i] += earlyWeight * x;
            l[i] += lateWeight * x;
        }
        k += run;
        newer += run;
        newer = newer >= length ? 0 : newer;
    }
}

/** One tap's read of a whole run that lies inside the line: sample k of the
    run reads `newer[k]` and the sample before it. */
struct TapRun
{
    const float* newer = nullptr;
    float fraction = 0.0f, earlyWeight = 0.0f, lateWeight = 0.0f;
};

#if defined(__GNUC__)
#define TARNWHISTLE_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define TARNWHISTLE_ALWAYS_INLINE inline
#endif

/** The early and late sums of `group` samples from `at` on, with every tap's
    share added in registers, in the same order as one tap after another.
    Always inlined, so that it is built for its caller's processor level. */
template <std::size_t group>
TARNWHISTLE_ALWAYS_INLINE void accumulateTapGroup(const TapRun* taps, int tapCount, float* earlySum,
                                                  float* lateSum, int at) noexcept
{
    float e[group] = {}, l[group] = {};
    for (int t = 0; t < tapCount; ++t)
    {
        const TapRun& tap = taps[t];
        const float* newer = tap.newer + at;
        for (std::size_t k = 0; k < group; ++k)
        {
            const float x = newer[k] + (newer[static_cast<std::ptrdiff_t>(k) - 1] - newer[k]) * tap.fraction;
            e[k] += tap.earlyWeight * x;
            l[k] += tap.lateWeight * x;
        }
    }
    std::copy_n(e, group, earlySum + at);
    std::copy_n(l, group, lateSum + at);
}

/** The early and late sums of a run from taps whose runs all lie inside the
    line: sixteen samples at a time, then eight and four (a short block is
    mostly such groups), then one at a time. */
TARNWHISTLE_WIDEST_VECTORS void accumulateTapRuns(const TapRun* taps, int tapCount, float* earlySum,
                                                  float* lateSum, int count) noexcept
{
    int i = 0;
    for (; i + 16 <= count; i += 16)
        accumulateTapGroup<16>(taps, tapCount, earlySum, lateSum, i);
    if (i + 8 <= count)
    {
        accumulateTapGroup<8>(taps, tapCount, earlySum, lateSum, i);
        i += 8;
    }
    if (i + 4 <= count)
    {
        accumulateTapGroup<4>(taps, tapCount, earlySum, lateSum, i);
        i += 4;
    }
    for (; i < count; ++i)
        accumulateTapGroup<1>(taps, tapCount, earlySum, lateSum, i);
}

/** A low shelf then a high shelf over a run, in place, each in transposed
    direct form II (raw coefficients b0 b1 b2 a1 a2), for one or two channels.
    Each biquad is a chain from sample to sample; the channels' chains run side
    by side so that they overlap. At the end, a state that fell below the float
    noise is set to 0, and so is one that is not finite. */
template <std::size_t channels>
void runShelvesOf(const float* const* low, const float* const* high, std::array<std::array<float, 4>, 2>& states,
                  float* const* x, int n) noexcept
{
    std::array<std::array<float, 4>, channels> s{};
    for (std::size_t c = 0; c < channels; ++c)
        s[c] = states[c];
    for (int i = 0; i < n; ++i)
        for (std::size_t c = 0; c < channels; ++c)
        {
            const float* lo = low[c];
            const float* hi = high[c];
            auto& z = s[c];
            const float in = x[c][i];
            const float mid = in * lo[0] + z[0];
            z[0] = in * lo[1] - mid * lo[3] + z[1];
            z[1] = in * lo[2] - mid * lo[4];
            const float out = mid * hi[0] + z[2];
            z[2] = mid * hi[1] - out * hi[3] + z[3];
            z[3] = mid * hi[2] - out * hi[4];
            x[c][i] = out;
        }
    // Written as "not outside" so that NaN is caught too.
    const auto settle = [](float v)
    { return !(v < -1.0e-8f || v > 1.0e-8f) || !fastmath::isFinite(v) ? 0.0f : v; };
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t k = 0; k < 4; ++k)
            states[c][k] = settle(s[c][k]);
}

void runShelves(const float* const* low, const float* const* high, std::array<std::array<float, 4>, 2>& states,
                float* const* x, int channels, int n) noexcept
{
    if (channels == 2)
        runShelvesOf<2>(low, high, states, x, n);
    else
        runShelvesOf<1>(low, high, states, x, n);
}
} // namespace

//==============================================================================
void ReverbEngine::prepareToPlay(double newSampleRate, int maximumBlockSize, int numOutputChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numEngineChannels = std::clamp(numOutputChannels, 1, maxChannels);
    blockCapacity = std::max(maximumBlockSize, 1);

    distanceLength = static_cast<int>(std::ceil(3.0 * sampleRate)) + 2;
    distanceLine.setSize(2, distanceLength);

    // Sized for two channels whatever the layout, so a host that changes the
    // channel count without preparing again still never makes us allocate.
    for (auto* scratch : {&dryScratch, &earlyScratch, &lateFeedScratch, &lateOutputScratch})
        scratch->setSize(maxChannels, blockCapacity);

    lateNetwork.prepare(sampleRate, blockCapacity);
    resetEngineState();
}

void ReverbEngine::resetEngineState() noexcept
{
    distanceLine.clear();
    distanceWriteIndex = 0;
    silentSamples = 0;
    idle = false;
    dryTone.fill(0.0f);
    lateNetwork.reset();
    termsValid = false;

    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    setShelves(Design::makeLowShelf(sampleRate, 250.0f, 0.7f, 1.0f),
               Design::makeHighShelf(sampleRate, 3300.0f, 0.74f, 1.0f));
    for (auto& state : shelfState)
        state = {};

    cachedLowShelfDb = 1000.0f;
    cachedHighShelfDb = 1000.0f;
    cachedShelfRate = 0.0;

    earlyReachSeconds = 0.0f;
    lateReachSeconds = 0.0;
    lateRangeDb = 80.0;
    traceSampleCount = 0;
    traceDryPeak = 0.0f;
    traceWetPeak = 0.0f;
}

void ReverbEngine::setShelves(const std::array<float, 6>& low, const std::array<float, 6>& high) noexcept
{
    // Assigning into the existing coefficient objects reuses their storage.
    for (auto& filter : lowShelves)
        *filter.coefficients = low;
    for (auto& filter : highShelves)
        *filter.coefficients = high;
}

void ReverbEngine::updateToneShelves(const EngineTargets& t) noexcept
{
    const float lowDb = std::isfinite(t.lowShelfDb) ? t.lowShelfDb : 0.0f;
    const float highDb = std::isfinite(t.highShelfDb) ? t.highShelfDb : 0.0f;
    if (std::abs(sampleRate - cachedShelfRate) < 1.0 && std::abs(lowDb - cachedLowShelfDb) < 0.001f &&
        std::abs(highDb - cachedHighShelfDb) < 0.001f)
        return;

    const auto factor = [](float db) { return db <= -100.0f ? 0.0f : std::pow(10.0f, db / 20.0f); };
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    setShelves(Design::makeLowShelf(sampleRate, 190.0f, 0.72f, factor(lowDb)),
               Design::makeHighShelf(sampleRate, 3300.0f, 0.74f, factor(highDb)));
    cachedLowShelfDb = lowDb;
    cachedHighShelfDb = highDb;
    cachedShelfRate = sampleRate;
}

float ReverbEngine::readDistanceDelay(int channel, float delaySamples) const noexcept
{
    if (distanceLength <= 1 || channel < 0 || channel >= distanceLine.getNumChannels())
        return 0.0f;
    return readSplit(distanceLine.getReadPointer(channel), distanceLength, distanceWriteIndex,
                     splitDelay(static_cast<double>(delaySamples), distanceLength));
}

double ReverbEngine::lateReachFor(const EngineTargets& t) const noexcept
{
    // A tap reads at most its own delay, its pan and morph offsets (3.5 ms at
    // most) and the cross-channel spread (3.3 ms at most) behind the input.
    double furthestMs = 0.0;
    const int tapCount = std::clamp(t.tapCount, 0, EngineTargets::maxTaps);
    for (int k = 0; k < tapCount; ++k)
        furthestMs = std::max(furthestMs, static_cast<double>(std::max(
                                              t.tapTimeScale * t.earlyTaps[static_cast<std::size_t>(k)].delayMs, 0.3f)));
    const double samples = static_cast<double>(t.distanceDelaySamples) + static_cast<double>(t.predelaySamples) +
                           (furthestMs + 7.0) * sampleRate * 0.001;
    const double reach = std::clamp(std::isfinite(samples) ? samples : 0.0, 0.0, static_cast<double>(distanceLength));
    return reach / sampleRate;
}

double ReverbEngine::lateHeadroomDb(const EngineTargets& t) noexcept
{
    // The late output is bounded by its soft clip (0.94); the output stage
    // scales it by at most the product of its gains: late level, pre-gain,
    // mid plus side, the larger shelf (with room for its overshoot), the wet
    // normaliser, the mix and the output level.
    const float cN = std::max(-t.clarity, 0.0f), cP = std::max(t.clarity, 0.0f);
    const float tN = std::max(-t.transient, 0.0f), tP = std::max(t.transient, 0.0f);
    const float dN = clamp01((t.decaySeconds - 0.75f) / 11.25f);
    const double lateBoost = clampTo(0.1f * dN + 1.02f + 0.06f * tN + 0.06f * cN + 0.06f * t.density +
                                         0.04f * t.spaceSize - 0.04f * tP - 0.03f * cP,
                                     0.92f, 1.42f);
    const double preGain = clampTo(0.12f * cN + 1.2f - 0.05f * cP + 0.06f * t.density, 1.06f, 1.42f);
    const double sideGain =
        clampTo(1.16f * std::pow(std::max(t.width, 0.0f), 1.12f) + 0.72f - 0.3f * t.msBalance, 0.6f, 2.3f);
    const double midGain =
        clampTo(1.1f - 0.24f * std::pow(std::max(t.width, 0.0f), 1.04f) + 0.3f * t.msBalance, 0.72f, 1.5f);
    const double stereo = std::max(1.0, std::abs(static_cast<double>(t.midGainScale)) * midGain +
                                            std::abs(static_cast<double>(t.sideGainScale)) * sideGain);
    const double shelf = 1.25 * std::pow(10.0, std::max({0.0f, t.lowShelfDb, t.highShelfDb}) / 20.0);
    const double wetNorm = std::abs(static_cast<double>(t.wetTrim)) * 0.98;
    const double gain = 0.94 * std::abs(static_cast<double>(t.lateGain)) * lateBoost * preGain * stereo * shelf *
                        wetNorm * std::abs(static_cast<double>(t.mix * t.outputGain));
    return std::isfinite(gain) && gain > 1.0 ? 20.0 * std::log10(gain) : 0.0;
}

double ReverbEngine::getLateTailSeconds() const noexcept
{
    return lateReachSeconds + lateNetwork.getTailSeconds(lateRangeDb);
}

double ReverbEngine::estimateLateTailSeconds(const EngineTargets& targets) const noexcept
{
    return lateReachFor(targets) + lateNetwork.estimateTailSeconds(targets, 80.0 + lateHeadroomDb(targets));
}

//==============================================================================
void ReverbEngine::process(juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                           const EngineTargets& targets, bool earlyOn, bool lateOn,
                           OutputTraceSink* trace) noexcept
{
    const int channels = std::min(std::clamp(numOutputChannels, 1, maxChannels), buffer.getNumChannels());
    const int inputs = std::min(numInputChannels, buffer.getNumChannels());
    if (channels <= 0 || inputs <= 0 || blockCapacity <= 0)
        return;

    float* const* io = buffer.getArrayOfWritePointers();
    const int total = buffer.getNumSamples();
    for (int done = 0; done < total;)
    {
        const int n = std::min(blockCapacity, total - done);
        float* chunk[maxChannels]{};
        for (int c = 0; c < std::max(channels, std::min(inputs, maxChannels)); ++c)
            chunk[c] = io[c] + done;
        processChunk(chunk, std::min(inputs, maxChannels), channels, n, targets, earlyOn, lateOn, trace);
        done += n;
    }
}

void ReverbEngine::countTraceSample(OutputTraceSink* trace) noexcept
{
    if (++traceSampleCount > 1023)
    {
        if (trace != nullptr)
            trace->pushTracePoint(std::sqrt(clamp01(traceDryPeak)), std::sqrt(clamp01(traceWetPeak)));
        traceSampleCount = 0;
        traceDryPeak = 0.0f;
        traceWetPeak = 0.0f;
    }
}

const ReverbEngine::ChunkTerms& ReverbEngine::chunkTermsFor(const EngineTargets& t, bool earlyOn, bool lateOn,
                                                            int channels) noexcept
{
    if (!termsValid || earlyOn != termsEarlyOn || lateOn != termsLateOn || channels != termsChannels ||
        std::memcmp(&t, &termsTargets, sizeof(EngineTargets)) != 0)
    {
        makeChunkTerms(t, earlyOn, lateOn, channels, chunkTerms);
        termsTargets = t;
        termsEarlyOn = earlyOn;
        termsLateOn = lateOn;
        termsChannels = channels;
        termsValid = true;
    }
    return chunkTerms;
}

void ReverbEngine::forgetBlockTerms() noexcept
{
    termsValid = false;
    lateNetwork.forgetBlockTerms();
}

void ReverbEngine::makeChunkTerms(const EngineTargets& t, bool erOn, bool lateOn, int C,
                                  ChunkTerms& plan) const noexcept
{
    plan.longestTap = 0;
    const bool any = erOn || lateOn;
    const float sr = static_cast<float>(sampleRate);
    const double msToSamples = sampleRate * 0.001;
    const float cN = std::max(-t.clarity, 0.0f), cP = std::max(t.clarity, 0.0f);
    const float tN = std::max(-t.transient, 0.0f), tP = std::max(t.transient, 0.0f);

    // Early window.
    const float E = t.earlyTimeMs, S = t.earlySpreadMs;
    const float lo1 = std::max(0.1f * S, 1.5f) + E;
    const float hi1 = std::max(0.95f * S, 5.0f) + E;
    const float lo2 = std::max(0.86f * E, 0.8f);
    const float hi2 = std::max(std::max(0.85f * S, 5.0f) + E, lo2 + 2.5f);
    const float mid = (lo2 + hi2) * 0.5f;
    const float half = std::max((hi2 - lo2) * 0.5f, 1.0f);

    const int tapCount = std::clamp(t.tapCount, 0, EngineTargets::maxTaps);
    std::array<float, EngineTargets::maxTaps> tapDelay{}, earlyW{}, lateW{}, s2{};
    float sumE = 0.0f, sumL = 0.0f, centroidNum = 0.0f, centroidDen = 0.0f;
    for (int k = 0; k < tapCount; ++k)
    {
        const auto K = static_cast<std::size_t>(k);
        const auto& tap = t.earlyTaps[K];
        const float d = std::max(t.tapTimeScale * tap.delayMs, 0.3f);
        tapDelay[K] = d;
        earlyW[K] = 1.0f - ramp(d, lo1, hi1);
        const float tri = clamp01(1.0f - std::abs(d - mid) / half);
        s2[K] = ramp(d, lo2, hi2);
        lateW[K] = clamp01((0.76f * tri + 0.24f) * s2[K] * (k < 3 ? 0.42f : 1.0f));
        const float ge = tap.gain * earlyW[K];
        const float gl = tap.gain * lateW[K];
        sumE += ge * ge;
        sumL += gl * gl;
        centroidNum += std::max(ge, 0.0f) * d;
        centroidDen += std::max(ge, 0.0f);
    }
    const float centroid = centroidNum / std::max(centroidDen, 0.001f);
    const float erNorm = clampTo(0.7f / std::sqrt(std::max(sumE, 0.06f)) *
                                     clampTo(std::pow(std::max(centroid, 8.0f) / 20.0f, 0.45f), 0.76f, 1.4f),
                                 0.78f, 1.7f);
    const float lateNorm = clampTo(0.6f / std::sqrt(std::max(sumL, 0.05f)), 0.9f, 2.5f);

    const float w31 = 3.1f * t.width;
    const float mo = t.characterMorph - 0.5f;
    const float wx = 1.08f * t.width + 0.22f;
    const double base = static_cast<double>(t.distanceDelaySamples) + static_cast<double>(t.predelaySamples);
    const float g1 = clampTo(0.34f * tP + 0.94f + 0.18f * cP - 0.16f * tN, 0.72f, 1.86f);
    const float gE = clampTo(0.12f * t.density + 0.98f + 0.12f * tP - 0.06f * tN, 0.92f, 1.36f);

    // Per channel, the taps that contribute anything, with their reads and weights.
    auto& taps = plan.taps;
    auto& activeTaps = plan.activeTaps;
    activeTaps = {};
    double earlyReach = 0.0;
    if (any)
    {
        for (int c = 0; c < C; ++c)
        {
            const float s = c == 0 ? -1.0f : 1.0f;
            for (int k = 0; k < tapCount; ++k)
            {
                const auto K = static_cast<std::size_t>(k);
                const auto& tap = t.earlyTaps[K];
                const float tw = clamp01(tap.width), td = clamp01(tap.diffusion), g = tap.gain;
                const float panOff = ((0.65f * tw + 0.35f) * w31 + 0.12f) * s * tap.pan;
                const double delA =
                    static_cast<double>(tapDelay[K] + panOff +
                                        s * mo * (static_cast<float>(k % 4) * 0.06f + 0.14f * td + 0.2f)) *
                        msToSamples +
                    base;
                const double delB =
                    static_cast<double>((0.56f * std::abs(tap.pan) + 1.8f * tw + 0.12f) * wx) * msToSamples +
                    delA;
                const float x = clampTo((0.36f * tw + 0.64f) * t.tapCrossfeed, 0.02f, 0.48f);

                const float early = erOn ? g * 1.08f * g1 * (k < 3 ? 1.1f : 0.94f) * t.earlyGain * erNorm *
                                               gE * (1.0f + 0.018f * s * static_cast<float>(k)) * earlyW[K]
                                         : 0.0f;
                float late = 0.0f, q = 0.0f;
                if (lateOn)
                {
                    q = clampTo(0.2f * td + 0.16f + 0.1f * t.width + 0.06f * tw, 0.12f, 0.44f);
                    const float e2 = clampTo(0.7f * s2[K] + 1.1f, 1.0f, 1.8f);
                    const float gL =
                        clampTo(0.18f * td + 1.04f + 0.14f * t.density + 0.06f * (1.0f - tw), 0.92f, 1.42f);
                    late = e2 * 1.72f * g * lateW[K] * lateNorm * gL;
                }
                if (early == 0.0f && late == 0.0f)
                    continue;
                if (early != 0.0f)
                    earlyReach = std::max(earlyReach, delB);

                auto& terms = taps[static_cast<std::size_t>(c)]
                                  [static_cast<std::size_t>(activeTaps[static_cast<std::size_t>(c)]++)];
                const auto own = splitDelay(delA, distanceLength);
                const auto other = splitDelay(delB, distanceLength);
                terms.ownWhole = own.whole;
                terms.ownFraction = own.fraction;
                terms.otherWhole = other.whole;
                terms.otherFraction = other.fraction;
                plan.longestTap = std::max({plan.longestTap, own.whole + 1, other.whole + 1});
                // mixed = (1 - x) a + x b; late reads 0.5 (a + b) q + (1 - q) mixed.
                terms.earlyOwn = early * (1.0f - x);
                terms.earlyOther = early * x;
                terms.lateOwn = late * (0.5f * q + (1.0f - q) * (1.0f - x));
                terms.lateOther = late * (0.5f * q + (1.0f - q) * x);
            }
        }
    }

    plan.earlyReachSeconds =
        static_cast<float>(std::min(earlyReach, static_cast<double>(distanceLength)) / sampleRate);

    // The output stage.
    const float dN = clamp01((t.decaySeconds - 0.75f) / 11.25f);
    plan.dryToneCoefficient =
        1.0f - std::exp(-2.0f * juce::MathConstants<float>::pi * clampTo(t.dryToneHz, 5.0f, 0.45f * sr) / sr);
    const float wetTrimBlock =
        clampTo(0.92f - 0.01f * t.spaceSize - 0.03f * std::max(t.lateGain - 1.0f, 0.0f) -
                    0.01f * std::max(t.sideGainScale - 1.0f, 0.0f) - 0.02f * t.mix,
                0.78f, 0.98f);
    const float wetNorm =
        t.wetTrim * wetTrimBlock /
        std::sqrt(std::max(t.decaySeconds - 2.0f, 0.0f) * 0.12f / 6.0f + 0.14f * t.spaceSize + 0.94f);
    plan.earlyGain =
        erOn ? clampTo(0.12f * tP + 0.48f + 0.06f * cP - 0.08f * tN - 0.04f * cN - 0.02f * t.spaceSize, 0.22f,
                       0.84f)
             : 0.0f;
    const float lateBoost = clampTo(0.1f * dN + 1.02f + 0.06f * tN + 0.06f * cN + 0.06f * t.density +
                                        0.04f * t.spaceSize - 0.04f * tP - 0.03f * cP,
                                    0.92f, 1.42f);
    plan.lateGain = lateOn ? t.lateGain * lateBoost : 0.0f;
    const float sideGain =
        clampTo(1.16f * std::pow(std::max(t.width, 0.0f), 1.12f) + 0.72f - 0.3f * t.msBalance, 0.6f, 2.3f);
    const float midGain =
        clampTo(1.1f - 0.24f * std::pow(std::max(t.width, 0.0f), 1.04f) + 0.3f * t.msBalance, 0.72f, 1.5f);
    plan.midScale = 0.5f * t.midGainScale * midGain;
    plan.sideScale = 0.5f * t.sideGainScale * sideGain;
    plan.preGain = clampTo(0.12f * cN + 1.2f - 0.05f * cP + 0.06f * t.density, 1.06f, 1.42f);
    plan.dryScale = t.dryGain * t.outputGain;
    plan.wetScale = wetNorm * (t.mix * t.outputGain);
    plan.levelScale = C == 2 ? 0.5f : 1.0f;

    plan.lateReachSeconds = lateReachFor(t);
    plan.lateRangeDb = 80.0 + lateHeadroomDb(t);
}

void ReverbEngine::processChunk(float* const* io, int numInputs, int C, int n, const EngineTargets& t,
                                bool erOn, bool lateOn, OutputTraceSink* trace) noexcept
{
    // Silence in, once everything has died away, is silence out: nothing runs
    // until sound returns, so an idle instance costs next to nothing.
    const float* const inputs[maxChannels] = {io[0], numInputs > 1 ? io[1] : io[0]};
    bool silentInput = true;
    for (const float* input : inputs)
    {
        bool sound = false;
        for (int i = 0; i < n; ++i)
            sound |= !(input[i] == 0.0f);
        silentInput = silentInput && !sound;
    }
    // A tail switched back on may still hold what it froze: that must play out.
    if (idle && lateOn != idleLateOn)
        idle = false;
    if (!silentInput)
    {
        silentSamples = 0;
        idle = false;
    }
    else
    {
        silentSamples = std::min<std::int64_t>(silentSamples + n, std::int64_t{1} << 40);
        if (idle)
        {
            for (int c = 0; c < C; ++c)
                std::fill_n(io[c], n, 0.0f);
            for (int i = 0; i < n; ++i)
                countTraceSample(trace);
            return;
        }
    }

    const ChunkTerms& plan = chunkTermsFor(t, erOn, lateOn, C);
    earlyReachSeconds = plan.earlyReachSeconds;

    // Distance line, early reflections and late feed.
    const float* inL = io[0];
    const float* inR = numInputs > 1 ? io[1] : io[0];
    float* lines[2] = {distanceLine.getWritePointer(0), distanceLine.getWritePointer(1)};
    float* dry[maxChannels] = {dryScratch.getWritePointer(0), dryScratch.getWritePointer(1)};
    float* early[maxChannels] = {earlyScratch.getWritePointer(0), earlyScratch.getWritePointer(1)};
    float* feed[maxChannels] = {lateFeedScratch.getWritePointer(0), lateFeedScratch.getWritePointer(1)};
    float* lateOut[maxChannels] = {lateOutputScratch.getWritePointer(0),
                                   lateOutputScratch.getWritePointer(1)};
    const int N = distanceLength;
    int w = distanceWriteIndex;

    // A sample that is not a number (or is infinite) enters as silence: kept,
    // it would sit in the distance line and the filters until the next reset.
    // A finite one near the float range's end would overflow on the way (a
    // tap's gain, the dry and wet sum) and come out infinite: it is bounded.
    for (int i = 0; i < n; ++i)
    {
        dry[0][i] = boundedInput(inL[i]);
        dry[1][i] = boundedInput(inR[i]);
    }

    // The whole run goes into the line first; then each tap reads its stretch
    // of it in one pass. That needs every tap to stay clear of the part the run
    // overwrote, which holds unless a delay comes within a block of the line's
    // length; such taps take the sample-by-sample road.
    if (plan.longestTap <= N - 2 - n)
    {
        for (int i = 0, at = w; i < n; ++i)
        {
            lines[0][at] = dry[0][i];
            lines[1][at] = dry[1][i];
            at = at + 1 >= N ? 0 : at + 1;
        }
        for (int c = 0; c < C; ++c)
        {
            const auto ch = static_cast<std::size_t>(c);
            // Usually no tap's run meets the line's end: then all taps at once.
            std::array<TapRun, 2 * EngineTargets::maxTaps> runs{};
            bool inside = true;
            const auto runOf =
                [&](const float* line, const TapRead& read, float earlyWeight, float lateWeight)
            {
                int newer = w - read.whole;
                newer += newer < 0 ? N : 0;
                inside = inside && newer >= 1 && newer + n <= N;
                return TapRun{line + newer, read.fraction, earlyWeight, lateWeight};
            };
            for (int k = 0; k < plan.activeTaps[ch]; ++k)
            {
                const auto& terms = plan.taps[ch][static_cast<std::size_t>(k)];
                runs[static_cast<std::size_t>(2 * k)] =
                    runOf(lines[c], {terms.ownWhole, terms.ownFraction}, terms.earlyOwn, terms.lateOwn);
                runs[static_cast<std::size_t>(2 * k + 1)] = runOf(
                    lines[1 - c], {terms.otherWhole, terms.otherFraction}, terms.earlyOther, terms.lateOther);
            }
            if (inside)
            {
                accumulateTapRuns(runs.data(), 2 * plan.activeTaps[ch], early[c], feed[c], n);
                continue;
            }
            std::fill_n(early[c], n, 0.0f);
            std::fill_n(feed[c], n, 0.0f);
            for (int k = 0; k < plan.activeTaps[ch]; ++k)
            {
                const auto& terms = plan.taps[ch][static_cast<std::size_t>(k)];
                int newer = w - terms.ownWhole;
                newer += newer < 0 ? N : 0;
                accumulateTap(lines[c], N, newer, terms.ownFraction, terms.earlyOwn, terms.lateOwn, early[c],
                              feed[c], n);
                newer = w - terms.otherWhole;
                newer += newer < 0 ? N : 0;
                accumulateTap(lines[1 - c], N, newer, terms.otherFraction, terms.earlyOther, terms.lateOther,
                              early[c], feed[c], n);
            }
        }
        w = (w + n) % N;
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float left = dry[0][i], right = dry[1][i];
            lines[0][w] = left;
            lines[1][w] = right;

            for (int c = 0; c < C; ++c)
            {
                const auto ch = static_cast<std::size_t>(c);
                const float* own = lines[c];
                const float* other = lines[1 - c];
                float eSum = 0.0f, lSum = 0.0f;
                for (int k = 0; k < plan.activeTaps[ch]; ++k)
                {
                    const auto& terms = plan.taps[ch][static_cast<std::size_t>(k)];
                    const float a = readSplit(own, N, w, {terms.ownWhole, terms.ownFraction});
                    const float b = readSplit(other, N, w, {terms.otherWhole, terms.otherFraction});
                    eSum += terms.earlyOwn * a + terms.earlyOther * b;
                    lSum += terms.lateOwn * a + terms.lateOther * b;
                }
                early[c][i] = eSum;
                feed[c][i] = lSum;
            }
            w = w + 1 >= N ? 0 : w + 1;
        }
    }
    distanceWriteIndex = w;

    if (lateOn)
    {
        lateNetwork.processLateNetwork(t, feed, lateOut, n, C);
        lateReachSeconds = plan.lateReachSeconds;
        lateRangeDb = plan.lateRangeDb;
    }
    else
        for (int c = 0; c < C; ++c)
            std::fill(lateOut[c], lateOut[c] + n, 0.0f);

    // Dry path and wet sum, mid/side, in place in the scratch buffers. The dry
    // tone is a chain from sample to sample: both channels' run side by side.
    for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
            early[c][i] = (plan.earlyGain * early[c][i] + plan.lateGain * lateOut[c][i]) * plan.preGain;
    const float dryScale = plan.dryScale;
    const float aD = plan.dryToneCoefficient;
    if (C == 2)
    {
        float left = dryTone[0], right = dryTone[1];
        for (int i = 0; i < n; ++i)
        {
            left += (dry[0][i] - left) * aD;
            right += (dry[1][i] - right) * aD;
            dry[0][i] = left * dryScale;
            dry[1][i] = right * dryScale;
        }
        dryTone = {left, right};
    }
    else
    {
        float state = dryTone[0];
        for (int i = 0; i < n; ++i)
        {
            state += (dry[0][i] - state) * aD;
            dry[0][i] = state * dryScale;
        }
        dryTone[0] = state;
    }
    // The input is bounded, so this is a safety net: a state gone bad must
    // not carry it on.
    for (auto& state : dryTone)
        state = fastmath::isFinite(state) ? state : 0.0f;
    if (C == 2)
    {
        for (int i = 0; i < n; ++i)
        {
            const float m = (early[0][i] + early[1][i]) * plan.midScale;
            const float sd = (early[0][i] - early[1][i]) * plan.sideScale;
            early[0][i] = m + sd;
            early[1][i] = m - sd;
        }
    }

    // Tone shelves over the run: both biquads of both channels in one pass.
    const float* lowCoefficients[maxChannels] = {lowShelves[0].coefficients->getRawCoefficients(),
                                                 lowShelves[1].coefficients->getRawCoefficients()};
    const float* highCoefficients[maxChannels] = {highShelves[0].coefficients->getRawCoefficients(),
                                                  highShelves[1].coefficients->getRawCoefficients()};
    runShelves(lowCoefficients, highCoefficients, shelfState, early, C, n);

    const float wetScale = plan.wetScale;
    float badness = 0.0f;
    for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
            badness += early[c][i] - early[c][i] + dry[c][i] - dry[c][i];
    if (!(badness == 0.0f))
    {
        // Something overflowed on the way: that stretch is silence, and the
        // states that may carry it start again.
        for (int c = 0; c < C; ++c)
            for (int i = 0; i < n; ++i)
            {
                early[c][i] = finiteOrZero(early[c][i]);
                dry[c][i] = finiteOrZero(dry[c][i]);
            }
        for (auto& state : shelfState)
            state = {};
    }
    float blockPeak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float dryLevel = 0.0f, wetLevel = 0.0f;
        for (int c = 0; c < C; ++c)
        {
            const float wetOut = early[c][i] * wetScale;
            io[c][i] = dry[c][i] + wetOut;
            dryLevel += std::abs(dry[c][i]);
            wetLevel += std::abs(wetOut);
        }

        blockPeak = std::max({blockPeak, dryLevel, wetLevel});
        traceDryPeak = std::max(traceDryPeak, dryLevel * plan.levelScale);
        traceWetPeak = std::max(traceWetPeak, wetLevel * plan.levelScale);
        countTraceSample(trace);
    }

    // Asleep once the input has been silent for longer than the distance line
    // holds and than the late network needs to fall 120 dB from the loudest
    // the output could be, and this block's output is below -120 dBFS. What
    // the lines still hold then lies below that too; the small states are
    // cleared so that waking up starts from rest.
    if (silentInput && blockPeak < 1.0e-6f)
    {
        double quietSeconds = static_cast<double>(distanceLength) / sampleRate;
        if (lateOn)
            quietSeconds = std::max(quietSeconds, lateReachSeconds + lateNetwork.getTailSeconds(lateRangeDb + 40.0));
        if (static_cast<double>(silentSamples) >= quietSeconds * sampleRate)
        {
            idle = true;
            idleLateOn = lateOn;
            dryTone.fill(0.0f);
            for (auto& state : shelfState)
                state = {};
        }
    }
}

} // namespace tarnwhistle
