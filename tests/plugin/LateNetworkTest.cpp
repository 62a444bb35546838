/*
 * Checks the late reverb network against a reference implementation over a set of corner cases.
 * Each case varies lane count, mono, leading silence, a second preparation, host block size,
 * gliding targets or one resting channel, and the case passes when the difference stays 80 dB
 * below the reference RMS, both over the whole run and over the first 30 ms of sound. `burst`
 * builds seeded noise, `render` pushes it through a process callback in host-sized blocks, and
 * `rms` and `allFinite` measure the result. Standalone tests cover the 32-point Hadamard mix,
 * per-band decay times, feedback bounds, delay jump and glide, decay to silence, over-long blocks
 * and residue clearing.
 */
#include "plugin/engine/LateNetwork.h"
#include "plugin/engine/HadamardMix32.h"
#include "tests/plugin/EngineTargetsFixtures.h"
#include "tests/plugin/ReferenceLateNetwork.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using tarnwhistle::EngineTargets;
using tarnwhistle::LateNetwork;
namespace fixtures = tarnwhistle::test;

namespace
{
/** Two channels of noise for `noiseSeconds` after `leadingSeconds` of
    silence, silence after. */
std::vector<std::vector<float>> burst(double sampleRate, double seconds, double noiseSeconds,
                                      unsigned seed = 7, double leadingSeconds = 0.0)
{
    // Lengths truncate to whole samples: 10 s at 48 kHz gives 480000, and a 0.094 s lead gives an
    // onset of 4512.
    const auto total = static_cast<std::size_t>(seconds * sampleRate);
    const auto onset = static_cast<std::size_t>(leadingSeconds * sampleRate);
    // Capped at `total` so a burst longer than the signal cannot write past the end; 2 s of noise
    // after a 4512-sample lead ends at 100512.
    const auto noisy = std::min(total, onset + static_cast<std::size_t>(noiseSeconds * sampleRate));
    // One generator serves both channels in turn, so channel 1 draws different noise from channel
    // 0, and the fixed seed makes every run identical.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    // Always two channels, even for the mono cases, because `render` always hands out two
    // pointers.
    std::vector<std::vector<float>> feed(2, std::vector<float>(total, 0.0f));
    for (auto& channel : feed)
        for (std::size_t i = onset; i < noisy; ++i)
            channel[i] = noise(random);
    return feed;
}

/** Runs `process(feed, out, n)` over the whole signal in blocks. */
template <typename Process>
std::vector<std::vector<float>> render(const std::vector<std::vector<float>>& feed, int channels,
                                       int blockSize, Process&& process)
{
    // Denormals are flushed only for the lifetime of this guard, that is, for this render.
    const juce::ScopedNoDenormals noDenormals; // as the audio path runs it
    const auto total = feed[0].size();
    std::vector<std::vector<float>> out(2, std::vector<float>(total, 0.0f));
    for (std::size_t start = 0; start < total; start += static_cast<std::size_t>(blockSize))
    {
        // The last block takes what is left: 48000 samples in blocks of 7 end with a block of 1.
        const int n =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), total - start));
        const float* in[2] = {feed[0].data() + start, feed[1].data() + start};
        float* o[2] = {out[0].data() + start, out[1].data() + start};
        // The callback gets the channel count separately, so a mono run still receives both
        // pointers and may leave the second output at zero.
        process(in, o, n, channels);
    }
    return out;
}

// Averages only over the first `channels` channels, so a mono result ignores channel 1; an empty
// signal gives 0 instead of dividing by zero.
double rms(const std::vector<std::vector<float>>& signal, int channels)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (int c = 0; c < channels; ++c)
        for (const float x : signal[static_cast<std::size_t>(c)])
        {
            sum += static_cast<double>(x) * x;
            ++count;
        }
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(count, 1)));
}

// Looks at every channel regardless of how many were processed.
bool allFinite(const std::vector<std::vector<float>>& signal)
{
    for (const auto& channel : signal)
        for (const float x : channel)
            if (!std::isfinite(x))
                return false;
    return true;
}
} // namespace

//==============================================================================
struct ReferenceCase
{
    const char* name;
    // Builds the targets for a given sample rate, called once per test.
    EngineTargets (*targets)(double);
    int channels;
    double seconds;
    bool sixteenLanes = true; // where the processor has them
    // The first sound after a stretch of silence (a host starts playback at
    // an empty bar), and after the engine was prepared a second time.
    double leadingSilenceSeconds = 0.0;
    // When set, both networks first run other targets on other noise, then are prepared again
    // before the measured run.
    bool preparedTwice = false;
    // A host's block: short ones cut the network's stretches short.
    int blockSize = 512;
    // The size and the output diffuser's time step every quarter second, so
    // the network keeps gliding.
    bool moving = false;
    // For about a second only one channel runs: the other's stretch of
    // sixteen samples, left part of the way, must not run on when it comes
    // back (in blocks of 7 it leaves off 14 samples into a stretch and comes
    // back 1 into one).
    bool restingChannel = false;
};

class LateNetworkMatchesReference : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P(LateNetworkMatchesReference, withinMinus80DecibelsOfTheReferenceRms)
{
    // Fields are filled in declaration order in the instantiation below, so a later field such as
    // `blockSize` needs every field before it spelled out.
    const auto& param = GetParam();
    constexpr double rate = 48000.0;
    const int blockSize = param.blockSize;
    const auto targets = param.targets(rate);
    // Two seconds of noise with seed 7, after the case's leading silence.
    const auto feed = burst(rate, param.seconds, 2.0, 7, param.leadingSilenceSeconds);

    LateNetwork fast;
    // Lanes are chosen before `prepare`; the reference is given no lane setting.
    fast.useSixteenLanes(param.sixteenLanes);
    fixtures::ReferenceLateNetwork reference;
    // The targets and the channels of the block that starts at `position`.
    const auto blockTargets = [&](std::size_t position)
    {
        auto t = targets;
        // Alternates every 12000 samples, judged at the block's start: blocks starting at 12000 to
        // 23999 get the larger size and time step, 24000 onward the defaults again.
        if (param.moving && position / static_cast<std::size_t>(rate / 4.0) % 2 == 1)
        {
            t.networkSizeScale = 1.6f;
            t.outputDiffuserTimeScale = 2.0f;
        }
        return t;
    };
    const auto blockChannels = [&](std::size_t position, int channels)
    {
        // With blocks of 7 the first resting block starts at 55118 (55118 mod 16 = 14) and the
        // first two-channel block again at 103201 (103201 mod 16 = 1), which gives the 14 and 1 of
        // the case's comment.
        const bool resting = position >= 55115 && position < 103201;
        return param.restingChannel && resting ? 1 : channels;
    };
    // Separate positions because each network renders the whole feed in its own pass, both
    // counting from 0.
    std::size_t fastAt = 0, referenceAt = 0;
    const auto runFast = [&](const float* const* in, float* const* out, int n, int channels)
    {
        fast.processLateNetwork(blockTargets(fastAt), in, out, n, blockChannels(fastAt, channels));
        fastAt += static_cast<std::size_t>(n);
    };
    const auto runReference = [&](const float* const* in, float* const* out, int n, int channels)
    {
        reference.process(blockTargets(referenceAt), in, out, n, blockChannels(referenceAt, channels));
        referenceAt += static_cast<std::size_t>(n);
    };

    if (param.preparedTwice)
    {
        // Other settings first, so what the second preparation keeps differs
        // from what this run wants.
        const auto other = fixtures::worstCaseEngineTargets(rate);
        // Seed 11 and 0.3 s of noise, so the earlier state differs from the measured feed.
        const auto earlier = burst(rate, 0.5, 0.3, 11);
        fast.prepare(rate, blockSize);
        render(earlier, param.channels, blockSize,
               [&](const float* const* in, float* const* out, int n, int channels)
               { fast.processLateNetwork(other, in, out, n, channels); });
        reference.prepare(rate);
        render(earlier, param.channels, blockSize,
               [&](const float* const* in, float* const* out, int n, int channels)
               { reference.process(other, in, out, n, channels); });
    }
    fast.prepare(rate, blockSize);
    const auto fastOut = render(feed, param.channels, blockSize, runFast);
    reference.prepare(rate);
    const auto referenceOut = render(feed, param.channels, blockSize, runReference);

    // The difference over a stretch, against the whole reference's level.
    const double referenceRms = rms(referenceOut, param.channels);
    const auto errorDb = [&](double from, double to)
    {
        const auto first = static_cast<std::size_t>(from * rate);
        // Clamped to the rendered length so a window reaching past the end stays in range.
        const auto last = std::min(static_cast<std::size_t>(to * rate), fastOut[0].size());
        std::vector<std::vector<float>> difference(2);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = first; i < last; ++i)
                difference[c].push_back(fastOut[c][i] - referenceOut[c][i]);
        // The tiny offset keeps log10 finite when the outputs match exactly, giving about -600 dB
        // instead of minus infinity.
        return 20.0 * std::log10(rms(difference, param.channels) / referenceRms + 1.0e-30);
    };

    // Guards against a pass where both networks stay silent and the difference is trivially zero.
    ASSERT_GT(referenceRms, 1.0e-3) << "the reference must ring";
    const double wholeDb = errorDb(0.0, param.seconds);
    EXPECT_LT(wholeDb, -80.0) << param.name;
    // The first sound on its own: a short fault there hides in a long average.
    const double onset = param.leadingSilenceSeconds;
    // With a 0.094 s lead this window covers samples 4512 to 5952.
    EXPECT_LT(errorDb(onset, onset + 0.03), -80.0) << param.name << ", the first 30 ms of sound";
    // Stored in the gtest XML report as well as printed.
    RecordProperty("errorDb", std::to_string(wholeDb));
    std::printf("%s: error %.1f dB below the reference RMS\n", param.name, -wholeDb);
}

// The case name becomes the test name, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Corners, LateNetworkMatchesReference,
    testing::Values(
        ReferenceCase{"defaults", fixtures::defaultEngineTargets, 2, 10.0},
        ReferenceCase{"worstCase", fixtures::worstCaseEngineTargets, 2, 10.0},
        ReferenceCase{"monoDefaults", fixtures::defaultEngineTargets, 1, 3.0},
        ReferenceCase{"defaultsEightLanes", fixtures::defaultEngineTargets, 2, 10.0, false},
        ReferenceCase{"worstCaseEightLanes", fixtures::worstCaseEngineTargets, 2, 10.0, false},
        ReferenceCase{"leadingSilence", fixtures::defaultEngineTargets, 2, 4.0, true, 0.094},
        ReferenceCase{"monoLeadingSilence", fixtures::defaultEngineTargets, 1, 3.0, true, 0.094},
        ReferenceCase{"leadingSilenceAfterASecondPrepare", fixtures::defaultEngineTargets, 2, 4.0, true,
                      0.094, true},
        ReferenceCase{"defaultsInBlocksOf7", fixtures::defaultEngineTargets, 2, 4.0, true, 0.0, false, 7},
        ReferenceCase{"worstCaseInBlocksOf8", fixtures::worstCaseEngineTargets, 2, 4.0, true, 0.0, false, 8},
        ReferenceCase{"eightLanesInBlocksOf7", fixtures::defaultEngineTargets, 2, 4.0, false, 0.0, false, 7},
        ReferenceCase{"monoInBlocksOf5", fixtures::defaultEngineTargets, 1, 2.0, true, 0.0, false, 5},
        ReferenceCase{"defaultsInBlocksOf1", fixtures::defaultEngineTargets, 2, 1.0, true, 0.0, false, 1},
        ReferenceCase{"moving", fixtures::defaultEngineTargets, 2, 3.0, true, 0.0, false, 512, true},
        ReferenceCase{"movingInBlocksOf7", fixtures::defaultEngineTargets, 2, 3.0, true, 0.0, false, 7, true},
        ReferenceCase{"movingEightLanesInBlocksOf7", fixtures::defaultEngineTargets, 2, 3.0, false, 0.0,
                      false, 7, true},
        ReferenceCase{"restingChannelInBlocksOf7", fixtures::defaultEngineTargets, 2, 3.0, true, 0.0, false,
                      7, false, true}),
    [](const testing::TestParamInfo<ReferenceCase>& param) { return std::string(param.param.name); });

//==============================================================================
TEST(HadamardMix32, isTheNormalisedSylvesterMatrixAndZeroesNonFiniteValues)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // Seed 3 gives 32 fixed values in [-1, 1).
    std::array<float, 32> input{};
    for (auto& x : input)
        x = value(random);

    auto output = input;
    tarnwhistle::hadamardMix32(output.data());

    double inEnergy = 0.0, outEnergy = 0.0;
    for (std::size_t row = 0; row < 32; ++row)
    {
        double expected = 0.0;
        for (std::size_t column = 0; column < 32; ++column)
        {
            // The Sylvester entry at (row, column) is negative when row & column has an odd number
            // of set bits; for row 3 and column 5, 3 & 5 = 1 has one bit, so the sign is minus.
            const bool negative = std::bitset<5>(row & column).count() % 2 == 1;
            expected += (negative ? -1.0 : 1.0) * input[column];
        }
        // Dividing by sqrt(32) makes the matrix orthonormal, which is why the energies must match
        // below.
        EXPECT_NEAR(output[row], expected / std::sqrt(32.0), 1.0e-5) << "row " << row;
        inEnergy += static_cast<double>(input[row]) * input[row];
        outEnergy += static_cast<double>(output[row]) * output[row];
    }
    EXPECT_NEAR(outEnergy, inEnergy, 1.0e-4);

    std::array<float, 32> poisoned{};
    poisoned[5] = std::numeric_limits<float>::infinity();
    // A finite value sits beside the infinity, so an all-zero result shows the whole vector is
    // cleared, not only the non-finite entry.
    poisoned[9] = 1.0f;
    tarnwhistle::hadamardMix32(poisoned.data());
    for (const float x : poisoned)
        EXPECT_EQ(x, 0.0f); // inf - inf is NaN in half the rows and inf in the rest: all guarded
}

//==============================================================================
TEST(LateNetwork, lineDecayTimesInterpolateAcrossTheBands)
{
    EngineTargets t;
    t.lowRt = 4.0f;
    t.midRt = 2.0f;
    t.highRt = 1.0f;
    EXPECT_FLOAT_EQ(LateNetwork::bandDecaySeconds(t, 0), 4.0f);
    EXPECT_NEAR(LateNetwork::bandDecaySeconds(t, 13), 2.0f, 0.02f);
    EXPECT_FLOAT_EQ(LateNetwork::bandDecaySeconds(t, 31), 1.0f);
    // Monotonic from the low band through the mid band to the high band.
    for (int line = 1; line < 32; ++line)
        EXPECT_LE(LateNetwork::bandDecaySeconds(t, line), LateNetwork::bandDecaySeconds(t, line - 1));
}

TEST(LateNetwork, feedbackStaysWithinItsBoundsAtEveryCorner)
{
    constexpr double rate = 48000.0;
    // Settings chosen to drive the loop as short as the checks go.
    auto shortest = fixtures::defaultEngineTargets(rate);
    shortest.decaySeconds = 0.75f;
    shortest.lowDecaySeconds = 0.18f;
    shortest.lowRt = shortest.midRt = shortest.highRt = 0.12f;
    shortest.decayScale = 0.72f;
    shortest.networkSizeScale = 3.8f;
    shortest.spaceSize = 1.0f;

    // Settings chosen to drive the loop as long as the checks go.
    auto longest = fixtures::worstCaseEngineTargets(rate);
    longest.networkSizeScale = 0.54f;
    longest.lowRt = longest.midRt = longest.highRt = 12.5f;
    longest.clarity = -1.0f; // the damping step's gain at its largest
    longest.spaceSize = 1.0f;

    for (const auto& targets :
         {shortest, longest, fixtures::defaultEngineTargets(rate), fixtures::worstCaseEngineTargets(rate)})
    {
        // A fresh network per target set, so no state carries between corners.
        LateNetwork network;
        network.prepare(rate, 512);
        const auto feed = burst(rate, 0.3, 0.1);
        render(feed, 2, 512,
               [&](const float* const* in, float* const* out, int n, int channels)
               { network.processLateNetwork(targets, in, out, n, channels); });
        for (int c = 0; c < 2; ++c)
            for (int line = 0; line < LateNetwork::numLines; ++line)
            {
                EXPECT_GE(network.getLineFeedback(c, line), 0.28f);
                EXPECT_LE(network.getLineFeedback(c, line), 0.996f);
                // The damping step's gain is inside the loop too: the product is what must stay below 1.
                EXPECT_LE(network.getLineLoopGain(c, line), 0.99601f);
            }
    }
}

TEST(LateNetwork, firstBlockJumpsToTheDelayThenSizeChangesGlide)
{
    constexpr double rate = 48000.0;
    constexpr int n = 64;
    LateNetwork network;
    network.prepare(rate, n);
    auto targets = fixtures::defaultEngineTargets(rate);
    std::vector<float> silence(n, 0.0f), out0(n), out1(n);
    const float* in[2] = {silence.data(), silence.data()};
    float* out[2] = {out0.data(), out1.data()};

    // After the first block line 31 sits at its target, not 1 % per sample of the way from 0.
    network.processLateNetwork(targets, in, out, n, 2);
    const double side = 1.0 - (0.006 * 31 + 0.01) * targets.modulationDepth * (0.8 * targets.width + 0.2);
    // 586.6 ms times 1.045 at 48 kHz is about 29424 samples before the side factor and the
    // smoothed size.
    const double nominal = 586.6 * 1.045 * rate / 1000.0 * side * network.getSmoothedNetworkSize();
    EXPECT_NEAR(network.getLineDelaySamples(0, 31) / nominal, 1.0, 0.01);

    // A size change moves the delay by 1 % of the remaining gap per sample.
    for (int i = 0; i < 50; ++i)
        network.processLateNetwork(targets, in, out, n, 2);
    const double before = network.getLineDelaySamples(0, 31);
    const double sizeBefore = network.getSmoothedNetworkSize();
    targets.networkSizeScale = 3.8f;
    network.processLateNetwork(targets, in, out, n, 2);
    const double after = network.getLineDelaySamples(0, 31);
    // Assumes the delay scales in proportion to the smoothed size, so the new target is the old
    // delay times the size ratio.
    const double newTarget = before * network.getSmoothedNetworkSize() / sizeBefore;
    // The gap must be large for the ratio below to be meaningful.
    ASSERT_GT(newTarget - before, 1000.0);
    // Closing 1 % of the gap per sample over 64 samples covers 1 - 0.99^64, about 0.474 of it.
    EXPECT_NEAR((after - before) / (newTarget - before), 1.0 - std::pow(0.99, n), 0.03);
}

TEST(LateNetwork, silenceAfterNoiseDecaysAndNonFiniteInputIsContained)
{
    constexpr double rate = 48000.0;
    LateNetwork network;
    network.prepare(rate, 512);
    const auto targets = fixtures::defaultEngineTargets(rate);

    auto feed = burst(rate, 12.0, 1.0);
    // Both bad samples fall inside the first second of noise, one on each channel.
    feed[0][100] = std::numeric_limits<float>::quiet_NaN();
    feed[1][2000] = std::numeric_limits<float>::infinity();
    const auto out = render(feed, 2, 512,
                            [&](const float* const* in, float* const* o, int n, int channels)
                            { network.processLateNetwork(targets, in, o, n, channels); });
    ASSERT_TRUE(allFinite(out));

    const auto window = [&](double from, double to)
    {
        std::vector<std::vector<float>> part(2);
        for (std::size_t c = 0; c < 2; ++c)
            part[c].assign(out[c].begin() + static_cast<long>(from * rate),
                           out[c].begin() + static_cast<long>(to * rate));
        return rms(part, 2);
    };
    // Still ringing half a second after the noise ends, yet under 1e-5 RMS for the final half
    // second.
    EXPECT_GT(window(0.5, 1.0), 1.0e-2);
    EXPECT_LT(window(11.5, 12.0), 1.0e-5);
}

TEST(LateNetwork, aLongerBlockThanPreparedIsProcessedInPieces)
{
    constexpr double rate = 44100.0;
    LateNetwork network;
    // Prepared for 32 samples, then fed 4096-sample blocks; 0.5 s at 44.1 kHz is 22050 samples,
    // five full blocks and one of 1570.
    network.prepare(rate, 32);
    const auto targets = fixtures::defaultEngineTargets(rate);
    const auto feed = burst(rate, 0.5, 0.2);
    const auto out = render(feed, 2, 4096,
                            [&](const float* const* in, float* const* o, int n, int channels)
                            { network.processLateNetwork(targets, in, o, n, channels); });
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(rms(out, 2), 1.0e-3);
}

TEST(LateNetwork, theCompanionsResidueIsClearedOnceItsInputIsSilent)
{
    // The framework's reverb keeps a limit cycle near -110 dB going for ever;
    // the longest voicing then never fell silent.
    constexpr double rate = 48000.0;
    LateNetwork network;
    network.prepare(rate, 512);
    const auto targets = fixtures::worstCaseEngineTargets(rate);
    // A minute of output after 2 s of noise with the longest voicing.
    const auto feed = burst(rate, 60.0, 2.0);
    const auto out = render(feed, 2, 512,
                            [&](const float* const* in, float* const* o, int n, int channels)
                            { network.processLateNetwork(targets, in, o, n, channels); });
    float lastPeak = 0.0f;
    for (const auto& channel : out)
        for (auto i = channel.size() - static_cast<std::size_t>(rate); i < channel.size(); ++i)
            lastPeak = std::max(lastPeak, std::abs(channel[i]));
    EXPECT_LT(lastPeak, 1.0e-7f); // the residue alone stays near 3e-6
}
