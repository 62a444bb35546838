/*
 * A reference model of the late reverb network, used to compare the fast engine with a direct
 * evaluation of every formula. prepare sizes each channel's delay lines from the sample rate and
 * resets phases, smoothed values and a JUCE Reverb used as a companion; it must run before
 * process. For each block, process computes every target-derived constant once and conditions the
 * input through filters and an envelope-driven gain. It then feeds a high-passed copy through the
 * companion and steps each sample through an input all-pass chain, a 32-line feedback delay
 * network mixed by a normalized Hadamard transform, an output all-pass chain, a tone and bloom
 * stage and a final soft clip. State carried between calls lives in the two Channel records, the
 * modulation phases, the smoothed values and the companion.
 */
#pragma once

#include "plugin/engine/EngineTargets.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tarnwhistle::test
{

/** The late network written the plain way: every term evaluated where it is
    used, one sample, channel and line at a time, with the standard library's
    sin, exp, pow and tanh and delay positions in double precision. The fast
    network must sound the same. */
class ReferenceLateNetwork
{
public:
    // Each length is the longest delay in seconds, rounded up, plus 4 samples. At 48 kHz the
    // network lines hold ceil(2.35 × 48000) + 4 = 112804 samples.
    void prepare(double rate)
    {
        sr = rate;
        networkLength = static_cast<int>(std::ceil(2.35 * sr)) + 4;
        inputLength = static_cast<int>(std::ceil(0.06 * sr)) + 4;
        outputLength = static_cast<int>(std::ceil(0.18 * sr)) + 4;
        bloomLength = static_cast<int>(std::ceil(0.02 * sr)) + 4;
        for (auto& c : channel)
        {
            // Resetting to Channel{} zeroes every write index, filter state and glided delay
            // before the lines are resized, so a repeat prepare starts from silence.
            c = Channel{};
            for (auto& line : c.network)
                line.assign(static_cast<std::size_t>(networkLength), 0.0f);
            for (auto& line : c.input)
                line.assign(static_cast<std::size_t>(inputLength), 0.0f);
            for (auto& line : c.output)
                line.assign(static_cast<std::size_t>(outputLength), 0.0f);
            for (auto& line : c.bloom)
                line.assign(static_cast<std::size_t>(bloomLength), 0.0f);
        }
        for (int j = 0; j < 32; ++j)
        {
            phaseMain[static_cast<std::size_t>(j)] = 0.0;
            // The second sines start spread out: line j starts at 0.6(j+1) wrapped by 2π, so j =
            // 10 gives 6.6 − 2π ≈ 0.317.
            phaseSecond[static_cast<std::size_t>(j)] = std::fmod(0.6 * (j + 1), twoPi);
        }
        for (int j = 0; j < 6; ++j)
            phaseOutput[static_cast<std::size_t>(j)] = 0.37 * j;
        companion.setSampleRate(sr);
        companion.reset();
        // Clearing the flag makes the first block push the companion parameters, whatever they
        // are.
        companionSet = false;
        // The smoothed values restart here, and the first block moves them toward its targets by
        // bs.
        size = 1.0f;
        outTime = 1.0f;
        outGain = 0.35f;
    }

    // feed and out hold one pointer per channel to n samples, and channels may be 1 or 2, as the
    // two-element state arrays allow. Targets are read once per block, so a change takes effect
    // from the next call.
    void process(const EngineTargets& t, const float* const* feed, float* const* out, int n, int channels)
    {
        const float srf = static_cast<float>(sr);
        // D maps distance 0 to 20 onto 0 to 1. cN and cP split clarity into its negative and
        // positive magnitudes, and tN and tP do the same for transient, so each formula can weight
        // the two directions differently.
        const float D = clamp01(t.distance / 20.0f);
        const float cN = std::max(-t.clarity, 0.0f), cP = std::max(t.clarity, 0.0f);
        const float tN = std::max(-t.transient, 0.0f), tP = std::max(t.transient, 0.0f);
        // dN maps decay 0.75 to 12 s onto 0 to 1, and d13 maps 3 to 16 s. For example, 6.375 s
        // gives dN = 0.5 and d13 ≈ 0.26.
        const float dN = clamp01((t.decaySeconds - 0.75f) / 11.25f);
        const float d13 = clamp01((t.decaySeconds - 3.0f) / 13.0f);
        const float cx = std::max(t.companionScale - 1.0f, 0.0f);
        const float S = t.spaceSize, De = t.density, dry = t.diffuserDryShare;
        // bs is the step a one-pole with a 5 ms time constant takes over one block: 512 samples at
        // 48 kHz give 1 − exp(−512/240) ≈ 0.88.
        const float bs = 1.0f - std::exp(-static_cast<float>(n) / (0.005f * srf));

        // Conditioner.
        std::vector<std::vector<float>> cond(2, std::vector<float>(static_cast<std::size_t>(n), 0.0f));
        // cond always has two rows so later loops can index either channel; in mono only row 0 is
        // written.
        for (int c = 0; c < channels; ++c)
        {
            auto& s = channel[static_cast<std::size_t>(c)];
            for (int i = 0; i < n; ++i)
            {
                float x = finite(feed[c][i]);
                // In stereo each channel is pulled toward the mid signal by a share that width and
                // stereo width set, clamped to 0.12–0.42.
                if (channels == 2)
                    x = (x + finite(feed[1 - c][i])) * 0.5f *
                            clamp(0.16f * t.width + 0.16f + 0.12f * t.stereoWidth, 0.12f, 0.42f) +
                        (1.0f - clamp(0.16f * t.width + 0.16f + 0.12f * t.stereoWidth, 0.12f, 0.42f)) * x;
                // lp1 and lp2 are one-pole low-passes. y then recombines the band below lp1, the
                // band between the two corners, and the top above lp2, each with its own weight.
                s.lp1 += (x - s.lp1) *
                         a(clamp(160.0f * S + 170.0f + 100.0f * De - 55.0f * D - 30.0f * cN, 90.0f, 650.0f));
                s.lp2 += (x - s.lp2) * a(clamp(1800.0f * cP + 1800.0f + 700.0f * S - 700.0f * D - 220.0f * cN,
                                               1000.0f, 6800.0f));
                const float y =
                    clamp(0.1f * S + 0.18f + 0.08f * cN + 0.05f * (1.0f - De), 0.16f, 0.4f) * s.lp1 +
                    clamp(0.08f * De + 0.78f + 0.04f * cP - 0.06f * cN, 0.62f, 0.92f) * (s.lp2 - s.lp1) +
                    clamp(0.08f * cP + 0.04f - 0.04f * cN, 0.02f, 0.14f) * (x - s.lp2);
                s.lp4 += (y - s.lp4) * a(clamp(46.0f * De + 48.0f + 24.0f * S - 16.0f * D, 24.0f, 220.0f));
                // The envelope jumps up at once and falls with a time constant of 3.4 ×
                // envelopeReleaseMs, at least 10 ms; r is the share kept per sample.
                const float e = clamp01(std::abs(x) * (0.9f * t.lateInputDrive + 2.2f + 0.5f * De));
                const float r =
                    std::exp(-1.0f / (std::max(3.4f * t.envelopeReleaseMs * 0.001f, 0.01f) * srf));
                if (e < s.env)
                    s.env += (e - s.env) * (1.0f - r);
                else
                    s.env = e;
                // The gain grows with both the instant level e and the held envelope, clamped to
                // 0.42–1.36.
                const float gain =
                    clamp(0.24f * e + 0.62f + (0.12f * S + 0.92f + 0.1f * De) * s.env, 0.42f, 1.36f);
                const float K = clamp(0.28f * S + 1.34f + 0.18f * De + 0.12f * t.lateGain, 1.2f, 2.2f);
                const float inGainL =
                    clamp(0.14f * S + 1.08f + 0.06f * De - 0.02f * D, 0.96f, 1.34f) * t.lateInputDrive;
                const float wA = clamp(0.18f * S + 0.2f + 0.06f * De + 0.1f * cN + 0.1f * tN, 0.14f, 0.62f);
                const float wB =
                    clamp(0.22f * tP + 0.18f - 0.08f * tN + 0.06f * (1.0f - De) + 0.06f * cP, 0.12f, 0.52f);
                // The smoothed and direct conditioned signals are mixed by wA, then blended with
                // the raw input by wB, and the result is scaled by K, the input gain and the level
                // gain.
                cond[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                    K * inGainL * gain * ((s.lp4 * wA + y * (1.0f - wA)) * (1.0f - wB) + x * wB);
            }
        }

        // Companion.
        juce::Reverb::Parameters p;
        // The companion runs fully wet with no dry. Its room size and damping follow space size,
        // decay, density and clarity, and its width follows the two width targets.
        p.roomSize = clamp(0.18f * S + 0.48f + 0.2f * dN + 0.1f * De + 0.04f * cx, 0.38f, 0.96f);
        p.damping = clamp(0.08f * (1.0f - De) + 0.5f + 0.1f * cN - 0.08f * cP - 0.08f * dN, 0.3f, 0.8f);
        p.wetLevel = 1.0f;
        p.dryLevel = 0.0f;
        p.width = clamp(0.48f * t.width + 0.4f + 0.18f * t.stereoWidth, 0.35f, 1.0f);
        p.freezeMode = 0.0f;
        // Parameters are pushed only on the first block or when one moves by more than 0.001, so
        // small drift between blocks does not touch the companion.
        if (!companionSet || std::abs(p.roomSize - companionParameters.roomSize) > 0.001f ||
            std::abs(p.damping - companionParameters.damping) > 0.001f ||
            std::abs(p.width - companionParameters.width) > 0.001f)
        {
            companionParameters = p;
            companion.setParameters(p);
            // The first settings since preparing hold from the first sample:
            // setting the rate puts the framework's smoothed gains at their
            // targets (its buffers are still clear here).
            if (!companionSet)
                companion.setSampleRate(sr);
            companionSet = true;
        }
        // The companion is fed the conditioned signal minus its own low-pass, a high-passed copy,
        // and then processes these rows in place.
        std::vector<std::vector<float>> comp(2, std::vector<float>(static_cast<std::size_t>(n), 0.0f));
        for (int c = 0; c < channels; ++c)
        {
            auto& s = channel[static_cast<std::size_t>(c)];
            for (int i = 0; i < n; ++i)
            {
                const float x = finite(cond[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]);
                s.companionLow += (x - s.companionLow) *
                                  a(clamp(24.0f * (1.0f - De) + 36.0f * S + 40.0f + 10.0f * cP - 16.0f * cN,
                                          24.0f, 120.0f));
                comp[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                    (x - s.companionLow) *
                    clamp(0.52f + 0.12f * S + 0.08f * dN + 0.06f * De + 0.08f * cN, 0.42f, 0.88f);
            }
        }
        float inputPeak = 0.0f;
        for (int c = 0; c < channels; ++c)
            for (const float x : comp[static_cast<std::size_t>(c)])
                inputPeak = std::max(inputPeak, std::abs(x));
        // companionSilent counts samples since the last block whose companion input peak exceeded
        // 1e-15; any louder block sets it back to zero.
        companionSilent = inputPeak > 1.0e-15f ? 0 : companionSilent + n;
        if (channels == 2)
            companion.processStereo(comp[0].data(), comp[1].data(), n);
        else
            companion.processMono(comp[0].data(), n);
        // After 12 s of silence in, the companion's leftover limit cycle is cleared.
        float outputPeak = 0.0f;
        // Because processing overwrote comp in place, this peak is the companion's output.
        for (int c = 0; c < channels; ++c)
            for (const float x : comp[static_cast<std::size_t>(c)])
                outputPeak = std::max(outputPeak, std::abs(x));
        // Reset requires both more than 12 s of silent input (576000 samples at 48 kHz) and output
        // below 1e-4.
        if (companionSilent > static_cast<int>(12.0 * sr) && outputPeak < 1.0e-4f)
            companion.reset();

        // Smoothed values.
        smooth(size,
               clamp(clamp(0.08f * S + 1.0f + 0.12f * dN + 0.06f * De, 0.96f, 1.24f) * t.networkSizeScale,
                     0.36f, 1.7f),
               bs);
        // As with size, outTime and outGain move toward their block targets by bs and snap once
        // within 1e-4. size scales the network delays and outTime scales the output diffuser
        // delays.
        smooth(outTime,
               clamp(clamp(0.16f * De + 0.98f + 0.12f * dN + 0.12f * S + 0.06f * cx, 0.92f, 1.26f) *
                         t.outputDiffuserTimeScale,
                     0.82f, 1.88f),
               bs);
        smooth(outGain,
               clamp(0.1f * (1.0f - dry) + 0.36f + 0.08f * De + 0.05f * t.modulationHint + 0.04f * S +
                         0.05f * cx,
                     0.28f, 0.66f),
               bs);

        // cm is the companion's share in the final mix, 0.1–0.3.
        const float cm = clamp(0.06f * S + 0.12f + 0.05f * dN + 0.08f * De + 0.03f * cx, 0.1f, 0.3f);
        const float F =
            clamp((2400.0f + 650.0f * S + 900.0f * cP - 700.0f * D - 1100.0f * cN + 900.0f * (1.0f - dry)) *
                      t.dampingScale,
                  1400.0f, 7600.0f);
        // B gathers a large decay scale, long decay, a low diffuser dry share, deep modulation and
        // a large space into 0–1. A larger B lowers the tap output, diffuser gain and knee.
        const float B =
            clamp01(0.3f * clamp01((t.decayScale - 1.18f) / 2.12f) + 0.36f * d13 +
                    0.18f * clamp01((0.34f - dry) / 0.24f) +
                    0.1f * clamp01((t.modulationDepth - 1.05f) / 0.9f) + 0.06f * std::max(S - 0.5f, 0.0f));
        const float tapOut = clamp(0.08f * dN + 0.98f + 0.06f * S + 0.04f * De - 0.06f * B, 0.88f, 1.18f);
        const float inGainD = clamp(0.04f * S + 1.0f + 0.04f * De, 0.96f, 1.12f);
        const float diffGain = clamp(0.1f * (1.0f - dry) + 1.04f + 0.04f * dN - 0.1f * B, 0.98f, 1.24f);
        // The 0.05 floor keeps the later division by knee finite.
        const float knee = std::max(clamp(0.94f - 0.16f * B + 0.04f * dry, 0.74f, 1.02f), 0.05f);
        const float modMs = clamp(0.2f * (1.0f - dry) + 0.14f + 0.1f * t.modulationHint + 0.08f * S +
                                      0.08f * d13 - 0.05f * De,
                                  0.08f, 1.1f);
        const float modRate =
            clamp(0.016f * (1.0f - De) + 0.026f * t.modulationHint + 0.045f + 0.008f * S, 0.035f, 0.12f);
        // Pole of a DC blocker whose corner lies between 8 and 42 Hz.
        const float dc = std::exp(
            -2.0f * pi * clamp(8.0f * (1.0f - dry) + 12.0f * S + 14.0f + 8.0f * cN, 8.0f, 42.0f) / srf);
        // These three are one-pole coefficients from a(): aT sets the tone filter, and aHi and aLo
        // bound the bloom band.
        const float aT = a(clamp(800.0f * cP + 2200.0f + 300.0f * S - 500.0f * cN, 1200.0f, 5200.0f));
        const float aHi = a(clamp(
            130.0f * t.bloomBody + 360.0f + 110.0f * cN - 60.0f * cP + 40.0f * (1.0f - De), 220.0f, 720.0f));
        const float aLo = a(clamp(28.0f * t.bloomDrive + 64.0f + 18.0f * cN - 8.0f * cP, 42.0f, 120.0f));
        const float bA =
            clamp(0.22f * t.bloomBody + 0.1f + 0.18f * t.bloomDrive + 0.14f * t.bloomSpread + 0.06f * S, 0.1f,
                  0.56f);
        const float bD = clamp(0.1f * t.bloomDrive + 0.04f + 0.08f * t.bloomBody + 0.04f * cN, 0.03f, 0.22f);
        const float gainF = 0.05f * cN + 0.08f * S + 1.02f - 0.04f * cP;
        const float rtF1 = (0.18f * dN + 0.92f + 0.16f * S + 0.14f * cx) * t.decayScale;
        const float rtF2 = 0.14f * S + 1.0f + 0.12f * dN;
        const float fbScale = 0.9f - 0.08f * S + 0.08f * (1.0f - dry) + 0.12f * t.modulationHint;
        const float fbCap =
            clamp(0.02f * dN + 0.968f + 0.01f * S + 0.008f * (1.0f - dry) + 0.004f * cx, 0.95f, 0.996f);
        const float wMod = 0.8f * t.width + 0.2f;
        // The damping step scales each line by gainF inside the loop, so the cap
        // bounds the product: the loop gain never reaches 1.
        const float loopCap = std::min(fbCap, fbCap / clamp(gainF, 0.98f, 1.12f));

        for (int i = 0; i < n; ++i)
        {
            // Phases are copied before the channel loop, so both channels read the same phases
            // this sample; they advance only after both channels are done.
            const std::array<double, 32> phaseNow = phaseMain;
            const std::array<double, 32> secondNow = phaseSecond;
            const std::array<double, 6> outputNow = phaseOutput;

            std::array<float, 2> in{};
            for (int c = 0; c < channels; ++c)
            {
                const float v = inGainD * cond[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
                // Non-finite input becomes 0, and the rest is clamped to ±2 before diffusion.
                in[static_cast<std::size_t>(c)] = std::isfinite(v) ? clamp(v, -2.0f, 2.0f) : 0.0f;
            }

            for (int c = 0; c < channels; ++c)
            {
                auto& s = channel[static_cast<std::size_t>(c)];
                const float side = c == 0 ? -1.0f : 1.0f;
                const float self = in[static_cast<std::size_t>(c)];
                // In mono, other is the channel itself, so crossfeed has no effect.
                const float other = in[static_cast<std::size_t>(channels == 2 ? 1 - c : c)];

                // Input diffuser.
                float x = self * (1.0f - t.diffuserCrossfeed) + other * t.diffuserCrossfeed;
                for (int j = 0; j < 6; ++j)
                {
                    const double u = j / 5.0;
                    // u runs 0 to 1 across the six stages, so skew lengthens later stages and
                    // shortens earlier ones. side gives the two channels opposite modulation
                    // signs.
                    const double ms = (1.0 + 0.3 * t.inputDiffuserSkew * (u - 0.5)) *
                                      t.inputDiffuserTimeScale * inputMs[static_cast<std::size_t>(j)] *
                                      (1.0 + (0.006 * j + 0.01) * side * t.modulationDepth * wMod);
                    const float g = clamp(t.inputDiffusion - 0.05f * static_cast<float>(j) +
                                              0.03f * static_cast<float>(u) * De,
                                          0.18f, 0.82f);
                    // All six stages share one write index, which advances only after the last
                    // stage.
                    x = allPass(s.input[static_cast<std::size_t>(j)], s.inputWrite, ms * sr / 1000.0, g, x);
                }
                s.inputWrite = (s.inputWrite + 1) % inputLength;
                // Dividing by knee before the soft clip and multiplying after moves the clipping
                // point to about knee, while small signals pass with gain diffGain.
                const float z = (dry * self + (1.0f - dry) * x) * diffGain / knee;
                const float diffused = knee * softClip(z);

                // Network.
                std::array<float, 32> lineOut{};
                for (int j = 0; j < 32; ++j)
                {
                    const auto J = static_cast<std::size_t>(j);
                    const float u = static_cast<float>(j) / 31.0f;
                    const float f = lineFactor[J];
                    const double m = 1.0 + (0.006 * j + 0.01) * side * t.modulationDepth * wMod;
                    // The modulation is the main sine plus 0.35 of the second sine, with depth
                    // growing with line index.
                    const double mod = 0.35 * std::sin(secondNow[J]) + std::sin(phaseNow[J]);
                    double target = ((0.1 * j + 0.3) * modMs * mod + m * size * lineMs[J] * f) * sr / 1000.0;
                    target = std::clamp(target, 8.0, static_cast<double>(networkLength - 2));
                    // A delay at or below 1 is still unset from prepare, so the first sample jumps
                    // straight to the target; after that it glides 1% per sample.
                    if (s.delay[J] <= 1.0)
                        s.delay[J] = target;
                    else
                        s.delay[J] += (target - s.delay[J]) * 0.01;

                    const float d = read(s.network[J], s.networkWrite, s.delay[J]);
                    const float corner =
                        clamp((0.16f * u + 0.88f) * F * (0.06f * f + 0.97f), 800.0f, 11000.0f);
                    // damp low-passes the line output scaled by gainF, and y removes DC from it as
                    // y = x − previous x + dc × previous y.
                    s.damp[J] += (d * clamp(gainF, 0.98f, 1.12f) - s.damp[J]) * a(corner);
                    float y = s.damp[J] - s.dcIn[J] + dc * s.dcOut[J];
                    // A non-finite result clears the filter state for this line so it cannot
                    // persist.
                    if (!std::isfinite(y))
                        y = s.damp[J] = 0.0f;
                    s.dcIn[J] = s.damp[J];
                    s.dcOut[J] = y;

                    // The first 42% of lines blend the low and mid RT, and the rest blend mid to
                    // high; floorRt sets a lower bound that follows lowDecaySeconds.
                    const float rt = u <= 0.42f ? lerp(t.lowRt, t.midRt, clamp01(u / 0.42f))
                                                : lerp(t.midRt, t.highRt, clamp01((u - 0.42f) / 0.58f));
                    const float floorRt = clamp((0.24f * u + 0.88f) * t.lowDecaySeconds, 0.55f, 16.0f);
                    const float RT = std::max(
                        clamp(std::max(rt * clamp(rtF1, 0.86f, 1.9f) * clamp(rtF2, 0.9f, 1.28f), floorRt),
                              0.55f, 16.0f),
                        0.28f);
                    // This gain reaches −60 dB (0.001) after RT seconds of trips through this
                    // line. For example, 661 samples (13.77 ms) with RT 2 s give 0.001^0.00689 ≈
                    // 0.954.
                    const float g = static_cast<float>(std::pow(0.001, (s.delay[J] / sr) / RT));
                    // The feedback is clamped between 0.28 and loopCap, then moves toward that
                    // value by bs on every sample.
                    const float fb =
                        clamp((0.1f * u + 0.9f) * g * clamp(fbScale, 0.76f, 1.02f) * (0.04f * u + 0.96f),
                              0.28f, loopCap);
                    s.feedback[J] += (fb - s.feedback[J]) * bs;
                    lineOut[J] = y;
                }

                std::array<float, 32> mixed = lineOut;
                // The Hadamard mix is orthonormal, so it spreads energy across the lines without
                // changing it. Each line then gets its own feedback and a share of the diffused
                // input that falls with line index.
                hadamard(mixed);
                for (int j = 0; j < 32; ++j)
                {
                    const auto J = static_cast<std::size_t>(j);
                    const float u = static_cast<float>(j) / 31.0f;
                    const float v =
                        mixed[J] * s.feedback[J] + diffused * (0.01f * (1.0f - u) + 0.08f + 0.016f * De);
                    // All 32 lines share one write index, which advances once per sample after
                    // every line is written.
                    s.network[J][static_cast<std::size_t>(s.networkWrite)] = std::isfinite(v) ? v : 0.0f;
                }
                s.networkWrite = (s.networkWrite + 1) % networkLength;

                float sumA = 0, sumAbsA = 0, sumAll = 0, sumB = 0, sumC = 0;
                for (std::size_t j = 0; j < 32; ++j)
                {
                    sumAll += lineOut[j];
                    if (j < 8)
                    {
                        sumA += lineOut[j];
                        sumAbsA += std::abs(lineOut[j]);
                    }
                    else if (j < 16)
                        sumB += lineOut[j];
                    else
                        sumC += lineOut[j];
                }
                float netOut = tapOut * (0.52f * (0.12f * sumAbsA + 0.88f * sumA) / std::sqrt(8.0f) +
                                         0.16f * 0.85f / std::sqrt(32.0f) * sumAll +
                                         0.3f * sumB / std::sqrt(8.0f) + 0.04f * sumC / 4.0f);
                if (!std::isfinite(netOut))
                    netOut = 0.0f;

                // Output diffuser.
                x = netOut;
                for (int j = 0; j < 6; ++j)
                {
                    const auto J = static_cast<std::size_t>(j);
                    const double u = j / 5.0;
                    // Each output stage's delay wobbles ±1.5% on its own sine and glides 2% per
                    // sample toward the target once set.
                    double target = (1.0 + 0.015 * std::sin(outputNow[J])) * outputMs[J] *
                                    static_cast<double>(outTime) * outputFactor[J] *
                                    (1.0 + (0.004 * j + 0.006) * side * t.modulationDepth * wMod) * sr /
                                    1000.0;
                    target = std::clamp(target, 3.0, static_cast<double>(outputLength - 2));
                    if (s.outDelay[J] <= 1.0)
                        s.outDelay[J] = target;
                    else
                        s.outDelay[J] += (target - s.outDelay[J]) * 0.02;
                    const float g = clamp(outGain - 0.04f * static_cast<float>(u) + 0.02f * De, 0.18f, 0.58f);
                    x = allPass(s.output[J], s.outputWrite, s.outDelay[J], g, x);
                }
                s.outputWrite = (s.outputWrite + 1) % outputLength;

                // The tone low-pass is blended 22% with the direct signal, reduced by 0.4 cm, and
                // the companion is added at cm.
                s.tone += (x - s.tone) * aT;
                float zz = (0.22f * s.tone + 0.78f * x) * (1.0f - 0.4f * cm) +
                           cm * comp[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];

                s.lowA += (zz - s.lowA) * aHi;
                s.lowB += (zz - s.lowB) * aLo;
                // The difference of the two low-passes is a band between the aLo and aHi corners,
                // and only this band is bloomed.
                const float band = s.lowA - s.lowB;
                float v = band;
                for (int j = 0; j < 2; ++j)
                {
                    const double ms = ((0.06 * j + 0.1) * side * t.bloomSpread + 1.0) *
                                      (0.45 * t.bloomBody + 1.0) * bloomMs[static_cast<std::size_t>(j)];
                    const double delay =
                        std::clamp(ms * sr / 1000.0, 3.0, static_cast<double>(bloomLength - 2));
                    const float g = clamp(0.18f * t.bloomBody + 0.12f + 0.08f * t.bloomSpread -
                                              0.03f * static_cast<float>(j),
                                          0.08f, 0.54f);
                    v = allPass(s.bloom[static_cast<std::size_t>(j)], s.bloomWrite, delay, g, v);
                }
                s.bloomWrite = (s.bloomWrite + 1) % bloomLength;
                const float drive = clamp(3.2f * t.bloomDrive + 1.0f + 0.8f * t.bloomBody, 1.0f, 4.8f);
                // tanh saturation is divided by tanh(drive), so input 1 maps to output 1; the
                // 0.001 floor guards the division.
                const float sat = std::tanh(v * drive) / std::max(std::tanh(drive), 0.001f);
                const float shaped =
                    v + (sat - v) * clamp(0.48f * t.bloomDrive + 0.24f + 0.16f * t.bloomBody, 0.0f, 0.88f);
                // The bloomed band replaces the raw band by bA, and a further bD of it is added.
                zz = zz + (shaped - band) * bA + shaped * bD;
                // A non-finite sum clears the tone and band filters so the next sample starts
                // clean.
                if (!std::isfinite(zz))
                {
                    zz = 0.0f;
                    s.tone = s.lowA = s.lowB = 0.0f;
                }
                // The soft clip is below 1 in magnitude, so every output sample stays below 0.94.
                out[c][i] = 0.94f * softClip(zz);
            }

            // Each sine keeps its own wrapped phase so it never jumps.
            const double increment = modRate * twoPi / sr;
            for (int j = 0; j < 32; ++j)
            {
                const auto J = static_cast<std::size_t>(j);
                const double inc = (0.16 * j + 0.78 + 0.12 * lineFactor[J]) * increment;
                phaseMain[J] = wrap(phaseMain[J] + inc);
                phaseSecond[J] = wrap(phaseSecond[J] + (0.04 * j + 1.41) * inc);
                if (j < 6)
                    phaseOutput[J] = wrap(phaseOutput[J] + 0.71 * inc);
            }
        }
    }

private:
    static constexpr double twoPi = 6.28318530717958647692;
    static constexpr float pi = 3.14159265358979323846f;

    // Per-channel state: delay lines, their shared write indices, glided delays, filter memories
    // and the feedback gains carried between samples and blocks.
    struct Channel
    {
        std::array<std::vector<float>, 32> network;
        std::array<std::vector<float>, 6> input, output;
        std::array<std::vector<float>, 2> bloom;
        int networkWrite = 0, inputWrite = 0, outputWrite = 0, bloomWrite = 0;
        std::array<double, 32> delay{};
        std::array<float, 32> damp{}, dcIn{}, dcOut{}, feedback{};
        std::array<double, 6> outDelay{};
        float lp1 = 0, lp2 = 0, lp4 = 0, env = 0, companionLow = 0, tone = 0, lowA = 0, lowB = 0;
    };

    static float clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }
    static float clamp01(float x) { return clamp(x, 0.0f, 1.0f); }
    static float lerp(float a0, float b0, float t) { return a0 + (b0 - a0) * t; }
    static float softClip(float x) { return x / std::sqrt(x * x + 1.0f); }
    static float finite(float x) { return std::isfinite(x) ? x : 0.0f; }
    // Subtracts 2π at most once, which is enough while each increment stays below 2π.
    static double wrap(double phase) { return phase >= twoPi ? phase - twoPi : phase; }
    // Snapping within 1e-4 lets the value land on its target exactly instead of approaching it
    // forever.
    static void smooth(float& value, float target, float bs)
    {
        value += (target - value) * bs;
        if (std::abs(target - value) < 1.0e-4f)
            value = target;
    }

    // One-pole coefficient 1 − exp(−2πf/sr), with f clamped between 5 Hz and 0.45 of the rate. For
    // example, 1000 Hz at 48 kHz gives about 0.123.
    float a(float hz) const
    {
        const float srf = static_cast<float>(sr);
        return 1.0f - std::exp(-2.0f * pi * clamp(hz, 5.0f, 0.45f * srf) / srf);
    }

    // Reads delay samples behind writeIndex with linear interpolation, with the delay clamped to 0
    // through L − 2. For example, write 5, delay 7.25 and L 100 give position 97.75, blending
    // slots 97 and 98 by 0.75.
    static float read(const std::vector<float>& line, int writeIndex, double delay)
    {
        const auto L = static_cast<int>(line.size());
        if (L <= 1)
            return 0.0f;
        double p = writeIndex - std::clamp(delay, 0.0, static_cast<double>(L - 2));
        if (p < 0.0)
            p += L;
        const auto i = static_cast<int>(std::floor(p));
        const auto frac = static_cast<float>(p - i);
        const float x0 = line[static_cast<std::size_t>(i % L)];
        const float x1 = line[static_cast<std::size_t>((i + 1) % L)];
        return x0 + (x1 - x0) * frac;
    }

    // This all-pass takes v as the delayed sample minus g times the input, stores the input plus g
    // times v, and returns v. It must run before the shared write index advances.
    static float allPass(std::vector<float>& line, int writeIndex, double delay, float g, float x)
    {
        const float v = read(line, writeIndex, delay) - g * x;
        line[static_cast<std::size_t>(writeIndex)] = x + g * v;
        return v;
    }

    // In-place fast Walsh–Hadamard butterflies over five passes (h = 1 to 16). The 1/√32 scaling
    // makes the transform orthonormal, and non-finite results are zeroed.
    static void hadamard(std::array<float, 32>& v)
    {
        for (std::size_t h = 1; h < 32; h *= 2)
            for (std::size_t i = 0; i < 32; i += 2 * h)
                for (std::size_t k = i; k < i + h; ++k)
                {
                    const float x = v[k], y = v[k + h];
                    v[k] = x + y;
                    v[k + h] = x - y;
                }
        for (auto& x : v)
        {
            x *= 1.0f / std::sqrt(32.0f);
            if (!std::isfinite(x))
                x = 0.0f;
        }
    }

    static constexpr std::array<float, 6> inputMs{2.9f, 4.1f, 5.9f, 8.3f, 11.7f, 16.4f};
    // Base network delays in milliseconds, ascending with line index. lineFactor detunes each line
    // by a few percent; even the longest, at size cap 1.7, stays near 1.04 s before modulation,
    // within the 2.35 s lines.
    static constexpr std::array<float, 32> lineMs{
        14.7f,  17.9f,  21.8f,  26.3f,  31.7f,  38.1f,  45.8f,  55.1f,  66.2f,  79.6f,  95.7f,
        115.0f, 128.9f, 144.7f, 162.8f, 183.6f, 197.9f, 213.8f, 231.4f, 250.9f, 272.5f, 296.4f,
        322.9f, 352.1f, 371.8f, 394.7f, 419.9f, 447.5f, 477.7f, 510.8f, 547.0f, 586.6f};
    static constexpr std::array<float, 32> lineFactor{
        0.937f, 1.041f, 0.971f, 1.057f, 0.953f, 1.033f, 0.989f, 1.069f, 0.947f, 1.029f, 0.983f,
        1.061f, 0.959f, 1.021f, 0.977f, 1.051f, 0.943f, 1.035f, 0.967f, 1.047f, 0.955f, 1.025f,
        0.981f, 1.039f, 0.949f, 1.031f, 0.973f, 1.055f, 0.961f, 1.019f, 0.985f, 1.045f};
    static constexpr std::array<float, 6> outputMs{3.1f, 4.7f, 7.1f, 10.6f, 15.8f, 23.5f};
    static constexpr std::array<float, 6> outputFactor{0.931f, 1.047f, 0.963f, 1.039f, 0.982f, 1.021f};
    static constexpr std::array<float, 2> bloomMs{2.6f, 5.4f};

    double sr = 48000.0;
    int networkLength = 0, inputLength = 0, outputLength = 0, bloomLength = 0;
    std::array<Channel, 2> channel;
    std::array<double, 32> phaseMain{}, phaseSecond{};
    std::array<double, 6> phaseOutput{};
    // The companion and its last pushed parameters persist across blocks; they are reset only by
    // prepare or by the silence check.
    juce::Reverb companion;
    juce::Reverb::Parameters companionParameters;
    bool companionSet = false;
    // Counts input samples since the companion last received audio above 1e-15.
    int companionSilent = 0;
    float size = 1.0f, outTime = 1.0f, outGain = 0.35f;
};

} // namespace tarnwhistle::test
