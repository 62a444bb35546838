#include "plugin/engine/LateNetwork.h"

#include "plugin/engine/FastMath.h"
#include "plugin/engine/HadamardMix32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#endif

// Processors that hold sixteen float lanes whole get a build of the network's
// stretch with a loop of its own for them.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) &&                 \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__) &&                                       \
    TARNWHISTLE_HADAMARD_VECTOR_EXTENSIONS
#define TARNWHISTLE_SIXTEEN_LANES 1
#else
#define TARNWHISTLE_SIXTEEN_LANES 0
#endif

namespace tarnwhistle
{
namespace
{
constexpr std::array<float, LateNetwork::numDiffuserStages> inputDiffuserMs{2.9f, 4.1f,  5.9f,
                                                                            8.3f, 11.7f, 16.4f};

constexpr std::array<float, LateNetwork::numLines> lineMs{
    14.7f,  17.9f,  21.8f,  26.3f,  31.7f,  38.1f,  45.8f,  55.1f,  66.2f,  79.6f,  95.7f,
    115.0f, 128.9f, 144.7f, 162.8f, 183.6f, 197.9f, 213.8f, 231.4f, 250.9f, 272.5f, 296.4f,
    322.9f, 352.1f, 371.8f, 394.7f, 419.9f, 447.5f, 477.7f, 510.8f, 547.0f, 586.6f};

constexpr std::array<float, LateNetwork::numLines> lineFactor{
    0.937f, 1.041f, 0.971f, 1.057f, 0.953f, 1.033f, 0.989f, 1.069f, 0.947f, 1.029f, 0.983f,
    1.061f, 0.959f, 1.021f, 0.977f, 1.051f, 0.943f, 1.035f, 0.967f, 1.047f, 0.955f, 1.025f,
    0.981f, 1.039f, 0.949f, 1.031f, 0.973f, 1.055f, 0.961f, 1.019f, 0.985f, 1.045f};

constexpr std::array<float, LateNetwork::numDiffuserStages> outputDiffuserMs{3.1f,  4.7f,  7.1f,
                                                                             10.6f, 15.8f, 23.5f};
constexpr std::array<float, LateNetwork::numDiffuserStages> outputDiffuserFactor{0.931f, 1.047f, 0.963f,
                                                                                 1.039f, 0.982f, 1.021f};
constexpr std::array<float, LateNetwork::numBloomStages> bloomMs{2.6f, 5.4f};

// The modulation is a sub-hertz sine: evaluated exactly at these steps and
// interpolated linearly in between, its error stays far below the tail's noise.
constexpr int modulationStep = 16;

// The delays glide by a share of the gap to their target per sample: the
// network's lines by `networkGlideStep`, the output diffuser's by
// `outputGlideStep`. Following a target that moves in a straight line, a glide
// lags it by (1 - step) / step samples of the line's slope, and of any other
// gap (1 - step)^(k + 1) is left after sample k.
constexpr float networkGlideStep = 0.01f;
constexpr float outputGlideStep = 0.02f;

constexpr float glideLag(float step) noexcept
{
    return static_cast<float>((1.0 - static_cast<double>(step)) / static_cast<double>(step));
}

constexpr std::array<float, modulationStep> glideRemainder(float step) noexcept
{
    std::array<float, modulationStep> remainder{};
    double left = 1.0;
    for (auto& value : remainder)
    {
        left *= 1.0 - static_cast<double>(step);
        value = static_cast<float>(left);
    }
    return remainder;
}

/** Truncation, stepped down where it rounded a negative value up: the floor,
    written so that loops calling it vectorise. */
inline int floorToInt(float t) noexcept
{
    const int whole = static_cast<int>(t);
    return whole - (static_cast<float>(whole) > t ? 1 : 0);
}

/** A glide over a whole stretch in closed form: value k is
    tracked + k slope + gap remainder[k], where `tracked` is the straight line
    its target moves on, less the glide's lag, and `gap` what is left to close. */
struct StretchGlide
{
    float tracked = 0.0f, gap = 0.0f;
};

inline StretchGlide stretchGlide(float from, float first, float slope, float lag) noexcept
{
    const float tracked = first - slope * lag;
    return {tracked, from - tracked + slope};
}

/** The whole samples below the lowest and the highest of a stretch's `count`
    positions base + k slope + gap remainder[k], with a margin for rounding:
    the same where no position crosses a whole sample. */
inline void positionWholes(float base, float slope, float gap,
                           const std::array<float, modulationStep>& remainder, int count, int& lowest,
                           int& highest) noexcept
{
    const auto last = static_cast<std::size_t>(count - 1);
    const float run = static_cast<float>(last) * slope;
    const float gapFirst = gap * remainder[0];
    const float gapLast = gap * remainder[last];
    lowest = floorToInt(base + std::min(run, 0.0f) + std::min(gapFirst, gapLast) - 1.0e-4f);
    highest = floorToInt(base + std::max(run, 0.0f) + std::max(gapFirst, gapLast) + 1.0e-4f);
}

constexpr float networkGlideLag = glideLag(networkGlideStep);
constexpr std::array<float, modulationStep> networkGlideRemainder = glideRemainder(networkGlideStep);
constexpr float outputGlideLag = glideLag(outputGlideStep);
constexpr std::array<float, modulationStep> outputGlideRemainder = glideRemainder(outputGlideStep);

// Longer than the companion's own decay at its largest room size (about 7 s).
constexpr double companionQuietSeconds = 12.0;

constexpr float clamp01(float x) noexcept
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

constexpr float clampTo(float x, float lo, float hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

constexpr float lerp(float a, float b, float t) noexcept
{
    return a + (b - a) * t;
}

float softClip(float x) noexcept
{
    return x / std::sqrt(x * x + 1.0f);
}

float finiteOrZero(float x) noexcept
{
    return fastmath::isFinite(x) ? x : 0.0f;
}

/** The largest gain over frequency of a line's damping one-pole (coefficient
    `a`) followed by its DC blocker (pole `dc`): below 1, and nearest 1 a few
    hundred hertz up. With x = 1 - cos w the squared gain is
    2 a^2 x / ((a^2 + 2 (1 - a) x) ((1 - dc)^2 + 2 dc x)), largest where
    x^2 = a^2 (1 - dc)^2 / (4 (1 - a) dc). */
double dampingPeakGain(float coefficient, float dcPole) noexcept
{
    const double a = std::clamp(static_cast<double>(coefficient), 1.0e-6, 1.0);
    const double dc = std::clamp(static_cast<double>(dcPole), 0.0, 1.0 - 1.0e-9);
    const double p = a * a, q = (1.0 - dc) * (1.0 - dc), B = 2.0 * (1.0 - a), D = 2.0 * dc;
    const double x = B * D > 0.0 ? std::min(std::sqrt(p * q / (B * D)), 2.0) : 2.0;
    const double squared = 2.0 * p * x / ((p + B * x) * (q + D * x));
    return std::sqrt(std::clamp(squared, 0.0, 1.0));
}

/** A fixed delay split once per block into whole samples and a fraction. */
struct SplitDelay
{
    int whole = 0;
    float fraction = 0.0f;
};

SplitDelay splitDelay(double delay, int length) noexcept
{
    const double maxDelay = static_cast<double>(std::max(length - 2, 0));
    if (!(delay >= 0.0)) // also catches NaN
        delay = 0.0;
    delay = std::min(delay, maxDelay);
    const auto whole = static_cast<int>(delay);
    return {whole, static_cast<float>(delay - whole)};
}

/** Linear interpolation between the samples `whole` and `whole + 1` behind the
    write position; both indices stay inside the line. */
inline float readSplit(const float* line, int length, int writeIndex, int whole, float fraction) noexcept
{
    int newer = writeIndex - whole;
    newer += newer < 0 ? length : 0;
    int older = newer - 1;
    older += older < 0 ? length : 0;
    const float a = line[newer];
    return a + (line[older] - a) * fraction;
}

/** One all-pass step: the line receives x + g v and the output is v. */
inline float allPass(float* line, int length, int writeIndex, const SplitDelay& delay, float gain,
                     float x) noexcept
{
    const float delayed = readSplit(line, length, writeIndex, delay.whole, delay.fraction);
    const float v = delayed - gain * x;
    line[writeIndex] = x + gain * v;
    return v;
}

/** Asks for the cache line holding `line[index]` ahead of its use. */
inline void prefetch(const float* line, int index) noexcept
{
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    // Written out: inside a function built for one processor level the
    // compiler's own prefetch may be left out altogether.
    __asm__ volatile("prefetcht0 %0" : : "m"(*reinterpret_cast<const char*>(line + index)));
#elif defined(__SSE__) || defined(_M_X64) || defined(_M_IX86)
    _mm_prefetch(reinterpret_cast<const char*>(line + index), _MM_HINT_T0);
#elif defined(__GNUC__)
    __builtin_prefetch(line + index);
#else
    juce::ignoreUnused(line, index);
#endif
}

/** The all-pass over a run whose reads all precede its writes: `read` is the
    newer sample of the first read, `write` the first place written. */
inline void allPassQuickRun(const float* __restrict read, float* __restrict write, float* __restrict x,
                            float fraction, float gain, int count) noexcept
{
    float echo[modulationStep];
#if TARNWHISTLE_HADAMARD_VECTOR_EXTENSIONS
    if (count == modulationStep || count == modulationStep / 2)
    {
        // A whole or half stretch, in vectors of eight written out: left to
        // itself the compiler sometimes lays these loops out sample by sample.
        for (int k = 0; k < count; k += 8)
        {
            HadamardLanes8 newer, older, in;
            std::memcpy(&newer, read + k, sizeof(newer));
            std::memcpy(&older, read + k - 1, sizeof(older));
            std::memcpy(&in, x + k, sizeof(in));
            const HadamardLanes8 v = newer + (older - newer) * fraction - gain * in;
            const HadamardLanes8 written = in + gain * v;
            std::memcpy(write + k, &written, sizeof(written));
            std::memcpy(x + k, &v, sizeof(v));
        }
        return;
    }
#endif
    for (int k = 0; k < count; ++k)
        echo[k] = read[k] + (read[k - 1] - read[k]) * fraction - gain * x[k];
    for (int k = 0; k < count; ++k)
    {
        write[k] = x[k] + gain * echo[k];
        x[k] = echo[k];
    }
}

/** The all-pass over the first `count` samples of a stretch whose echoes are
    read: the line receives x + g v at `write`, and x becomes v. */
inline void allPassFromEchoes(const std::array<float, modulationStep>& echo, float gain,
                              std::array<float, modulationStep>& x, float* __restrict write,
                              int count) noexcept
{
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k)
    {
        const float v = echo[k] - gain * x[k];
        write[k] = x[k] + gain * v;
        x[k] = v;
    }
}

/** One all-pass stage with a fixed delay over a run of samples, in place: the
    read positions advance with the write position instead of being recomputed. */
inline void allPassRun(float* line, int length, int writeIndex, const SplitDelay& delay, float gain, float* x,
                       int count) noexcept
{
    int newer = writeIndex - delay.whole;
    newer += newer < 0 ? length : 0;

    if (count <= modulationStep && delay.whole >= count && newer >= 1 && newer + count <= length &&
        writeIndex + count <= length)
    {
        // Every read precedes the run's writes and nothing wraps: the reads
        // first, then the writes, each a loop the compiler can vectorise.
        allPassQuickRun(line + newer, line + writeIndex, x, delay.fraction, gain, count);
        return;
    }

    int older = newer - 1;
    older += older < 0 ? length : 0;
    for (int k = 0; k < count; ++k)
    {
        const float a = line[newer];
        const float v = a + (line[older] - a) * delay.fraction - gain * x[k];
        line[writeIndex] = x[k] + gain * v;
        x[k] = v;
        writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1;
        newer = newer + 1 == length ? 0 : newer + 1;
        older = older + 1 == length ? 0 : older + 1;
    }
}

inline int wrapIncrement(int index, int length) noexcept
{
    ++index;
    return index >= length ? 0 : index;
}

inline double wrapPhase(double phase) noexcept
{
    if (phase >= fastmath::twoPi)
        phase = std::fmod(phase, fastmath::twoPi);
    return phase;
}

/** A one-pole y += (x - y) a run over a whole stretch at once. With p = 1 - a,
    y[k] = p y[k - 1] + a x[k]: the sums over one, two, four and eight samples
    back are folded in by doubling steps, and the state carried in from the
    stretch before weighs p^(k + 1) on sample k. */
struct OnePoleStretch
{
    float a = 0;
    alignas(64) std::array<float, modulationStep> carry{}; // p^(k + 1)

    /** p^span, for the doubling step of that span. */
    float pole(int span) const noexcept { return carry[static_cast<std::size_t>(span - 1)]; }

    static OnePoleStretch of(float a) noexcept
    {
        OnePoleStretch f;
        f.a = a;
        float left = 1.0f;
        for (auto& value : f.carry)
        {
            left *= 1.0f - a;
            value = left;
        }
        return f;
    }
};

#if TARNWHISTLE_HADAMARD_VECTOR_EXTENSIONS
typedef float StretchLanes __attribute__((vector_size(4 * modulationStep)));
typedef int StretchInts __attribute__((vector_size(4 * modulationStep)));
static_assert(modulationStep == 16, "the doubling steps below are written for stretches of sixteen");

// Lane k takes lane k - span of the second operand, or zero (from the first)
// where there is none.
const StretchInts stretchBack1{0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
const StretchInts stretchBack2{0, 1, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
const StretchInts stretchBack4{0, 1, 2, 3, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
const StretchInts stretchBack8{0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23};

/** The first `count` values from `from` as a stretch's lanes, zeros after them. */
__attribute__((always_inline)) inline void loadStretch(StretchLanes& lanes, const float* from,
                                                       int count) noexcept
{
    lanes = StretchLanes{};
    if (count == modulationStep)
        std::memcpy(&lanes, from, sizeof(lanes));
    else
        std::memcpy(&lanes, from, sizeof(float) * static_cast<std::size_t>(count));
}

/** The first `count` lanes of a stretch, stored from `to` on. */
__attribute__((always_inline)) inline void storeStretch(float* to, const StretchLanes& lanes,
                                                        int count) noexcept
{
    if (count == modulationStep)
        std::memcpy(to, &lanes, sizeof(lanes));
    else
        std::memcpy(to, &lanes, sizeof(float) * static_cast<std::size_t>(count));
}

/** `y` holds the stretch's input on the way in and the filter's output on the
    way out; the state carried on is the output at `last` (a stretch cut short
    has zeros past it, which nothing before it sees). */
__attribute__((always_inline)) inline void runOnePoleStretch(const OnePoleStretch& f, StretchLanes& y,
                                                             float& state,
                                                             std::size_t last = modulationStep - 1) noexcept
{
    const StretchLanes zero{};
    y *= f.a;
    y += f.pole(1) * __builtin_shuffle(zero, y, stretchBack1);
    y += f.pole(2) * __builtin_shuffle(zero, y, stretchBack2);
    y += f.pole(4) * __builtin_shuffle(zero, y, stretchBack4);
    y += f.pole(8) * __builtin_shuffle(zero, y, stretchBack8);
    StretchLanes carry;
    std::memcpy(&carry, f.carry.data(), sizeof(carry));
    y += carry * state;
    state = y[last];
}

/** The envelope follower over a stretch: it jumps up to a higher level e and
    falls towards a lower one as a one-pole, which (the pole p lying between 0
    and 1) is env[k] = max(e[k], p env[k - 1] + (1 - p) e[k]). Each step is a
    function max(A, P v + B) of the level before, and two such in a row are
    one again: max(A2, P2 A1 + B2, P2 P1 v + P2 B1 + B2). `e` holds the levels
    on the way in and the envelope on the way out. */
__attribute__((always_inline)) inline void runEnvelopeStretch(const OnePoleStretch& f, StretchLanes& e,
                                                              float& state,
                                                              std::size_t last = modulationStep - 1) noexcept
{
    const StretchLanes zero{};
    StretchLanes floor = e;
    StretchLanes offset = e * f.a;
    // A lane with no step that far back takes in zero: its offset never
    // exceeds its floor, so nothing changes there. Written out step by step:
    // a helper lambda would be built for the narrowest processor level
    // whatever its caller was built for.
    StretchLanes raised = f.pole(1) * __builtin_shuffle(zero, floor, stretchBack1) + offset;
    floor = raised > floor ? raised : floor;
    offset += f.pole(1) * __builtin_shuffle(zero, offset, stretchBack1);
    raised = f.pole(2) * __builtin_shuffle(zero, floor, stretchBack2) + offset;
    floor = raised > floor ? raised : floor;
    offset += f.pole(2) * __builtin_shuffle(zero, offset, stretchBack2);
    raised = f.pole(4) * __builtin_shuffle(zero, floor, stretchBack4) + offset;
    floor = raised > floor ? raised : floor;
    offset += f.pole(4) * __builtin_shuffle(zero, offset, stretchBack4);
    raised = f.pole(8) * __builtin_shuffle(zero, floor, stretchBack8) + offset;
    floor = raised > floor ? raised : floor;
    offset += f.pole(8) * __builtin_shuffle(zero, offset, stretchBack8);
    StretchLanes carry;
    std::memcpy(&carry, f.carry.data(), sizeof(carry));
    const StretchLanes carried = carry * state + offset;
    e = carried > floor ? carried : floor;
    state = e[last];
}
#endif
} // namespace

//==============================================================================
struct LateNetwork::BlockTerms
{
    float sr = 44100.0f;
    float bs = 1.0f;
    float D = 0, cN = 0, cP = 0, tN = 0, tP = 0, dN = 0, d13 = 0, cx = 0;
    float density = 0, spaceSize = 0;

    // Conditioner.
    float a1 = 0, a2 = 0, a4 = 0, inGainL = 0, release = 0, xm = 0, gLo = 0, gMid = 0, gHi = 0;
    float K = 0, wA = 0, wB = 0, envelopeSensitivity = 0, envelopeGain = 0;

    // Companion.
    float companionRoom = 0, companionDamping = 0, companionWidth = 0;
    float companionHighPass = 0, companionScale = 0, cm = 0;

    // Diffusers and network.
    float inGainD = 0, diffGain = 0, knee = 0, dryShare = 0, crossfeed = 0;
    std::array<std::array<SplitDelay, numDiffuserStages>, maxChannels> inputDelay{};
    std::array<float, numDiffuserStages> inputGain{};
    float dc = 0, tapOut = 0, gainF = 0, fbCap = 0, modRate = 0;
    alignas(64) std::array<float, numLines> dampingCoefficient{};
    alignas(64) std::array<float, numLines> decayExponent{}; // log2(0.001) / (RT sr)
    alignas(64) std::array<float, numLines> lineScale{};
    alignas(64) std::array<float, numLines> inject{};
    alignas(64) std::array<float, numLines> modulationSamples{};
    alignas(64) std::array<float, numLines> outputCoefficient{};
    alignas(64) std::array<float, numLines> outputAbsCoefficient{};
    std::array<std::array<double, numLines>, maxChannels> lineBase{};
    std::array<std::array<double, numDiffuserStages>, maxChannels> outputBase{};
    alignas(64) std::array<float, numLines> gainSlope{}; // ln2 * decayExponent

    /** The parts of each delay that hold for the whole block, split once. */
    struct ChannelLines
    {
        alignas(64) std::array<int, numLines> baseWhole{};
        alignas(64) std::array<float, numLines> baseFraction{};
        alignas(64) std::array<float, numLines> deviationLow{};
        alignas(64) std::array<float, numLines> deviationHigh{};
        alignas(64) std::array<float, numLines> exponentBase{}; // decayExponent * base
        std::array<int, numDiffuserStages> outWhole{};
        std::array<float, numDiffuserStages> outFraction{}, outLow{}, outHigh{}, outAmount{};
    };
    std::array<ChannelLines, maxChannels> lines{};

    std::array<float, numDiffuserStages> outputGain{};
    float aT = 0, aHi = 0, aLo = 0, bA = 0, bD = 0;
    OnePoleStretch toneStretch{}, bloomHighStretch{}, bloomLowStretch{};
    OnePoleStretch lowStretch1{}, lowStretch2{}, lowStretch4{}, envelopeStretch{};
    std::array<std::array<SplitDelay, numBloomStages>, maxChannels> bloomDelay{};
    std::array<float, numBloomStages> bloomGain{};
    float drive = 1, saturationNorm = 1, saturationMix = 0;

    // How far the modulation phases advance per sample.
    std::array<double, numLines> mainIncrement{}, secondIncrement{};
};

namespace
{
/** How an output diffuser stage runs its part of a stretch. */
enum class OutputRoad
{
    closedForm,       // one delay for the whole stretch, its fraction in closed form
    neighbouringRuns, // reads picked from two neighbouring runs, all before the writes
    plainOffsets,     // neither reads nor writes reach the line's end
    sampleBySample
};
} // namespace

/** What a channel's stretch works out before its first sample, from the state
    it starts in: its delays' positions and feedback gains, the tile of its
    reads, the output diffuser's delays, and the writes that wait for its end.
    A block that ends inside the stretch leaves the rest to the next block,
    which runs on from here: the work is done once a stretch, however the
    blocks cut it. */
struct LateNetwork::StretchPlan
{
    static constexpr int windowRows = modulationStep + 4;

    bool active = false;
    std::uint64_t stretch = 0;      // which stretch of the modulation's grid
    std::uint64_t termsVersion = 0; // the block terms it was made with
    float bs = 0.0f;                // and the block length's smoothing step
    int start = 0;                  // where in the stretch it starts
    int length = 0;                 // samples from there to the stretch's end
    int done = 0;                   // samples run so far
    int networkWrite = 0;           // the lines' write positions where it starts
    int outputWrite = 0;

    bool deferWrites = false, stepped = false, knownSteady = false, knownGlide = false;
    bool tileReads = false, steadyReads = false, wholeTile = false;

    // The lines' positions and gains in closed form, sample k counted from the plan's start.
    alignas(64) std::array<float, numLines> targetSlope{}, steadyFraction{}, glideGap{}, glideTracked{};
    alignas(64) std::array<int, numLines> steadyDelay{}, crossingLine{}, shortestDelay{};
    alignas(64) std::array<float, numLines> fbStep{}, feedbackTracked{}, feedbackGap{};
    alignas(64) std::array<float, modulationStep> feedbackRemainder{};

    alignas(64) float window[windowRows][numLines];
    alignas(64) float writes[modulationStep][numLines];
    alignas(64) std::array<float, numLines> writeCheck{};

    struct OutputStage
    {
        OutputRoad road = OutputRoad::sampleBySample;
        // The deviation, in closed form (tracked + k slope + gap remainder[k])
        // unless its target meets a bound: then sample by sample.
        bool stepped = false;
        float tracked = 0.0f, slope = 0.0f, gap = 0.0f;
        float fractionBase = 0.0f;
        int shortest = 0, longest = 0;
        int newestAt = 0; // where the newest reads start
        alignas(64) std::array<int, modulationStep> delays{};
        alignas(64) std::array<float, modulationStep> fractions{};
        alignas(64) std::array<float, modulationStep> deviation{};
    };
    std::array<OutputStage, numDiffuserStages> outputStages{};

    // The lines' positions and gains sample by sample, where the closed form
    // does not serve (last: the usual stretch does not touch them).
    alignas(64) int delayAt[modulationStep][numLines];
    alignas(64) float fractionAt[modulationStep][numLines];
    alignas(64) float feedbackAt[modulationStep][numLines];
    alignas(64) float deviationAt[modulationStep][numLines];
};

//==============================================================================
LateNetwork::LateNetwork()
    : stretchPlans{std::make_unique<StretchPlan>(), std::make_unique<StretchPlan>()},
      terms(std::make_unique<BlockTerms>())
{
    useSixteenLanes(true);
    reset();
}

LateNetwork::~LateNetwork() = default;

void LateNetwork::useSixteenLanes(bool allowed) noexcept
{
#if TARNWHISTLE_SIXTEEN_LANES
    // The same features that pick the widest build of the stretch, so the
    // sixteen-lane loop only ever runs in that build.
    sixteenLanes = allowed && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
                   __builtin_cpu_supports("avx512vl");
#else
    juce::ignoreUnused(allowed);
#endif
}

void LateNetwork::prepare(double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockCapacity = std::max(maximumBlockSize, 1);

    networkLength = static_cast<int>(std::ceil(2.35 * sampleRate)) + 4;
    inputLength = static_cast<int>(std::ceil(0.06 * sampleRate)) + 4;
    outputLength = static_cast<int>(std::ceil(0.18 * sampleRate)) + 4;
    bloomLength = static_cast<int>(std::ceil(0.02 * sampleRate)) + 4;

    const auto sizeOf = [](int count, int length) { return static_cast<std::size_t>(count * length); };
    for (int c = 0; c < maxChannels; ++c)
    {
        const auto ch = static_cast<std::size_t>(c);
        networkLines[ch].assign(sizeOf(numLines, networkLength), 0.0f);
        inputLines[ch].assign(sizeOf(numDiffuserStages, inputLength), 0.0f);
        outputLines[ch].assign(sizeOf(numDiffuserStages, outputLength), 0.0f);
        bloomLines[ch].assign(sizeOf(numBloomStages, bloomLength), 0.0f);
        conditioned[ch].assign(static_cast<std::size_t>(blockCapacity), 0.0f);
        companionBuffer[ch].assign(static_cast<std::size_t>(blockCapacity), 0.0f);
    }

    companion.setSampleRate(sampleRate);
    termsValid = false;
    smoothingBlockLength = 0;
    reset();
}

void LateNetwork::reset() noexcept
{
    for (auto* group : {&networkLines, &inputLines, &outputLines, &bloomLines})
        for (auto& line : *group)
            std::fill(line.begin(), line.end(), 0.0f);

    for (auto& state : channelState)
        state = ChannelState{};

    for (int j = 0; j < numLines; ++j)
    {
        const auto line = static_cast<std::size_t>(j);
        phaseMain[line] = 0.0;
        phaseSecond[line] = wrapPhase(0.6 * (j + 1));
    }
    for (int j = 0; j < numDiffuserStages; ++j)
        phaseOutput[static_cast<std::size_t>(j)] = 0.37 * j;
    evaluateModulation(modulationNow, outputModulationNow);

    smoothedSize = 1.0f;
    smoothedOutputTime = 1.0f;
    smoothedOutputGain = 0.35f;

    companion.reset();
    companionParametersSet = false;
    companionSilentSamples = 0;
    companionCleared = true;
    tailRates = {};
    tailCountdown = 0;
    loopGainFactor = 1.0f;
    termsValid = false;
    ++termsVersion;
    for (auto& plan : stretchPlans)
        plan->active = false;
    stretchPosition = 0;
    stretchNumber = 0;
}

float LateNetwork::bandDecaySeconds(const EngineTargets& t, int line) noexcept
{
    const float u = static_cast<float>(line) / 31.0f;
    return u <= 0.42f ? lerp(t.lowRt, t.midRt, clamp01(u / 0.42f))
                      : lerp(t.midRt, t.highRt, clamp01((u - 0.42f) / 0.58f));
}

float LateNetwork::getLineFeedback(int channel, int line) const noexcept
{
    return channelState[static_cast<std::size_t>(channel)].feedback[static_cast<std::size_t>(line)];
}

double LateNetwork::getLineDelaySamples(int channel, int line) const noexcept
{
    const auto& state = channelState[static_cast<std::size_t>(channel)];
    const auto j = static_cast<std::size_t>(line);
    return state.base[j] + static_cast<double>(state.deviation[j]);
}

float LateNetwork::getLineLoopGain(int channel, int line) const noexcept
{
    return getLineFeedback(channel, line) * loopGainFactor;
}

double LateNetwork::TailRates::secondsFor(double rangeDb) const noexcept
{
    return std::max(rangeDb, 0.0) * std::max(input + network + output, companion);
}

double LateNetwork::getTailSeconds(double rangeDb) const noexcept
{
    return tailRates.secondsFor(rangeDb);
}

double LateNetwork::estimateTailSeconds(const EngineTargets& targets, double rangeDb) const noexcept
{
    if (networkLength <= 0)
        return 0.0;
    BlockTerms b;
    makeBlockTerms(targets, smoothedTargets(targets), b);
    return measureTailRates(b, false).secondsFor(rangeDb);
}

LateNetwork::TailRates LateNetwork::measureTailRates(const BlockTerms& b, bool fromState) const noexcept
{
    // Seconds per decibel of a loop of `samples` with gain `gain` once round it.
    const double sr = sampleRate;
    const auto rate = [sr](double samples, double gain)
    {
        gain = std::clamp(gain, 1.0e-9, 0.999999);
        return samples / sr / (-20.0 * std::log10(gain));
    };

    TailRates rates;
    const double longestLine = static_cast<double>(std::max(networkLength - 2, 8));
    for (std::size_t c = 0; c < maxChannels; ++c)
    {
        const auto& state = channelState[c];
        // The all-passes of each diffuser ring one after the other.
        double input = 0.0, output = 0.0;
        for (std::size_t j = 0; j < numDiffuserStages; ++j)
        {
            const auto& in = b.inputDelay[c][j];
            input += rate(in.whole + 1.0, b.inputGain[j]);
            const double base = b.outputBase[c][j];
            output += rate(std::min(base * 1.015 + 1.0, static_cast<double>(outputLength)), b.outputGain[j]);
        }
        double bloom = 0.0;
        for (std::size_t j = 0; j < numBloomStages; ++j)
            bloom += rate(b.bloomDelay[c][j].whole + 1.0, b.bloomGain[j]);

        // The lines all feed each other through the mix, so what rings is the
        // network as one loop: its loss per second is the lines' losses per
        // pass over their delays together. Each line counts at the longest
        // delay its modulation takes it to (where a line held at the feedback
        // cap falls slowest), with the feedback it has now if that is larger,
        // and with the largest gain of its damping low-pass and DC blocker.
        double totalDelay = 0.0, totalLossDb = 0.0;
        for (std::size_t j = 0; j < numLines; ++j)
        {
            double deviation = 1.36 * static_cast<double>(b.modulationSamples[j]);
            if (fromState && state.primed)
                deviation = std::max(deviation, static_cast<double>(state.deviation[j]));
            const double delay = std::clamp(b.lineBase[c][j] + deviation, 8.0, longestLine);
            double feedback = std::clamp(static_cast<double>(b.lineScale[j]) *
                                             std::exp2(static_cast<double>(b.decayExponent[j]) * delay),
                                         0.28, static_cast<double>(b.fbCap));
            if (fromState)
                feedback = std::max(feedback, static_cast<double>(state.feedback[j]));
            const double loopGain = std::clamp(feedback * static_cast<double>(b.gainF) *
                                                   dampingPeakGain(b.dampingCoefficient[j], b.dc),
                                               1.0e-9, 0.999999);
            // The read is one sample further back at most.
            totalDelay += delay + 1.0;
            totalLossDb += -20.0 * std::log10(loopGain);
        }
        const double network = totalDelay / sr / totalLossDb;
        rates.input = std::max(rates.input, input);
        rates.network = std::max(rates.network, network);
        rates.output = std::max(rates.output, output + bloom);

        // The companion: its longest comb at its feedback, then its four all-passes.
        const double scale = sr / 44100.0;
        const double combFeedback = static_cast<double>(b.companionRoom) * 0.28 + 0.7;
        double companionRing = rate((1617.0 + 23.0) * scale, combFeedback);
        for (const double tuning : {556.0, 441.0, 341.0, 225.0})
            companionRing += rate((tuning + 23.0) * scale, 0.5);
        rates.companion = std::max(rates.companion, companionRing + bloom);
    }
    return rates;
}

//==============================================================================
TARNWHISTLE_WIDEST_VECTORS void LateNetwork::evaluateModulation(std::array<float, numLines>& network,
                                     std::array<float, numDiffuserStages>& output) const noexcept
{
    // The phases are brought into float range first and the sines taken in a
    // loop of their own: mixed with the double arithmetic the sines stay scalar.
    constexpr double pi = 3.14159265358979323846;
    alignas(64) std::array<float, numLines> main{}, second{};
    for (std::size_t j = 0; j < numLines; ++j)
    {
        main[j] = static_cast<float>(phaseMain[j] - pi);
        second[j] = static_cast<float>(phaseSecond[j] - pi);
    }
    for (std::size_t j = 0; j < numLines; ++j)
        network[j] = 0.35f * -fastmath::sinInRange(second[j]) + -fastmath::sinInRange(main[j]);
    for (std::size_t j = 0; j < numDiffuserStages; ++j)
        output[j] = fastmath::sinOfWrappedPhase(phaseOutput[j]);
}

TARNWHISTLE_WIDEST_VECTORS void LateNetwork::advanceModulation(const BlockTerms& b, int samples) noexcept
{
    // A stretch advances a phase by far less than a turn, so one subtraction
    // wraps it (exactly as the remainder would).
    const auto count = static_cast<double>(samples);
    for (std::size_t j = 0; j < numLines; ++j)
    {
        const double main = phaseMain[j] + count * b.mainIncrement[j];
        const double second = phaseSecond[j] + count * b.secondIncrement[j];
        phaseMain[j] = main >= fastmath::twoPi ? main - fastmath::twoPi : main;
        phaseSecond[j] = second >= fastmath::twoPi ? second - fastmath::twoPi : second;
    }
    for (std::size_t j = 0; j < numDiffuserStages; ++j)
        phaseOutput[j] = wrapPhase(phaseOutput[j] + count * 0.71 * b.mainIncrement[j]);
    evaluateModulation(modulationNext, outputModulationNext);
}

void LateNetwork::processLateNetwork(const EngineTargets& targets, const float* const* lateFeed,
                                     float* const* lateOutput, int numSamples, int channels) noexcept
{
    channels = std::clamp(channels, 1, maxChannels);
    if (numSamples <= 0)
        return;

    if (blockCapacity <= 0 || networkLength <= 0)
    {
        for (int c = 0; c < channels; ++c)
            std::fill(lateOutput[c], lateOutput[c] + numSamples, 0.0f);
        return;
    }

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min(blockCapacity, numSamples - done);
        const float* feed[maxChannels]{};
        float* out[maxChannels]{};
        for (int c = 0; c < channels; ++c)
        {
            feed[c] = lateFeed[c] + done;
            out[c] = lateOutput[c] + done;
        }
        processChunk(targets, feed, out, n, channels);
        done += n;
    }
}

LateNetwork::Smoothed LateNetwork::smoothedTargets(const EngineTargets& t) noexcept
{
    const float spaceSize = t.spaceSize, density = t.density, dry = t.diffuserDryShare;
    const float dN = clamp01((t.decaySeconds - 0.75f) / 11.25f);
    const float cx = std::max(t.companionScale - 1.0f, 0.0f);
    Smoothed s;
    s.size = clampTo(clampTo(0.08f * spaceSize + 1.0f + 0.12f * dN + 0.06f * density, 0.96f, 1.24f) *
                         t.networkSizeScale,
                     0.36f, 1.7f);
    s.outputTime =
        clampTo(clampTo(0.16f * density + 0.98f + 0.12f * dN + 0.12f * spaceSize + 0.06f * cx, 0.92f, 1.26f) *
                    t.outputDiffuserTimeScale,
                0.82f, 1.88f);
    s.outputGain = clampTo(0.1f * (1.0f - dry) + 0.36f + 0.08f * density + 0.05f * t.modulationHint +
                               0.04f * spaceSize + 0.05f * cx,
                           0.28f, 0.66f);
    return s;
}

LateNetwork::BlockTerms& LateNetwork::blockTermsFor(const EngineTargets& t, const Smoothed& smoothed) noexcept
{
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    const bool changed = !same(t, termsTargets) || !same(smoothed, termsSmoothed);
    // Terms worked out again from the same values (after they were dropped)
    // leave a stretch under way running on.
    if (changed)
        ++termsVersion;
    if (changed || !termsValid)
    {
        makeBlockTerms(t, smoothed, *terms);
        termsTargets = t;
        termsSmoothed = smoothed;
        termsValid = true;
    }
    return *terms;
}

void LateNetwork::makeBlockTerms(const EngineTargets& t, const Smoothed& smoothed,
                                 BlockTerms& b) const noexcept
{
    const double srd = sampleRate;
    const float sr = static_cast<float>(srd);
    b.sr = sr;
    const auto onePole = [sr](float hz)
    { return 1.0f - std::exp(-2.0f * fastmath::pi * clampTo(hz, 5.0f, 0.45f * sr) / sr); };

    const float spaceSize = t.spaceSize, density = t.density;
    b.spaceSize = spaceSize;
    b.density = density;
    const float D = clamp01(t.distance / 20.0f);
    const float cN = std::max(-t.clarity, 0.0f), cP = std::max(t.clarity, 0.0f);
    const float tN = std::max(-t.transient, 0.0f), tP = std::max(t.transient, 0.0f);
    const float dN = clamp01((t.decaySeconds - 0.75f) / 11.25f);
    const float d13 = clamp01((t.decaySeconds - 3.0f) / 13.0f);
    const float cx = std::max(t.companionScale - 1.0f, 0.0f);
    const float dry = t.diffuserDryShare;
    b.D = D, b.cN = cN, b.cP = cP, b.tN = tN, b.tP = tP, b.dN = dN, b.d13 = d13, b.cx = cx;

    // Conditioner.
    b.a1 = onePole(
        clampTo(160.0f * spaceSize + 170.0f + 100.0f * density - 55.0f * D - 30.0f * cN, 90.0f, 650.0f));
    b.a2 = onePole(
        clampTo(1800.0f * cP + 1800.0f + 700.0f * spaceSize - 700.0f * D - 220.0f * cN, 1000.0f, 6800.0f));
    b.a4 = onePole(clampTo(46.0f * density + 48.0f + 24.0f * spaceSize - 16.0f * D, 24.0f, 220.0f));
    b.inGainL =
        clampTo(0.14f * spaceSize + 1.08f + 0.06f * density - 0.02f * D, 0.96f, 1.34f) * t.lateInputDrive;
    b.release = std::exp(-1.0f / (std::max(3.4f * t.envelopeReleaseMs * 0.001f, 0.01f) * sr));
    b.xm = clampTo(0.16f * t.width + 0.16f + 0.12f * t.stereoWidth, 0.12f, 0.42f);
    b.gLo = clampTo(0.1f * spaceSize + 0.18f + 0.08f * cN + 0.05f * (1.0f - density), 0.16f, 0.4f);
    b.gMid = clampTo(0.08f * density + 0.78f + 0.04f * cP - 0.06f * cN, 0.62f, 0.92f);
    b.gHi = clampTo(0.08f * cP + 0.04f - 0.04f * cN, 0.02f, 0.14f);
    b.K = clampTo(0.28f * spaceSize + 1.34f + 0.18f * density + 0.12f * t.lateGain, 1.2f, 2.2f);
    b.wA = clampTo(0.18f * spaceSize + 0.2f + 0.06f * density + 0.1f * cN + 0.1f * tN, 0.14f, 0.62f);
    b.wB = clampTo(0.22f * tP + 0.18f - 0.08f * tN + 0.06f * (1.0f - density) + 0.06f * cP, 0.12f, 0.52f);
    b.envelopeSensitivity = 0.9f * t.lateInputDrive + 2.2f + 0.5f * density;
    b.envelopeGain = 0.12f * spaceSize + 0.92f + 0.1f * density;

    // Companion.
    b.companionRoom =
        clampTo(0.18f * spaceSize + 0.48f + 0.2f * dN + 0.1f * density + 0.04f * cx, 0.38f, 0.96f);
    b.companionDamping =
        clampTo(0.08f * (1.0f - density) + 0.5f + 0.1f * cN - 0.08f * cP - 0.08f * dN, 0.3f, 0.8f);
    b.companionWidth = clampTo(0.48f * t.width + 0.4f + 0.18f * t.stereoWidth, 0.35f, 1.0f);
    b.companionHighPass = onePole(clampTo(
        24.0f * (1.0f - density) + 36.0f * spaceSize + 40.0f + 10.0f * cP - 16.0f * cN, 24.0f, 120.0f));
    b.companionScale =
        clampTo(0.52f + 0.12f * spaceSize + 0.08f * dN + 0.06f * density + 0.08f * cN, 0.42f, 0.88f);
    b.cm = clampTo(0.06f * spaceSize + 0.12f + 0.05f * dN + 0.08f * density + 0.03f * cx, 0.1f, 0.3f);

    // Network block terms.
    const float F = clampTo(
        (2400.0f + 650.0f * spaceSize + 900.0f * cP - 700.0f * D - 1100.0f * cN + 900.0f * (1.0f - dry)) *
            t.dampingScale,
        1400.0f, 7600.0f);
    const float B =
        clamp01(0.3f * clamp01((t.decayScale - 1.18f) / 2.12f) + 0.36f * d13 +
                0.18f * clamp01((0.34f - dry) / 0.24f) + 0.1f * clamp01((t.modulationDepth - 1.05f) / 0.9f) +
                0.06f * std::max(spaceSize - 0.5f, 0.0f));
    b.tapOut = clampTo(0.08f * dN + 0.98f + 0.06f * spaceSize + 0.04f * density - 0.06f * B, 0.88f, 1.18f);
    b.inGainD = clampTo(0.04f * spaceSize + 1.0f + 0.04f * density, 0.96f, 1.12f);
    b.diffGain = clampTo(0.1f * (1.0f - dry) + 1.04f + 0.04f * dN - 0.1f * B, 0.98f, 1.24f);
    b.knee = std::max(clampTo(0.94f - 0.16f * B + 0.04f * dry, 0.74f, 1.02f), 0.05f);
    b.dryShare = dry;
    b.crossfeed = t.diffuserCrossfeed;
    const float modMs = clampTo(0.2f * (1.0f - dry) + 0.14f + 0.1f * t.modulationHint + 0.08f * spaceSize +
                                    0.08f * d13 - 0.05f * density,
                                0.08f, 1.1f);
    b.modRate = clampTo(
        0.016f * (1.0f - density) + 0.026f * t.modulationHint + 0.045f + 0.008f * spaceSize, 0.035f, 0.12f);
    b.dc = std::exp(-2.0f * fastmath::pi *
                    clampTo(8.0f * (1.0f - dry) + 12.0f * spaceSize + 14.0f + 8.0f * cN, 8.0f, 42.0f) / sr);
    b.aT = onePole(clampTo(800.0f * cP + 2200.0f + 300.0f * spaceSize - 500.0f * cN, 1200.0f, 5200.0f));
    b.aHi = onePole(clampTo(
        130.0f * t.bloomBody + 360.0f + 110.0f * cN - 60.0f * cP + 40.0f * (1.0f - density), 220.0f, 720.0f));
    b.aLo = onePole(clampTo(28.0f * t.bloomDrive + 64.0f + 18.0f * cN - 8.0f * cP, 42.0f, 120.0f));
    b.toneStretch = OnePoleStretch::of(b.aT);
    b.lowStretch1 = OnePoleStretch::of(b.a1);
    b.lowStretch2 = OnePoleStretch::of(b.a2);
    b.lowStretch4 = OnePoleStretch::of(b.a4);
    b.envelopeStretch = OnePoleStretch::of(1.0f - b.release);
    b.bloomHighStretch = OnePoleStretch::of(b.aHi);
    b.bloomLowStretch = OnePoleStretch::of(b.aLo);
    b.bA =
        clampTo(0.22f * t.bloomBody + 0.1f + 0.18f * t.bloomDrive + 0.14f * t.bloomSpread + 0.06f * spaceSize,
                0.1f, 0.56f);
    b.bD = clampTo(0.1f * t.bloomDrive + 0.04f + 0.08f * t.bloomBody + 0.04f * cN, 0.03f, 0.22f);
    b.gainF = clampTo(0.05f * cN + 0.08f * spaceSize + 1.02f - 0.04f * cP, 0.98f, 1.12f);
    const float rtF1 = (0.18f * dN + 0.92f + 0.16f * spaceSize + 0.14f * cx) * t.decayScale;
    const float rtF2 = 0.14f * spaceSize + 1.0f + 0.12f * dN;
    const float fbScale = 0.9f - 0.08f * spaceSize + 0.08f * (1.0f - dry) + 0.12f * t.modulationHint;
    const float fbCap =
        clampTo(0.02f * dN + 0.968f + 0.01f * spaceSize + 0.008f * (1.0f - dry) + 0.004f * cx, 0.95f, 0.996f);
    // The damping step scales each line by gainF inside the loop, so the cap
    // bounds the product: otherwise a line at the cap with gainF above 1 has a
    // loop gain above 1 and rings up on its own.
    b.fbCap = std::min(fbCap, fbCap / b.gainF);
    const float wMod = 0.8f * t.width + 0.2f;
    const double msToSamples = srd / 1000.0;

    for (int j = 0; j < numLines; ++j)
    {
        const auto line = static_cast<std::size_t>(j);
        const float u = static_cast<float>(j) / 31.0f;
        const float f = lineFactor[line];
        const float corner = clampTo((0.16f * u + 0.88f) * F * (0.06f * f + 0.97f), 800.0f, 11000.0f);
        b.dampingCoefficient[line] = onePole(corner);

        const float floorSeconds = clampTo((0.24f * u + 0.88f) * t.lowDecaySeconds, 0.55f, 16.0f);
        const float rt = bandDecaySeconds(t, j);
        float RT = std::max(
            clampTo(std::max(rt * clampTo(rtF1, 0.86f, 1.9f) * clampTo(rtF2, 0.9f, 1.28f), floorSeconds),
                    0.55f, 16.0f),
            0.28f);
        if (!fastmath::isFinite(RT))
            RT = 0.55f;
        b.decayExponent[line] = static_cast<float>(std::log2(0.001) / (static_cast<double>(RT) * srd));
        b.lineScale[line] = (0.1f * u + 0.9f) * clampTo(fbScale, 0.76f, 1.02f) * (0.04f * u + 0.96f);
        b.inject[line] = 0.01f * (1.0f - u) + 0.08f + 0.016f * density;
        b.modulationSamples[line] =
            static_cast<float>((0.1 * j + 0.3) * static_cast<double>(modMs) * msToSamples);

        const float s8 = 1.0f / std::sqrt(8.0f);
        float coefficient = 0.16f * 0.85f / std::sqrt(32.0f);
        float absCoefficient = 0.0f;
        if (j < 8)
        {
            coefficient += 0.52f * 0.88f * s8;
            absCoefficient = 0.52f * 0.12f * s8;
        }
        else if (j < 16)
            coefficient += 0.3f * s8;
        else
            coefficient += 0.04f / 4.0f;
        b.outputCoefficient[line] = coefficient * b.tapOut;
        b.outputAbsCoefficient[line] = absCoefficient * b.tapOut;
    }

    for (int c = 0; c < maxChannels; ++c)
    {
        const auto ch = static_cast<std::size_t>(c);
        const float s = c == 0 ? -1.0f : 1.0f;
        const float sideDepth = s * t.modulationDepth * wMod;
        for (int j = 0; j < numLines; ++j)
        {
            const auto line = static_cast<std::size_t>(j);
            const double m = 1.0 + (0.006 * j + 0.01) * static_cast<double>(sideDepth);
            double base =
                m * static_cast<double>(smoothed.size) * lineMs[line] * lineFactor[line] * msToSamples;
            if (!std::isfinite(base))
                base = 8.0;
            b.lineBase[ch][line] = base;
        }
        for (int j = 0; j < numDiffuserStages; ++j)
        {
            const auto stage = static_cast<std::size_t>(j);
            const float u = static_cast<float>(j) / 5.0f;
            const double inputMs = (1.0 + 0.3 * t.inputDiffuserSkew * (u - 0.5)) * t.inputDiffuserTimeScale *
                                   inputDiffuserMs[stage] * (1.0 + (0.006 * j + 0.01) * sideDepth);
            b.inputDelay[ch][stage] = splitDelay(inputMs * msToSamples, inputLength);

            const double outputMs = static_cast<double>(outputDiffuserMs[stage]) * smoothed.outputTime *
                                    outputDiffuserFactor[stage] * (1.0 + (0.004 * j + 0.006) * sideDepth);
            double base = outputMs * msToSamples;
            if (!std::isfinite(base))
                base = 3.0;
            b.outputBase[ch][stage] = base;
        }
        for (int j = 0; j < numBloomStages; ++j)
        {
            const auto stage = static_cast<std::size_t>(j);
            const double ms =
                ((0.06 * j + 0.1) * s * t.bloomSpread + 1.0) * (0.45 * t.bloomBody + 1.0) * bloomMs[stage];
            const double samples = std::clamp(ms * msToSamples, 3.0, static_cast<double>(bloomLength - 2));
            b.bloomDelay[ch][stage] = splitDelay(samples, bloomLength);
        }
    }
    for (int j = 0; j < numDiffuserStages; ++j)
    {
        const auto stage = static_cast<std::size_t>(j);
        const float u = static_cast<float>(j) / 5.0f;
        b.inputGain[stage] =
            clampTo(t.inputDiffusion - 0.05f * static_cast<float>(j) + 0.03f * u * density, 0.18f, 0.82f);
        b.outputGain[stage] = clampTo(smoothed.outputGain - 0.04f * u + 0.02f * density, 0.18f, 0.58f);
    }
    for (int j = 0; j < numBloomStages; ++j)
        b.bloomGain[static_cast<std::size_t>(j)] =
            clampTo(0.18f * t.bloomBody + 0.12f + 0.08f * t.bloomSpread - 0.03f * static_cast<float>(j),
                    0.08f, 0.54f);
    b.drive = clampTo(3.2f * t.bloomDrive + 1.0f + 0.8f * t.bloomBody, 1.0f, 4.8f);
    b.saturationNorm = 1.0f / std::max(std::tanh(b.drive), 0.001f);
    b.saturationMix = clampTo(0.48f * t.bloomDrive + 0.24f + 0.16f * t.bloomBody, 0.0f, 0.88f);

    // Each delay's block-constant part, split once.
    for (std::size_t c = 0; c < maxChannels; ++c)
    {
        auto& split = b.lines[c];
        for (std::size_t j = 0; j < numLines; ++j)
        {
            const double base = b.lineBase[c][j];
            const double whole = std::floor(base);
            split.baseWhole[j] = static_cast<int>(whole);
            split.baseFraction[j] = static_cast<float>(base - whole);
            split.deviationLow[j] = static_cast<float>(8.0 - base);
            split.deviationHigh[j] = static_cast<float>(static_cast<double>(networkLength - 2) - base);
            split.exponentBase[j] = static_cast<float>(static_cast<double>(b.decayExponent[j]) * base);
        }
        for (std::size_t j = 0; j < numDiffuserStages; ++j)
        {
            const double base = b.outputBase[c][j];
            const double whole = std::floor(base);
            split.outWhole[j] = static_cast<int>(whole);
            split.outFraction[j] = static_cast<float>(base - whole);
            split.outLow[j] = static_cast<float>(3.0 - base);
            split.outHigh[j] = static_cast<float>(static_cast<double>(outputLength - 2) - base);
            split.outAmount[j] = static_cast<float>(0.015 * base);
        }
    }
    for (std::size_t j = 0; j < numLines; ++j)
        b.gainSlope[j] = b.decayExponent[j] * 0.693147180559945309f;

    // The modulation rate is a block term; the phases advance by it.
    const double increment = static_cast<double>(b.modRate) * fastmath::twoPi / srd;
    for (std::size_t j = 0; j < numLines; ++j)
    {
        b.mainIncrement[j] = (0.16 * static_cast<double>(j) + 0.78 + 0.12 * lineFactor[j]) * increment;
        b.secondIncrement[j] = (0.04 * static_cast<double>(j) + 1.41) * b.mainIncrement[j];
    }
}

void LateNetwork::processChunk(const EngineTargets& t, const float* const* feed, float* const* out, int n,
                               int channels) noexcept
{
    // Smoothed values move once per block.
    if (n != smoothingBlockLength)
    {
        smoothingStep = 1.0f - std::exp(-static_cast<float>(n) / (0.005f * static_cast<float>(sampleRate)));
        smoothingBlockLength = n;
    }
    const float bs = smoothingStep;
    const auto smooth = [bs](float& value, float target)
    {
        value += (target - value) * bs;
        if (std::abs(target - value) < 1.0e-4f || !fastmath::isFinite(value))
            value = target;
    };
    const Smoothed goal = smoothedTargets(t);
    smooth(smoothedSize, goal.size);
    smooth(smoothedOutputTime, goal.outputTime);
    smooth(smoothedOutputGain, goal.outputGain);

    BlockTerms& b = blockTermsFor(t, {smoothedSize, smoothedOutputTime, smoothedOutputGain});
    b.bs = bs;
    loopGainFactor = b.gainF;

    // A stretch run part of the way on other terms, or on another block
    // length's smoothing step, is settled where it stands; its rest starts
    // afresh from there.
    for (int c = 0; c < maxChannels; ++c)
    {
        const auto& plan = *stretchPlans[static_cast<std::size_t>(c)];
        if (plan.active && (plan.termsVersion != termsVersion || !(plan.bs == bs)))
            settleStretch(c);
    }

    // Rebase each line's deviation on this block's base so the delay itself is
    // unchanged; while the terms (and with them the base) hold still there is
    // nothing to do.
    for (int c = 0; c < channels; ++c)
    {
        auto& state = channelState[static_cast<std::size_t>(c)];
        if (state.rebasedOn == termsVersion)
            continue;
        state.rebasedOn = termsVersion;
        const auto& lineBase = b.lineBase[static_cast<std::size_t>(c)];
        const auto& outputBase = b.outputBase[static_cast<std::size_t>(c)];
        if (state.base == lineBase && state.outputBase == outputBase)
            continue;
        for (std::size_t j = 0; j < numLines; ++j)
        {
            const auto rebased = static_cast<float>(state.base[j] + state.deviation[j] - lineBase[j]);
            state.deviation[j] = std::isfinite(rebased) ? rebased : 0.0f;
            state.base[j] = lineBase[j];
        }
        for (std::size_t j = 0; j < numDiffuserStages; ++j)
        {
            const auto rebased =
                static_cast<float>(state.outputBase[j] + state.outputDeviation[j] - outputBase[j]);
            state.outputDeviation[j] = std::isfinite(rebased) ? rebased : 0.0f;
            state.outputBase[j] = outputBase[j];
        }
    }

    // The tail is what the host is told; a few times a second is plenty.
    tailCountdown -= n;
    if (tailCountdown <= 0)
    {
        tailRates = measureTailRates(b, true);
        tailCountdown = static_cast<int>(0.1 * sampleRate);
    }

    runConditioner(b, feed, n, channels);
    runCompanion(b, n, channels);

    // The diffuser input, guarded: the cross-feed needs both channels of it.
    for (int c = 0; c < channels; ++c)
    {
        auto* x = conditioned[static_cast<std::size_t>(c)].data();
        for (int i = 0; i < n; ++i)
            x[i] = fastmath::isFinite(x[i]) ? clampTo(b.inGainD * x[i], -2.0f, 2.0f) : 0.0f;
    }

    // The modulation is evaluated exactly on a grid of stretches that runs on
    // across blocks: a block that ends inside a stretch leaves its rest to the
    // next block.
    for (int start = 0; start < n;)
    {
        if (stretchPosition == 0)
            advanceModulation(b, modulationStep);
        const int count = std::min(modulationStep - stretchPosition, n - start);
        for (int c = 0; c < channels; ++c)
            runChannel(b, c, channels == 2 ? 1 - c : c, start, count, out[c]);
        start += count;
        stretchPosition += count;
        if (stretchPosition == modulationStep)
        {
            modulationNow = modulationNext;
            outputModulationNow = outputModulationNext;
            stretchPosition = 0;
            ++stretchNumber;
        }
    }
}

TARNWHISTLE_WIDEST_VECTORS void LateNetwork::runConditioner(const BlockTerms& b, const float* const* feed, int n,
                                                            int channels) noexcept
{
    struct Filters
    {
        float lp1, lp2, lp4, env;
    };
    const float attackRelease = 1.0f - b.release;
    const float gainScale = b.K * b.inGainL;
    const auto step = [&b, attackRelease, gainScale](Filters& f, float x)
    {
        f.lp1 += (x - f.lp1) * b.a1;
        f.lp2 += (x - f.lp2) * b.a2;
        const float y = b.gLo * f.lp1 + b.gMid * (f.lp2 - f.lp1) + b.gHi * (x - f.lp2);
        f.lp4 += (y - f.lp4) * b.a4;
        // Both ways worked out first, so the choice is a select rather than
        // a branch that noise would send either way at random.
        const float e = clamp01(std::abs(x) * b.envelopeSensitivity);
        const float released = f.env + (e - f.env) * attackRelease;
        f.env = e < f.env ? released : e;
        const float gain = clampTo(0.24f * e + 0.62f + b.envelopeGain * f.env, 0.42f, 1.36f);
        return gainScale * gain * ((f.lp4 * b.wA + y * (1.0f - b.wA)) * (1.0f - b.wB) + x * b.wB);
    };

    std::array<Filters, maxChannels> filters{};
    for (std::size_t c = 0; c < maxChannels; ++c)
    {
        const auto& s = channelState[c];
        filters[c] = {s.lp1, s.lp2, s.lp4, s.envelope};
    }

    int done = 0;
#if TARNWHISTLE_HADAMARD_VECTOR_EXTENSIONS
    // Whole stretches of sixteen: every filter, a chain from sample to sample,
    // runs over the stretch in doubling steps instead.
    // A short block's stretch runs the same way with zeros after its end,
    // which nothing before them sees; only a very short one steps sample by
    // sample instead.
    constexpr int shortestStretch = 4;
    for (; n - done >= shortestStretch; done += modulationStep)
    {
        const int count = std::min(modulationStep, n - done);
        const auto last = static_cast<std::size_t>(count - 1);
        StretchLanes x[maxChannels]{};
        for (int c = 0; c < channels; ++c)
        {
            loadStretch(x[c], feed[c] + done, count);
            const StretchLanes zero{};
            x[c] = x[c] - x[c] == zero ? x[c] : zero;
        }
        if (channels == 2)
        {
            const StretchLanes l = x[0], r = x[1];
            x[0] = (l + r) * 0.5f * b.xm + (1.0f - b.xm) * l;
            x[1] = (r + l) * 0.5f * b.xm + (1.0f - b.xm) * r;
        }
        for (int c = 0; c < channels; ++c)
        {
            auto& f = filters[static_cast<std::size_t>(c)];
            StretchLanes lp1 = x[c], lp2 = x[c];
            runOnePoleStretch(b.lowStretch1, lp1, f.lp1, last);
            runOnePoleStretch(b.lowStretch2, lp2, f.lp2, last);
            const StretchLanes y = b.gLo * lp1 + b.gMid * (lp2 - lp1) + b.gHi * (x[c] - lp2);
            StretchLanes lp4 = y;
            runOnePoleStretch(b.lowStretch4, lp4, f.lp4, last);
            StretchLanes e = x[c] * b.envelopeSensitivity;
            e = (StretchLanes)((StretchInts)e & 0x7fffffff);
            e = e < 1.0f ? e : StretchLanes{} + 1.0f;
            const StretchLanes level = e;
            runEnvelopeStretch(b.envelopeStretch, e, f.env, last);
            StretchLanes gain = 0.24f * level + 0.62f + b.envelopeGain * e;
            gain = gain > 0.42f ? gain : StretchLanes{} + 0.42f;
            gain = gain < 1.36f ? gain : StretchLanes{} + 1.36f;
            const StretchLanes result =
                gainScale * gain * ((lp4 * b.wA + y * (1.0f - b.wA)) * (1.0f - b.wB) + x[c] * b.wB);
            storeStretch(conditioned[static_cast<std::size_t>(c)].data() + done, result, count);
        }
    }
    done = std::min(done, n);
#endif
    if (channels == 2)
    {
        // Both channels side by side: each filter is a chain from sample to
        // sample, and two chains overlap where one would wait.
        const float* left = feed[0];
        const float* right = feed[1];
        float* outLeft = conditioned[0].data();
        float* outRight = conditioned[1].data();
        for (int i = done; i < n; ++i)
        {
            const float l = finiteOrZero(left[i]), r = finiteOrZero(right[i]);
            const float xl = (l + r) * 0.5f * b.xm + (1.0f - b.xm) * l;
            const float xr = (r + l) * 0.5f * b.xm + (1.0f - b.xm) * r;
            outLeft[i] = step(filters[0], xl);
            outRight[i] = step(filters[1], xr);
        }
    }
    else
    {
        const float* self = feed[0];
        float* result = conditioned[0].data();
        for (int i = done; i < n; ++i)
            result[i] = step(filters[0], finiteOrZero(self[i]));
    }

    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        auto& f = filters[c];
        // The feed is finite, but one near the float range's end could still
        // overflow a state; none may carry that on.
        if (!fastmath::isFinite(f.lp1 + f.lp2 + f.lp4 + f.env))
            f = {};
        auto& s = channelState[c];
        s.lp1 = f.lp1, s.lp2 = f.lp2, s.lp4 = f.lp4, s.envelope = f.env;
    }
}

void LateNetwork::runCompanion(const BlockTerms& b, int n, int channels) noexcept
{
    const auto changed = [](float a, float c) { return std::abs(a - c) > 0.001f; };
    if (!companionParametersSet || changed(b.companionRoom, companionParameters.roomSize) ||
        changed(b.companionDamping, companionParameters.damping) ||
        changed(b.companionWidth, companionParameters.width))
    {
        companionParameters.roomSize = b.companionRoom;
        companionParameters.damping = b.companionDamping;
        companionParameters.wetLevel = 1.0f;
        companionParameters.dryLevel = 0.0f;
        companionParameters.width = b.companionWidth;
        companionParameters.freezeMode = 0.0f;
        companion.setParameters(companionParameters);
        // The first settings since a reset hold from the first sample: a ramp
        // from the framework's defaults would let the dry signal through at
        // the first sound.
        if (!companionParametersSet)
            companion.skipRamps();
        companionParametersSet = true;
    }

    // The high-pass is a chain from sample to sample: both channels' run side
    // by side, and the peak is taken after, where it vectorises.
    std::array<float, maxChannels> low{};
    for (std::size_t c = 0; c < maxChannels; ++c)
        low[c] = channelState[c].companionLowpass;
    const float* source[maxChannels] = {conditioned[0].data(), conditioned[channels == 2 ? 1 : 0].data()};
    float* copy[maxChannels] = {companionBuffer[0].data(), companionBuffer[1].data()};
    for (int i = 0; i < n; ++i)
        for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
        {
            const float x = finiteOrZero(source[c][i]);
            low[c] += (x - low[c]) * b.companionHighPass;
            copy[c][i] = (x - low[c]) * b.companionScale;
        }
    float inputPeak = 0.0f;
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        channelState[c].companionLowpass = low[c];
        for (int i = 0; i < n; ++i)
            inputPeak = std::max(inputPeak, std::abs(copy[c][i]));
    }

    // One-pole states can stall just above zero once flushing denormals
    // swallows their last steps, so "silent" is a level, not exact zero.
    if (inputPeak > 1.0e-15f)
    {
        companionSilentSamples = 0;
        companionCleared = false;
    }
    else if (companionCleared)
    {
        // Nothing in and nothing left: the output is silence.
        for (int c = 0; c < channels; ++c)
            std::fill_n(companionBuffer[static_cast<std::size_t>(c)].data(), n, 0.0f);
        return;
    }
    else
    {
        companionSilentSamples = std::min(companionSilentSamples + n, 1 << 30);
    }

    if (channels == 2)
        companion.processStereo(companionBuffer[0].data(), companionBuffer[1].data(), n);
    else
        companion.processMono(companionBuffer[0].data(), n);

    if (!companionCleared && companionSilentSamples > static_cast<int>(companionQuietSeconds * sampleRate))
    {
        float outputPeak = 0.0f;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                outputPeak = std::max(
                    outputPeak,
                    std::abs(companionBuffer[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]));
        if (outputPeak < 1.0e-4f)
        {
            companion.reset();
            companionCleared = true;
        }
    }
}

// The channel's stretch is built twice: with the sixteen-lane loop, run on the
// processors that hold such vectors whole, and without it, run on the rest, so
// that their code is not shaped around a loop it never runs.
template <bool sixteenLaneLoop>
TARNWHISTLE_WIDEST_VECTORS void LateNetwork::runChannelWith(const BlockTerms& b, int channel,
                                                            int otherChannel, int start, int count,
                                                            float* out) noexcept
{
    const auto ch = static_cast<std::size_t>(channel);
    auto& plan = *stretchPlans[ch];
    // A channel that did not run for a while (a mono stretch) settles the
    // plan it left there first.
    if (plan.active && (plan.stretch != stretchNumber || plan.start + plan.done != stretchPosition))
        settleStretch(channel);
    auto& s = channelState[ch];
    const auto& split = b.lines[ch];
    const float* in = conditioned[ch].data() + start;
    const float* inOther = conditioned[static_cast<std::size_t>(otherChannel)].data() + start;
    const float* companionOut = companionBuffer[ch].data() + start;
    out += start;

    float* network = networkLines[ch].data();
    float* inputLine = inputLines[ch].data();
    float* outputLine = outputLines[ch].data();
    float* bloomLine = bloomLines[ch].data();
    const int L = networkLength;

    const auto& baseWhole = split.baseWhole;
    const auto& baseFraction = split.baseFraction;
    const auto& deviationLow = split.deviationLow;
    const auto& deviationHigh = split.deviationHigh;

    const auto& inputDelay = b.inputDelay[ch];
    const auto& bloomDelay = b.bloomDelay[ch];
    const float bs = b.bs;
    const float gainF = b.gainF;
    const float dc = b.dc;
    const float fbCap = b.fbCap;
    constexpr int windowRows = StretchPlan::windowRows;
    auto& window = plan.window;
    auto& writes = plan.writes;
    auto& delayAt = plan.delayAt;
    auto& fractionAt = plan.fractionAt;
    auto& feedbackAt = plan.feedbackAt;

    if (!plan.active)
    {
        // The plan of the rest of this stretch, from the state where it starts.
        const int length = modulationStep - stretchPosition;
        plan.active = true;
        plan.stretch = stretchNumber;
        plan.termsVersion = termsVersion;
        plan.bs = bs;
        plan.start = stretchPosition;
        plan.length = length;
        plan.done = 0;
        plan.networkWrite = s.networkWrite;
        plan.outputWrite = s.outputWrite;
        plan.writeCheck = {};

        // Each modulation target moves linearly between the exact values at
        // the stretch's two ends.
        const float inverseCount = 1.0f / static_cast<float>(modulationStep);
        const auto offset = static_cast<float>(stretchPosition);
        alignas(64) std::array<float, numLines> targetStart{};
        auto& targetSlope = plan.targetSlope;
        for (std::size_t j = 0; j < numLines; ++j)
        {
            const float amount = b.modulationSamples[j];
            targetSlope[j] = amount * (modulationNext[j] - modulationNow[j]) * inverseCount;
            targetStart[j] = amount * modulationNow[j] + offset * targetSlope[j];
        }

        std::array<float, numDiffuserStages> outTargetStart{}, outTargetSlope{};
        for (std::size_t j = 0; j < numDiffuserStages; ++j)
        {
            outTargetSlope[j] =
                split.outAmount[j] * (outputModulationNext[j] - outputModulationNow[j]) * inverseCount;
            outTargetStart[j] = split.outAmount[j] * outputModulationNow[j] + offset * outTargetSlope[j];
        }

        // The stretch's writes can wait for its end, and then go out line by
        // line into whole cache lines, when no read of the stretch reaches a
        // sample the stretch itself writes: every delay must be at least a
        // stretch long. A delay only glides between where it starts and its
        // targets, and a target never falls below -1.35 (the modulation's
        // peak) times the depth, so the smaller of those bounds the delay
        // while these terms hold. One sample of margin covers the rounding of
        // the glide.
        {
            const bool primed = s.primed;
            int tooShort = 0;
            for (std::size_t j = 0; j < numLines; ++j)
            {
                const float lowestTarget = std::max(-1.36f * b.modulationSamples[j], deviationLow[j]);
                const float lowest = std::min(primed ? s.deviation[j] : lowestTarget, lowestTarget);
                const int shortest = baseWhole[j] + floorToInt(baseFraction[j] + lowest) - 1;
                tooShort |= shortest < modulationStep ? 1 : 0;
            }
            plan.deferWrites = tooShort == 0;
        }

        if (!s.primed)
        {
            // A fresh line starts at its target instead of gliding in from zero.
            for (std::size_t j = 0; j < numLines; ++j)
                s.deviation[j] = clampTo(targetStart[j], deviationLow[j], deviationHigh[j]);
            for (std::size_t j = 0; j < numDiffuserStages; ++j)
                s.outputDeviation[j] = clampTo(outTargetStart[j], split.outLow[j], split.outHigh[j]);
            s.primed = true;
        }

        // The feedback gain 0.001^(delay / RT) is exact at the stretch's start
        // and follows the delay's small moves within it by a cubic series:
        // g = g0 * e^x with x = ln2 * exponent * (deviation - deviation0),
        // taken at the stretch's end.
        alignas(64) std::array<float, numLines> deviation = s.deviation;
        alignas(64) std::array<float, numLines> gainStart{};
        const auto& gainSlope = b.gainSlope;
        for (std::size_t j = 0; j < numLines; ++j)
            gainStart[j] = fastmath::exp2(split.exponentBase[j] + b.decayExponent[j] * deviation[j]);

        // While every target, a straight line over the stretch, stays inside
        // its bounds, the glide has a closed form (the line it tracks plus a
        // gap that decays), so all the stretch's positions come at once. Where
        // then no line's position crosses a whole sample, each line reads at
        // one delay for the whole stretch and only its fraction moves.
        const auto lastSample = static_cast<std::size_t>(length - 1);
        int outside = 0;
        for (std::size_t j = 0; j < numLines; ++j)
        {
            const float first = targetStart[j];
            const float last = first + static_cast<float>(lastSample) * targetSlope[j];
            outside |= (first < deviationLow[j] || first > deviationHigh[j] || last < deviationLow[j] ||
                        last > deviationHigh[j])
                           ? 1
                           : 0;
        }
        // Position k (delay's fraction plus deviation) is positionBase + k
        // slope + gap remainder[k]; in a steady stretch its fraction is
        // steadyFraction + k slope + gap remainder[k].
        alignas(64) std::array<float, numLines> positionBase{};
        auto& steadyFraction = plan.steadyFraction;
        auto& glideGap = plan.glideGap;
        auto& steadyDelay = plan.steadyDelay;
        auto& crossingLine = plan.crossingLine;
        plan.knownSteady = false;
        plan.knownGlide = false;
        plan.stepped = outside != 0;
        // Where besides no line crosses more than one whole sample and no
        // delay meets a bound, the sixteen-lane loop tells the crossing
        // samples apart itself and no tables are needed.
        const auto buildTables = [&]()
        {
            for (std::size_t k = 0; k <= lastSample; ++k)
            {
                const float kf = static_cast<float>(k);
                const float remainder = networkGlideRemainder[k];
                float* fractionNow = fractionAt[k];
                int* delayNow = delayAt[k];
                for (std::size_t j = 0; j < numLines; ++j)
                {
                    const float t = positionBase[j] + kf * targetSlope[j] + glideGap[j] * remainder;
                    const int whole = floorToInt(t);
                    fractionNow[j] = t - static_cast<float>(whole);
                    int delay = baseWhole[j] + whole;
                    delay = delay < 0 ? 0 : delay;
                    delayNow[j] = delay > L - 2 ? L - 2 : delay;
                }
            }
        };
        if (outside == 0)
        {
            int crossing = 0, unknown = 0;
            for (std::size_t j = 0; j < numLines; ++j)
            {
                const float slope = targetSlope[j];
                const auto glide = stretchGlide(deviation[j], targetStart[j], slope, networkGlideLag);
                positionBase[j] = baseFraction[j] + glide.tracked;
                glideGap[j] = glide.gap;
                plan.glideTracked[j] = glide.tracked;
                deviation[j] = glide.tracked + static_cast<float>(lastSample) * slope +
                               glide.gap * networkGlideRemainder[lastSample];
                int lowest = 0, highest = 0;
                positionWholes(positionBase[j], slope, glide.gap, networkGlideRemainder, length, lowest,
                               highest);
                crossing |= highest - lowest;
                crossingLine[j] = highest - lowest;
                steadyFraction[j] = positionBase[j] - static_cast<float>(lowest);
                int delay = baseWhole[j] + lowest;
                unknown |= (highest - lowest > 1 ? 1 : 0) | (delay < 0 ? 1 : 0) |
                           (baseWhole[j] + highest > L - 2 ? 1 : 0);
                delay = delay < 0 ? 0 : delay;
                steadyDelay[j] = delay > L - 2 ? L - 2 : delay;
            }
            plan.knownSteady = crossing == 0;
            plan.knownGlide = sixteenLaneLoop && !plan.knownSteady && unknown == 0;
            if (!plan.knownSteady && !plan.knownGlide)
                buildTables();
        }
        for (int k = 0; k < (outside == 0 ? 0 : length); ++k)
        {
            const float kf = static_cast<float>(k);
            int* delayNow = delayAt[k];
            float* fractionNow = fractionAt[k];

            // Glide towards the modulated target, then split for the read.
            for (std::size_t j = 0; j < numLines; ++j)
            {
                float target = targetStart[j] + kf * targetSlope[j];
                target = target < deviationLow[j] ? deviationLow[j] : target;
                target = target > deviationHigh[j] ? deviationHigh[j] : target;
                const float dev = deviation[j] + (target - deviation[j]) * networkGlideStep;
                deviation[j] = dev;
                plan.deviationAt[k][j] = dev;

                const float t = baseFraction[j] + dev;
                const int whole = floorToInt(t);
                fractionNow[j] = t - static_cast<float>(whole);
                int delay = baseWhole[j] + whole;
                delay = delay < 0 ? 0 : delay;
                delay = delay > L - 2 ? L - 2 : delay;
                delayNow[j] = delay;
            }
        }

        // The feedback gain moves with the delay, by far less than the delay's
        // own small moves within a stretch: exact at the stretch's two ends
        // and linear in between, then smoothed sample by sample. That
        // smoothing of a straight line has the glide's closed form: gain k is
        // feedbackTracked + k fbStep + feedbackGap bs'^(k + 1), bs' = 1 - bs.
        auto& fbStep = plan.fbStep;
        auto& feedbackTracked = plan.feedbackTracked;
        auto& feedbackGap = plan.feedbackGap;
        auto& feedbackRemainder = plan.feedbackRemainder;
        {
            alignas(64) std::array<float, numLines> fbFirst{};
            const float stepScale = 1.0f / static_cast<float>(length);
            for (std::size_t j = 0; j < numLines; ++j)
            {
                const auto capped = [fbCap](float fb)
                {
                    fb = fb < 0.28f ? 0.28f : fb;
                    return fb > fbCap ? fbCap : fb;
                };
                const float e = gainSlope[j] * (deviation[j] - s.deviation[j]);
                const float gEnd = gainStart[j] * (1.0f + e * (1.0f + e * (0.5f + e * (1.0f / 6.0f))));
                const float atStart = capped(b.lineScale[j] * gainStart[j]);
                fbStep[j] = (capped(b.lineScale[j] * gEnd) - atStart) * stepScale;
                fbFirst[j] = atStart + fbStep[j];
            }
            float left = 1.0f;
            for (auto& remainder : feedbackRemainder)
            {
                left *= 1.0f - bs;
                remainder = left;
            }
            const float lag = (1.0f - bs) / bs;
            for (std::size_t j = 0; j < numLines; ++j)
            {
                const auto glide = stretchGlide(s.feedback[j], fbFirst[j], fbStep[j], lag);
                feedbackTracked[j] = glide.tracked;
                feedbackGap[j] = glide.gap;
            }
        }

        // The reads. Over a whole stretch a delay moves by well under a
        // sample, so each line's reads fall in one short window: the windows
        // of all lines are turned into a tile with a row per position, and
        // each sample picks its two rows by whether its delay is one above the
        // stretch's shortest. Where a delay moves further (a size change
        // gliding in), a window would wrap the line's end, or the stretch's
        // own writes are still to come, the reads go sample by sample instead.
        // Everything the tile holds was written before the stretch began, so
        // it serves the stretch to its end however many blocks that takes.
        auto& shortestDelay = plan.shortestDelay;
        plan.tileReads = false;
        plan.steadyReads = false;
#if defined(__SSE__) || defined(_M_X64)
        if (plan.deferWrites)
        {
            // A stretch cut short reads only the rows it needs.
            const int rows = std::min(windowRows, (length + 2 + 3) / 4 * 4);
            alignas(64) std::array<int, numLines> longestDelay{};
            shortestDelay = longestDelay = steadyDelay;
            if (plan.knownGlide)
                for (std::size_t j = 0; j < numLines; ++j)
                    longestDelay[j] += crossingLine[j];
            else if (!plan.knownSteady)
            {
                std::copy_n(delayAt[0], numLines, shortestDelay.begin());
                std::copy_n(delayAt[0], numLines, longestDelay.begin());
                for (int k = 1; k < length; ++k)
                    for (std::size_t j = 0; j < numLines; ++j)
                    {
                        shortestDelay[j] = std::min(shortestDelay[j], delayAt[k][j]);
                        longestDelay[j] = std::max(longestDelay[j], delayAt[k][j]);
                    }
            }

            // Row r holds the sample at w - shortest - 2 + r, so sample k's
            // newer sample sits in row k + 2, or k + 1 when its delay is one
            // longer.
            const int w = s.networkWrite;
            alignas(64) std::array<int, numLines> windowStart{};
            int unfit = 0, moving = 0;
            for (std::size_t j = 0; j < numLines; ++j)
            {
                int first = w - shortestDelay[j] - 2;
                first += first < 0 ? L : 0;
                windowStart[j] = first;
                unfit |= (first + rows > L ? 1 : 0) | (longestDelay[j] - shortestDelay[j] > 1 ? 1 : 0);
                moving |= longestDelay[j] - shortestDelay[j];
            }
            plan.tileReads = unfit == 0;
            plan.steadyReads = plan.tileReads && moving == 0;
            if (plan.tileReads)
            {
                for (std::size_t j = 0; j < numLines; j += 4)
                {
                    const float* line0 = network + j * static_cast<std::size_t>(L) + windowStart[j];
                    const float* line1 = network + (j + 1) * static_cast<std::size_t>(L) + windowStart[j + 1];
                    const float* line2 = network + (j + 2) * static_cast<std::size_t>(L) + windowStart[j + 2];
                    const float* line3 = network + (j + 3) * static_cast<std::size_t>(L) + windowStart[j + 3];
                    for (std::size_t r = 0; r < static_cast<std::size_t>(rows); r += 4)
                    {
                        __m128 r0 = _mm_loadu_ps(line0 + r);
                        __m128 r1 = _mm_loadu_ps(line1 + r);
                        __m128 r2 = _mm_loadu_ps(line2 + r);
                        __m128 r3 = _mm_loadu_ps(line3 + r);
                        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                        _mm_store_ps(&window[r][j], r0);
                        _mm_store_ps(&window[r + 1][j], r1);
                        _mm_store_ps(&window[r + 2][j], r2);
                        _mm_store_ps(&window[r + 3][j], r3);
                    }
                }
                // The next stretch's windows.
                for (std::size_t j = 0; j < numLines; ++j)
                    prefetch(network + j * static_cast<std::size_t>(L),
                             std::min(windowStart[j] + rows + length, L - 1));
            }
        }
#endif
        plan.wholeTile = sixteenLaneLoop && plan.deferWrites && plan.tileReads;
        if (plan.knownGlide && !plan.wholeTile)
            buildTables();
        // The usual stretch works out its fractions and gains as it goes; the
        // others take them from tables.
        if (!plan.wholeTile)
        {
            for (int k = 0; k < length; ++k)
            {
                const auto at = static_cast<std::size_t>(k);
                for (std::size_t j = 0; j < numLines; ++j)
                    feedbackAt[k][j] = feedbackTracked[j] + static_cast<float>(k) * fbStep[j] +
                                       feedbackGap[j] * feedbackRemainder[at];
            }
            if (plan.knownSteady)
                for (int k = 0; k < length; ++k)
                {
                    const auto at = static_cast<std::size_t>(k);
                    for (std::size_t j = 0; j < numLines; ++j)
                        fractionAt[k][j] = steadyFraction[j] + static_cast<float>(k) * targetSlope[j] +
                                           glideGap[j] * networkGlideRemainder[at];
                    std::copy_n(steadyDelay.begin(), numLines, delayAt[k]);
                }
        }

        // The output diffuser, stage by stage. Each stage's delay glides
        // towards its modulated target by a one-pole. While that target, a
        // straight line over the stretch, stays inside its bounds, the glide
        // has a closed form (the line it tracks plus a gap that decays); a
        // stage whose target meets a bound steps sample by sample instead.
        const float longest = static_cast<float>(outputLength - 2);
        const int write = s.outputWrite;
        for (std::size_t j = 0; j < numDiffuserStages; ++j)
        {
            auto& stage = plan.outputStages[j];
            auto& dev = stage.deviation;
            const float first = outTargetStart[j], slope = outTargetSlope[j];
            const float low = split.outLow[j], high = split.outHigh[j];
            const float lastTarget = first + static_cast<float>(lastSample) * slope;
            stage.stepped = !(first >= low && first <= high && lastTarget >= low && lastTarget <= high);
            if (!stage.stepped)
            {
                const auto glide = stretchGlide(s.outputDeviation[j], first, slope, outputGlideLag);
                const float tracked = glide.tracked, gap = glide.gap;
                stage.tracked = tracked;
                stage.slope = slope;
                stage.gap = gap;
                // Where the position (delay fraction plus deviation) stays
                // within one whole sample over the stretch, the delay is one
                // for all of it and only the fraction moves: the stage runs
                // from its closed form.
                const float stagePosition = split.outFraction[j] + tracked;
                int lowest = 0, highest = 0;
                positionWholes(stagePosition, slope, gap, outputGlideRemainder, length, lowest, highest);
                const auto whole = static_cast<float>(lowest);
                const float delayNow =
                    std::clamp(static_cast<float>(split.outWhole[j]) + whole, 0.0f, longest);
                const int stageSteadyDelay = static_cast<int>(delayNow);
                // A read from the line's previous lap lies one length further on.
                int newerAt = write - stageSteadyDelay;
                newerAt += newerAt < 1 ? outputLength : 0;
                if (highest == lowest && stageSteadyDelay >= length + 2 && write + length <= outputLength &&
                    newerAt + length <= outputLength)
                {
                    stage.road = OutputRoad::closedForm;
                    stage.fractionBase = stagePosition - whole;
                    stage.newestAt = newerAt;
                    continue;
                }
                for (std::size_t k = 0; k <= lastSample; ++k)
                    dev[k] = tracked + slope * static_cast<float>(k) + gap * outputGlideRemainder[k];
            }
            else
            {
                float d = s.outputDeviation[j];
                for (std::size_t k = 0; k <= lastSample; ++k)
                {
                    const float target = clampTo(first + static_cast<float>(k) * slope, low, high);
                    d += (target - d) * outputGlideStep;
                    dev[k] = d;
                }
            }

            const float stageFractionBase = split.outFraction[j];
            const auto baseWholeStage = static_cast<float>(split.outWhole[j]);
            auto& delays = stage.delays;
            for (std::size_t k = 0; k <= lastSample; ++k)
            {
                const float t = stageFractionBase + dev[k];
                const auto whole = static_cast<float>(floorToInt(t));
                stage.fractions[k] = t - whole;
                float delay = baseWholeStage + whole;
                delay = delay < 0.0f ? 0.0f : delay;
                delay = delay > longest ? longest : delay;
                delays[k] = static_cast<int>(delay);
            }
            int longestDelay = 0, shortest = delays[0];
            for (std::size_t k = 0; k <= lastSample; ++k)
            {
                longestDelay = std::max(longestDelay, delays[k]);
                shortest = std::min(shortest, delays[k]);
            }
            stage.shortest = shortest;
            stage.longest = longestDelay;
            // The run two further back is loaded even when unused, so it must
            // lie inside the line too; a run from the line's previous lap lies
            // one length further on.
            int newestAt = write - shortest;
            newestAt += newestAt < 2 ? outputLength : 0;
            stage.newestAt = newestAt;
            if (write + length <= outputLength && shortest >= length && longestDelay - shortest <= 1 &&
                newestAt + length <= outputLength)
                // Every read precedes the stretch's writes and the delay moves
                // by at most a sample: the reads are picked from two
                // neighbouring runs.
                stage.road = OutputRoad::neighbouringRuns;
            else if (write + length <= outputLength && write - longestDelay - 1 >= 0)
                // Neither the writes nor the reads reach the line's end.
                stage.road = OutputRoad::plainOffsets;
            else
                stage.road = OutputRoad::sampleBySample;
        }
    }

    // This part of the plan: samples `from` to `from + count` of it.
    const int from = plan.done;
    const bool deferWrites = plan.deferWrites;
    const bool wholeTileStretch = plan.wholeTile;
    // Read by the sixteen-lane loop alone, which sanitizer builds leave out.
    [[maybe_unused]] const bool knownSteady = plan.knownSteady;
    [[maybe_unused]] const bool knownGlide = plan.knownGlide;
    const bool tileReads = plan.tileReads, steadyReads = plan.steadyReads;
    const auto& shortestDelay = plan.shortestDelay;

    // The places this stretch writes were last touched a whole line length
    // ago; the next stretch's are asked for a line or two per sample while
    // this one runs (asked for all at once they queue behind each other),
    // taking the lines in turn: a short part asks for its share only.
    int writeAhead = plan.networkWrite + 2 * modulationStep;
    writeAhead -= writeAhead >= L ? L : 0;
    writeAhead = std::min(writeAhead, L - 1);
    constexpr std::size_t prefetchesPerSample = (numLines + modulationStep - 1) / modulationStep;
    const auto firstPrefetch = static_cast<std::size_t>(s.prefetchLine);

    alignas(64) std::array<int, numLines> newerIndex{};
    alignas(64) std::array<int, numLines> olderIndex{};
    alignas(64) std::array<float, numLines> lineOut{};
    alignas(64) std::array<float, numLines> mixed{};
#if TARNWHISTLE_HADAMARD_VECTOR_EXTENSIONS
    HadamardLanes8 writeCheckLanes[4]{};
#endif
    alignas(64) std::array<int, numLines> lineOffset{};
    for (std::size_t j = 0; j < numLines; ++j)
        lineOffset[j] = static_cast<int>(j) * L;

    // Working copies in locals: the compiler then knows nothing else aliases them.
    alignas(64) std::array<float, numLines> damping = s.damping;
    alignas(64) std::array<float, numLines> dcOut = s.dcOut;

    int w = s.networkWrite;

    // The serial stages run one stage at a time over the whole part: each
    // stage still sees its own line sample by sample, and the part's samples
    // are independent of each other within a stage's step, which the
    // processor can overlap.
    alignas(64) std::array<float, modulationStep> diffusedInput{};
    {
        alignas(64) std::array<float, modulationStep> x{};
        for (int i = 0; i < count; ++i)
            x[static_cast<std::size_t>(i)] = in[i] * (1.0f - b.crossfeed) + inOther[i] * b.crossfeed;
        for (std::size_t j = 0; j < numDiffuserStages; ++j)
            allPassRun(inputLine + j * static_cast<std::size_t>(inputLength), inputLength, s.inputWrite,
                       inputDelay[j], b.inputGain[j], x.data(), count);
        s.inputWrite = (s.inputWrite + count) % inputLength;
        const float kneeScale = b.diffGain / b.knee;
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
        {
            const float z = (b.dryShare * in[i] + (1.0f - b.dryShare) * x[i]) * kneeScale;
            diffusedInput[i] = b.knee * softClip(z);
        }
    }
    alignas(64) std::array<float, modulationStep> networkOutput{};

    alignas(64) std::array<float, numLines> delayed{};
#if TARNWHISTLE_SIXTEEN_LANES
    // The usual stretch: every read comes from the tile and every write waits
    // for the stretch's end. The 32 lines are two vectors of sixteen, held in
    // registers across the part; each sample's output sum is left as sixteen
    // lanes and all the part's samples are summed together at the end.
    if constexpr (sixteenLaneLoop)
    {
        if (wholeTileStretch)
        {
            typedef float Lanes16 __attribute__((vector_size(64)));
            typedef int Ints16 __attribute__((vector_size(64)));
            Lanes16 dampingLanes[2], dcLanes[2], coefficientLanes[2], outputLanes[2], absLanes[2],
                injectLanes[2], checkLanes[2] = {};
            Ints16 shortestLanes[2];
            std::memcpy(dampingLanes, damping.data(), sizeof(dampingLanes));
            std::memcpy(dcLanes, dcOut.data(), sizeof(dcLanes));
            std::memcpy(coefficientLanes, b.dampingCoefficient.data(), sizeof(coefficientLanes));
            std::memcpy(outputLanes, b.outputCoefficient.data(), sizeof(outputLanes));
            std::memcpy(absLanes, b.outputAbsCoefficient.data(), sizeof(absLanes));
            std::memcpy(injectLanes, b.inject.data(), sizeof(injectLanes));
            std::memcpy(shortestLanes, shortestDelay.data(), sizeof(shortestLanes));
            const Ints16 magnitude = Ints16{} + 0x7fffffff;
            const Lanes16 sign1{1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};
            const Lanes16 sign2{1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1};
            const Lanes16 sign4{1, 1, 1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1};
            const Lanes16 sign8{1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1};
            const Ints16 swap1{1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
            const Ints16 swap2{2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
            const Ints16 swap4{4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11};
            const Ints16 swap8{8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7};
            constexpr float hadamardScale = 0.17677669529663688f;
            // A part sums nothing past its end.
            alignas(64) Lanes16 sampleSums[modulationStep];
            for (int i = count; i < modulationStep; ++i)
                sampleSums[i] = Lanes16{};
            Lanes16 steadyBase[2], slopeLanes[2], glideGapLanes[2], gainBase[2], gainStep[2], gainGap[2];
            std::memcpy(steadyBase, plan.steadyFraction.data(), sizeof(steadyBase));
            std::memcpy(slopeLanes, plan.targetSlope.data(), sizeof(slopeLanes));
            std::memcpy(glideGapLanes, plan.glideGap.data(), sizeof(glideGapLanes));
            std::memcpy(gainBase, plan.feedbackTracked.data(), sizeof(gainBase));
            std::memcpy(gainStep, plan.fbStep.data(), sizeof(gainStep));
            std::memcpy(gainGap, plan.feedbackGap.data(), sizeof(gainGap));
            // The transform's scale rides on the gains.
            for (std::size_t h = 0; h < 2; ++h)
            {
                gainBase[h] *= hadamardScale;
                gainStep[h] *= hadamardScale;
                gainGap[h] *= hadamardScale;
            }

            for (int i = 0; i < count; ++i)
            {
                const int k = from + i;
                const float kf = static_cast<float>(k);
                const float diffused = diffusedInput[static_cast<std::size_t>(i)];
                for (std::size_t p = 0; p < prefetchesPerSample; ++p)
                {
                    const std::size_t line =
                        (firstPrefetch + static_cast<std::size_t>(i) * prefetchesPerSample + p) % numLines;
                    prefetch(network + line * static_cast<std::size_t>(L), writeAhead);
                }
                Lanes16 y[2];
                Lanes16 sum{};
                for (std::size_t h = 0; h < 2; ++h)
                {
                    Lanes16 fraction, newer, older;
                    if (knownSteady || knownGlide)
                        fraction = steadyBase[h] + kf * slopeLanes[h] +
                                   glideGapLanes[h] * networkGlideRemainder[static_cast<std::size_t>(k)];
                    else
                        std::memcpy(&fraction, fractionAt[k] + 16 * h, sizeof(fraction));
                    std::memcpy(&newer, window[k + 2] + 16 * h, sizeof(newer));
                    std::memcpy(&older, window[k + 1] + 16 * h, sizeof(older));
                    if (knownGlide)
                    {
                        // A position past the next whole sample reads one row further back.
                        Lanes16 oldest;
                        std::memcpy(&oldest, window[k] + 16 * h, sizeof(oldest));
                        const Ints16 longer = fraction >= 1.0f;
                        fraction = longer ? fraction - 1.0f : fraction;
                        newer = longer ? older : newer;
                        older = longer ? oldest : older;
                    }
                    else if (!steadyReads)
                    {
                        Lanes16 oldest;
                        Ints16 delay;
                        std::memcpy(&oldest, window[k] + 16 * h, sizeof(oldest));
                        std::memcpy(&delay, delayAt[k] + 16 * h, sizeof(delay));
                        const Ints16 longer = delay != shortestLanes[h];
                        newer = longer ? older : newer;
                        older = longer ? oldest : older;
                    }
                    const Lanes16 delayedLanes = newer + (older - newer) * fraction;
                    // The DC blocker's input is the damping state itself.
                    const Lanes16 previous = dampingLanes[h];
                    const Lanes16 state = previous + (delayedLanes * gainF - previous) * coefficientLanes[h];
                    const Lanes16 blocked = state - previous + dc * dcLanes[h];
                    dampingLanes[h] = state;
                    dcLanes[h] = blocked;
                    y[h] = blocked;
                    sum += outputLanes[h] * blocked + absLanes[h] * (Lanes16)((Ints16)blocked & magnitude);
                }
                sampleSums[i] = sum;

                for (auto& lanes : y)
                {
                    lanes = __builtin_shuffle(lanes, swap1) + lanes * sign1;
                    lanes = __builtin_shuffle(lanes, swap2) + lanes * sign2;
                    lanes = __builtin_shuffle(lanes, swap4) + lanes * sign4;
                    lanes = __builtin_shuffle(lanes, swap8) + lanes * sign8;
                }
                const Lanes16 mixed0 = y[0] + y[1];
                const Lanes16 mixed1 = y[0] - y[1];
                const float feedbackLeft = plan.feedbackRemainder[static_cast<std::size_t>(k)];
                const Lanes16 gain0 = gainBase[0] + kf * gainStep[0] + gainGap[0] * feedbackLeft;
                const Lanes16 gain1 = gainBase[1] + kf * gainStep[1] + gainGap[1] * feedbackLeft;
                const Lanes16 written0 = mixed0 * gain0 + diffused * injectLanes[0];
                const Lanes16 written1 = mixed1 * gain1 + diffused * injectLanes[1];
                std::memcpy(writes[k], &written0, sizeof(written0));
                std::memcpy(writes[k] + 16, &written1, sizeof(written1));
                checkLanes[0] += written0;
                checkLanes[1] += written1;
                w = wrapIncrement(w, L);
            }

            // Each sample's sixteen lanes summed, all samples at once: halves,
            // quarters, eighths and pairs fold two vectors into one at each level.
            Lanes16 level[8];
            for (std::size_t i = 0; i < 8; ++i)
                level[i] =
                    __builtin_shuffle(sampleSums[2 * i], sampleSums[2 * i + 1],
                                      Ints16{0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23}) +
                    __builtin_shuffle(sampleSums[2 * i], sampleSums[2 * i + 1],
                                      Ints16{8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31});
            for (std::size_t i = 0; i < 4; ++i)
                level[i] =
                    __builtin_shuffle(level[2 * i], level[2 * i + 1],
                                      Ints16{0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27}) +
                    __builtin_shuffle(level[2 * i], level[2 * i + 1],
                                      Ints16{4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31});
            for (std::size_t i = 0; i < 2; ++i)
                level[i] =
                    __builtin_shuffle(level[2 * i], level[2 * i + 1],
                                      Ints16{0, 1, 4, 5, 8, 9, 12, 13, 16, 17, 20, 21, 24, 25, 28, 29}) +
                    __builtin_shuffle(level[2 * i], level[2 * i + 1],
                                      Ints16{2, 3, 6, 7, 10, 11, 14, 15, 18, 19, 22, 23, 26, 27, 30, 31});
            const Lanes16 sums =
                __builtin_shuffle(level[0], level[1],
                                  Ints16{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}) +
                __builtin_shuffle(level[0], level[1],
                                  Ints16{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31});
            std::memcpy(networkOutput.data(), &sums, sizeof(sums));
            std::memcpy(damping.data(), dampingLanes, sizeof(dampingLanes));
            std::memcpy(dcOut.data(), dcLanes, sizeof(dcLanes));
            Lanes16 checked[2];
            std::memcpy(checked, plan.writeCheck.data(), sizeof(checked));
            checked[0] += checkLanes[0];
            checked[1] += checkLanes[1];
            std::memcpy(plan.writeCheck.data(), checked, sizeof(checked));

            // A line gone bad shows in the sums; only then is anything cleared:
            // that part's output, and the states that carry it.
            float badness = 0.0f;
            for (const float value : networkOutput)
                badness += value - value;
            if (!(badness == 0.0f))
            {
                for (auto& value : networkOutput)
                    value = fastmath::isFinite(value) ? value : 0.0f;
                for (std::size_t j = 0; j < numLines; ++j)
                    if (!fastmath::isFinite(damping[j]) || !fastmath::isFinite(dcOut[j]))
                        damping[j] = dcOut[j] = 0.0f;
            }
        }
    }
#endif
    for (int i = 0; i < (wholeTileStretch ? 0 : count); ++i)
    {
        const int k = from + i;
        const float diffused = diffusedInput[static_cast<std::size_t>(i)];
        for (std::size_t p = 0; p < prefetchesPerSample; ++p)
        {
            const std::size_t line =
                (firstPrefetch + static_cast<std::size_t>(i) * prefetchesPerSample + p) % numLines;
            prefetch(network + line * static_cast<std::size_t>(L), writeAhead);
        }
        const float* fraction = fractionAt[k];
        const float* feedbackNow = feedbackAt[k];
        const int* delay = delayAt[k];

        if (steadyReads)
        {
            const float* row1 = window[k + 1];
            const float* row2 = window[k + 2];
            for (std::size_t j = 0; j < numLines; ++j)
                delayed[j] = row2[j] + (row1[j] - row2[j]) * fraction[j];
        }
        else if (tileReads)
        {
            const float* row0 = window[k];
            const float* row1 = window[k + 1];
            const float* row2 = window[k + 2];
            for (std::size_t j = 0; j < numLines; ++j)
            {
                const bool longer = delay[j] != shortestDelay[j];
                const float newerSample = longer ? row1[j] : row2[j];
                const float olderSample = longer ? row0[j] : row1[j];
                delayed[j] = newerSample + (olderSample - newerSample) * fraction[j];
            }
        }
        else
        {
            for (std::size_t j = 0; j < numLines; ++j)
            {
                int newerAt = w - delay[j];
                newerAt += newerAt < 0 ? L : 0;
                // Offsets into the whole block of lines, so the reads need no per-line pointer.
                newerIndex[j] = lineOffset[j] + newerAt;
                olderIndex[j] = lineOffset[j] + newerAt - 1 + (newerAt == 0 ? L : 0);
            }
            for (std::size_t j = 0; j < numLines; ++j)
            {
                const float newerSample = network[newerIndex[j]];
                const float olderSample = network[olderIndex[j]];
                delayed[j] = newerSample + (olderSample - newerSample) * fraction[j];
            }
        }

        for (std::size_t j = 0; j < numLines; ++j)
        {
            // The DC blocker's input is the damping state itself.
            const float previous = damping[j];
            const float state = previous + (delayed[j] * gainF - previous) * b.dampingCoefficient[j];
            const float y = state - previous + dc * dcOut[j];
            damping[j] = state;
            dcOut[j] = y;
            lineOut[j] = y;
            mixed[j] = y;
        }

        // Sums over the lines in eight partial sums so they vectorise. One test
        // of a sum finds any line gone bad; only then are lines cleared one by one.
        std::array<float, 8> partial{};
        for (std::size_t j = 0; j < numLines; j += 8)
            for (std::size_t l = 0; l < 8; ++l)
                partial[l] += b.outputCoefficient[j + l] * lineOut[j + l] +
                              b.outputAbsCoefficient[j + l] * std::abs(lineOut[j + l]);
        float networkOut = ((partial[0] + partial[4]) + (partial[1] + partial[5])) +
                           ((partial[2] + partial[6]) + (partial[3] + partial[7]));
        if (!fastmath::isFinite(networkOut))
        {
            networkOut = 0.0f;
            for (std::size_t j = 0; j < numLines; ++j)
                if (!fastmath::isFinite(lineOut[j]) || !fastmath::isFinite(damping[j]))
                    lineOut[j] = mixed[j] = damping[j] = dcOut[j] = 0.0f;
        }

        // Non-finite values are caught by the sums below, not per line here.
        if (deferWrites)
        {
            // Nothing this stretch writes is read before its end, so the
            // guard can wait for it too: a running sum per line shows whether
            // any value went bad.
            float* row = writes[k];
#if TARNWHISTLE_HADAMARD_VECTOR_EXTENSIONS
            // In groups of eight straight from the transform's registers: a
            // wide reload of what the transform just stored would stall.
            HadamardLanes8 g[4];
            std::memcpy(g, mixed.data(), sizeof(g));
            hadamardTransform32(g);
            for (std::size_t q = 0; q < 4; ++q)
            {
                HadamardLanes8 gain, inject;
                std::memcpy(&gain, feedbackNow + 8 * q, sizeof(gain));
                std::memcpy(&inject, b.inject.data() + 8 * q, sizeof(inject));
                const HadamardLanes8 written = g[q] * gain + diffused * inject;
                std::memcpy(row + 8 * q, &written, sizeof(written));
                writeCheckLanes[q] += written;
            }
#else
            hadamardTransform32(mixed.data());
            for (std::size_t j = 0; j < numLines; ++j)
            {
                row[j] = mixed[j] * feedbackNow[j] + diffused * b.inject[j];
                plan.writeCheck[j] += row[j];
            }
#endif
        }
        else
        {
            hadamardTransform32(mixed.data());
            partial = {};
            for (std::size_t j = 0; j < numLines; j += 8)
                for (std::size_t l = 0; l < 8; ++l)
                {
                    mixed[j + l] = mixed[j + l] * feedbackNow[j + l] + diffused * b.inject[j + l];
                    partial[l] += mixed[j + l];
                }
            const float writeSum = ((partial[0] + partial[4]) + (partial[1] + partial[5])) +
                                   ((partial[2] + partial[6]) + (partial[3] + partial[7]));
            if (!fastmath::isFinite(writeSum))
            {
                // The gains gone bad are reset where the state is settled.
                for (std::size_t j = 0; j < numLines; ++j)
                    mixed[j] = fastmath::isFinite(mixed[j]) ? mixed[j] : 0.0f;
            }
            for (std::size_t j = 0; j < numLines; ++j)
                network[lineOffset[j] + w] = mixed[j];
        }
        w = wrapIncrement(w, L);

        networkOutput[static_cast<std::size_t>(i)] = networkOut;
    }
#if TARNWHISTLE_HADAMARD_VECTOR_EXTENSIONS
    if (deferWrites && !wholeTileStretch)
        for (std::size_t q = 0; q < 4; ++q)
        {
            HadamardLanes8 checked;
            std::memcpy(&checked, plan.writeCheck.data() + 8 * q, sizeof(checked));
            checked += writeCheckLanes[q];
            std::memcpy(plan.writeCheck.data() + 8 * q, &checked, sizeof(checked));
        }
#endif

    s.prefetchLine =
        static_cast<int>((firstPrefetch + static_cast<std::size_t>(count) * prefetchesPerSample) % numLines);
    s.damping = damping;
    s.dcOut = dcOut;
    s.networkWrite = w;

    // Output diffuser, stage after stage, each on the road its plan chose.
    {
        const int write = s.outputWrite;
        const auto part = static_cast<std::size_t>(count);
        for (std::size_t j = 0; j < numDiffuserStages; ++j)
        {
            const auto& stage = plan.outputStages[j];
            float* line = outputLine + j * static_cast<std::size_t>(outputLength);
            const float gain = b.outputGain[j];
            alignas(64) std::array<float, modulationStep> echo{};
            switch (stage.road)
            {
            case OutputRoad::closedForm:
            {
                const float* newer = line + stage.newestAt + from;
                const float* older = newer - 1;
                const float* remainder = outputGlideRemainder.data() + from;
                const float fractionBase = stage.fractionBase, slope = stage.slope, gap = stage.gap;
                for (int i = 0; i < count; ++i)
                {
                    const float fraction =
                        fractionBase + slope * static_cast<float>(from + i) + gap * remainder[i];
                    echo[static_cast<std::size_t>(i)] = newer[i] + (older[i] - newer[i]) * fraction;
                }
                allPassFromEchoes(echo, gain, networkOutput, line + write, count);
                break;
            }
            case OutputRoad::neighbouringRuns:
            {
                // Every read precedes the stretch's writes and the delay moves
                // by at most a sample: the reads first, picked from two
                // neighbouring runs, then the writes, each a loop the compiler
                // can vectorise. Three neighbouring runs: the newer sample at
                // the shortest delay, one further back, and two further back.
                const int* delayRun = stage.delays.data() + from;
                const float* fractionRun = stage.fractions.data() + from;
                const float* run0 = line + stage.newestAt + from;
                const float* run1 = run0 - 1;
                const float* run2 = run0 - 2;
                if (stage.longest == stage.shortest)
                {
                    // The delay stays within one sample: no choice to make.
                    for (std::size_t i = 0; i < part; ++i)
                        echo[i] = run0[i] + (run1[i] - run0[i]) * fractionRun[i];
                }
                else
                {
                    for (std::size_t i = 0; i < part; ++i)
                    {
                        // All three loaded, so the choice needs no branch.
                        const float sample0 = run0[i], sample1 = run1[i], sample2 = run2[i];
                        const bool longer = delayRun[i] != stage.shortest;
                        const float newerSample = longer ? sample1 : sample0;
                        const float olderSample = longer ? sample2 : sample1;
                        echo[i] = newerSample + (olderSample - newerSample) * fractionRun[i];
                    }
                }
                allPassFromEchoes(echo, gain, networkOutput, line + write, count);
                break;
            }
            case OutputRoad::plainOffsets:
            {
                float* at = line + write;
                for (int i = 0; i < count; ++i)
                {
                    const auto k = static_cast<std::size_t>(from + i);
                    const int back = i - stage.delays[k];
                    const float a = at[back];
                    const float delayedSample = a + (at[back - 1] - a) * stage.fractions[k];
                    const auto n = static_cast<std::size_t>(i);
                    const float v = delayedSample - gain * networkOutput[n];
                    at[i] = networkOutput[n] + gain * v;
                    networkOutput[n] = v;
                }
                break;
            }
            case OutputRoad::sampleBySample:
            {
                int position = write;
                for (int i = 0; i < count; ++i)
                {
                    const auto k = static_cast<std::size_t>(from + i);
                    const SplitDelay delay{stage.delays[k], stage.fractions[k]};
                    const auto n = static_cast<std::size_t>(i);
                    networkOutput[n] = allPass(line, outputLength, position, delay, gain, networkOutput[n]);
                    position = wrapIncrement(position, outputLength);
                }
                break;
            }
            }
        }
    }
    s.outputWrite = (s.outputWrite + count) % outputLength;

    // Blend with the companion and split off the bloom band.
    alignas(64) std::array<float, modulationStep> blended{};
    alignas(64) std::array<float, modulationStep> band{};
    alignas(64) std::array<float, modulationStep> v{};
    const float networkShare = 1.0f - 0.4f * b.cm;
    bool scanned = false;
#if TARNWHISTLE_HADAMARD_VECTOR_EXTENSIONS
    // Three one-poles in a chain, each a chain from sample to sample: over a
    // part they run in doubling steps instead (with zeros after its end),
    // unless it is very short.
    if (count >= 4)
    {
        const auto last = static_cast<std::size_t>(count - 1);
        // Past the part's end the network's output holds zeros.
        StretchLanes x;
        std::memcpy(&x, networkOutput.data(), sizeof(x));
        StretchLanes companionLanes;
        loadStretch(companionLanes, companionOut, count);
        StretchLanes tone = x;
        runOnePoleStretch(b.toneStretch, tone, s.tone, last);
        const StretchLanes z = (0.22f * tone + 0.78f * x) * networkShare + b.cm * companionLanes;
        StretchLanes high = z, low = z;
        runOnePoleStretch(b.bloomHighStretch, high, s.bloomLowA, last);
        runOnePoleStretch(b.bloomLowStretch, low, s.bloomLowB, last);
        const StretchLanes bandLanes = high - low;
        std::memcpy(blended.data(), &z, sizeof(z));
        std::memcpy(band.data(), &bandLanes, sizeof(bandLanes));
        std::memcpy(v.data(), &bandLanes, sizeof(bandLanes));
        scanned = true;
    }
#endif
    for (std::size_t i = 0; i < (scanned ? 0 : static_cast<std::size_t>(count)); ++i)
    {
        const float x = networkOutput[i];
        s.tone += (x - s.tone) * b.aT;
        const float z = (0.22f * s.tone + 0.78f * x) * networkShare + b.cm * companionOut[i];
        s.bloomLowA += (z - s.bloomLowA) * b.aHi;
        s.bloomLowB += (z - s.bloomLowB) * b.aLo;
        blended[i] = z;
        band[i] = s.bloomLowA - s.bloomLowB;
        v[i] = band[i];
    }
    for (std::size_t j = 0; j < numBloomStages; ++j)
        allPassRun(bloomLine + j * static_cast<std::size_t>(bloomLength), bloomLength, s.bloomWrite,
                   bloomDelay[j], b.bloomGain[j], v.data(), count);
    s.bloomWrite = (s.bloomWrite + count) % bloomLength;

    // Saturation and the final soft clip vectorise across the part. The
    // guard is a sum of z - z, which stays 0 unless some z is not finite: a
    // flag with a short-circuit would keep the loop scalar.
    float badness = 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
    {
        const float saturated = fastmath::tanh(v[i] * b.drive) * b.saturationNorm;
        const float shaped = v[i] + (saturated - v[i]) * b.saturationMix;
        const float z = blended[i] + (shaped - band[i]) * b.bA + shaped * b.bD;
        badness += z - z;
        out[i] = 0.94f * softClip(z);
    }
    if (!(badness == 0.0f))
    {
        // Only a companion or state gone bad gets here: clear what carries it.
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
            out[i] = fastmath::isFinite(out[i]) ? out[i] : 0.0f;
        s.tone = s.bloomLowA = s.bloomLowB = 0.0f;
    }

    plan.done += count;
    if (plan.done == plan.length)
        settleStretch(channel);
}

TARNWHISTLE_WIDEST_VECTORS void LateNetwork::settleStretch(int channel) noexcept
{
    const auto ch = static_cast<std::size_t>(channel);
    auto& plan = *stretchPlans[ch];
    if (!plan.active)
        return;
    plan.active = false;
    const int done = plan.done;
    if (done <= 0)
        return;
    auto& s = channelState[ch];
    auto& writes = plan.writes;
    const auto last = static_cast<std::size_t>(done - 1);

    // The state where the part run so far ends: at the stretch's end, or
    // part of the way when what the plan was made from has changed.
    for (std::size_t j = 0; j < numLines; ++j)
    {
        s.deviation[j] = plan.stepped
                             ? plan.deviationAt[last][j]
                             : plan.glideTracked[j] + static_cast<float>(last) * plan.targetSlope[j] +
                                   plan.glideGap[j] * networkGlideRemainder[last];
        const float feedback = plan.feedbackTracked[j] + static_cast<float>(last) * plan.fbStep[j] +
                               plan.feedbackGap[j] * plan.feedbackRemainder[last];
        // A gain gone bad is reset in the state the next stretch starts from.
        s.feedback[j] = fastmath::isFinite(feedback) ? feedback : 0.28f;
    }
    for (std::size_t j = 0; j < numDiffuserStages; ++j)
    {
        const auto& stage = plan.outputStages[j];
        s.outputDeviation[j] = stage.stepped ? stage.deviation[last]
                                             : stage.tracked + stage.slope * static_cast<float>(last) +
                                                   stage.gap * outputGlideRemainder[last];
    }

    if (!plan.deferWrites)
        return;
    float checkSum = 0.0f;
    for (const float sum : plan.writeCheck)
        checkSum += sum;
    if (!fastmath::isFinite(checkSum))
        for (int k = 0; k < done; ++k)
            for (std::size_t j = 0; j < numLines; ++j)
                writes[k][j] = fastmath::isFinite(writes[k][j]) ? writes[k][j] : 0.0f;

    // Each line's stretch is contiguous but for one possible wrap.
    float* network = networkLines[ch].data();
    const int L = networkLength;
    const int w0 = plan.networkWrite;
    const int first = std::min(done, L - w0);
    int turned = 0;
#if defined(__SSE__) || defined(_M_X64)
    // The rows up to the wrap, by fours, are a tile of up to 16 x 32: turn it
    // by 4 x 4 blocks so each line receives whole runs of four.
    turned = first / 4 * 4;
    for (std::size_t j = 0; j < (turned > 0 ? numLines : 0); j += 4)
    {
        float* line0 = network + j * static_cast<std::size_t>(L) + w0;
        float* line1 = line0 + L;
        float* line2 = line1 + L;
        float* line3 = line2 + L;
        for (std::size_t k = 0; k < static_cast<std::size_t>(turned); k += 4)
        {
            __m128 r0 = _mm_load_ps(&writes[k][j]);
            __m128 r1 = _mm_load_ps(&writes[k + 1][j]);
            __m128 r2 = _mm_load_ps(&writes[k + 2][j]);
            __m128 r3 = _mm_load_ps(&writes[k + 3][j]);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(line0 + k, r0);
            _mm_storeu_ps(line1 + k, r1);
            _mm_storeu_ps(line2 + k, r2);
            _mm_storeu_ps(line3 + k, r3);
        }
    }
#endif
    if (turned < done)
        for (std::size_t j = 0; j < numLines; ++j)
        {
            float* line = network + j * static_cast<std::size_t>(L);
            for (int k = turned; k < first; ++k)
                line[w0 + k] = writes[k][j];
            for (int k = first; k < done; ++k)
                line[k - first] = writes[k][j];
        }
}

void LateNetwork::runChannel(const BlockTerms& b, int channel, int otherChannel, int start, int count,
                             float* out) noexcept
{
    if (sixteenLanes)
        runChannelWith<true>(b, channel, otherChannel, start, count, out);
    else
        runChannelWith<false>(b, channel, otherChannel, start, count, out);
}

} // namespace tarnwhistle
