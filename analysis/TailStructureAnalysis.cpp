/*
 * Describes the late part of a trimmed IR. It picks where the tail starts and reads a six-point
 * energy envelope from a backward energy sum. It splits the whole trimmed IR into three bands with
 * two one-pole low-passes and estimates each band's decay time from the tail start. It measures
 * stereo width over the same tail, then derives a modulation hint from how unevenly windowed RMS
 * levels fall. A low sample rate, fewer than 16 samples or a silent tail return the default
 * structure.
 */
#include "analysis/TailStructureAnalysis.h"

#include "analysis/DecayTimes.h"
#include "analysis/SignalMeasures.h"
#include "analysis/StereoCorrelation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarnwhistle
{

namespace
{
// Fractions of the tail length where the envelope points sit, spaced wider toward the end.
constexpr std::array<double, 6> envelopeFractions{0.0, 0.06, 0.16, 0.34, 0.62, 1.0};

std::vector<EnvelopePoint> measureEnvelope(const float* tail, int length, double sampleRate)
{
    std::array<int, envelopeFractions.size()> indices{};
    for (size_t p = 0; p < envelopeFractions.size(); ++p)
        indices[p] = std::clamp(roundToSamples(envelopeFractions[p] * (length - 1)), 0, length - 1);

    // One backward pass gives the energy remaining from each point to the end.
    std::array<double, envelopeFractions.size()> remaining{};
    double sum = 0.0;
    size_t next = envelopeFractions.size();
    // Indices rise, so points fill from the last backward; the loop stops once all six are filled,
    // and the while loop serves points that share an index.
    for (int i = length - 1; i >= 0 && next > 0; --i)
    {
        sum += static_cast<double>(tail[i]) * tail[i];
        while (next > 0 && indices[next - 1] == i)
            remaining[--next] = sum;
    }

    std::vector<EnvelopePoint> envelope;
    for (size_t p = 0; p < envelopeFractions.size(); ++p)
    {
        // remaining[0] is the whole tail's energy, summed in the same order.
        const auto level = 10.0 * std::log10(std::max(remaining[p] / remaining[0], 1.0e-12));
        // Times are in milliseconds from the tail start; levels are in dB below the whole tail's
        // energy, clamped to -72..0.
        envelope.push_back({static_cast<float>(indices[p] * 1000.0 / sampleRate),
                            static_cast<float>(std::clamp(level, -72.0, 0.0))});
    }
    return envelope;
}

float measureModulationHint(const float* tail, int length, double sampleRate, float stereoWidth)
{
    // Windows of 25 ms and 12.5 ms (1200 and 600 samples at 48 kHz), never fewer than 48 and 24
    // samples.
    const auto levels = windowedRmsLevels(tail, length, std::max(48, roundToSamples(sampleRate * 0.025)),
                                          std::max(24, roundToSamples(sampleRate * 0.0125)));
    const auto decibels = [&levels](size_t i) { return 20.0 * std::log10(std::max(levels[i], 1.0e-12f)); };

    double wobble = 0.0;
    if (levels.size() >= 3)
    {
        // Wobble is the mean absolute change of the dB step between windows; a steady exponential
        // decay keeps the step constant and scores zero.
        double previousStep = decibels(1) - decibels(0);
        for (size_t i = 2; i < levels.size(); ++i)
        {
            const auto step = decibels(i) - decibels(i - 1);
            wobble += std::abs(step - previousStep);
            previousStep = step;
        }
        wobble /= static_cast<double>(levels.size() - 2);
    }
    // Wobble of 0.4 dB maps to zero and 4 dB reaches 1 before width adds; wobble 2.2 with width
    // 0.5 gives 0.5 + 0.09 = 0.59.
    return static_cast<float>(std::clamp((wobble - 0.4) / 3.6 + 0.18 * stereoWidth, 0.0, 1.0));
}
} // namespace

TailStructure analyseTailStructure(const juce::AudioBuffer<float>& block, const std::vector<float>& trimmed,
                                   int onset, int end, int lateStart, double sampleRate)
{
    TailStructure structure;
    const int length = static_cast<int>(trimmed.size());
    if (!(sampleRate > 1000.0) || length < 16)
        return structure;

    // When fewer than 32 samples would remain after lateStart, the whole trimmed IR is taken as
    // the tail.
    int start = lateStart < 0 ? 0 : std::min(length - 1, lateStart);
    if (length - start < 32)
        start = 0;
    const auto* tail = trimmed.data() + start;
    const int tailLength = length - start;

    const auto energy = sumOfSquares(tail, 0, tailLength);
    if (energy <= 1.0e-12)
        return structure;

    structure.envelope = measureEnvelope(tail, tailLength, sampleRate);

    // Split the whole trimmed IR into bands at 260 Hz and 2 kHz with two one-pole
    // low-passes, so each band's filter has settled by the time the tail starts.
    const auto lowCoefficient = onePoleCoefficient(260.0f, sampleRate);
    const auto midCoefficient = onePoleCoefficient(2000.0f, sampleRate);
    std::vector<float> low(trimmed.size()), mid(trimmed.size()), high(trimmed.size());
    float lowPass = 0.0f, midPass = 0.0f;
    for (size_t i = 0; i < trimmed.size(); ++i)
    {
        const auto x = trimmed[i];
        lowPass += (x - lowPass) * lowCoefficient;
        midPass += (x - midPass) * midCoefficient;
        low[i] = lowPass;
        // Low, mid and high always sum back to the input sample exactly.
        mid[i] = midPass - lowPass;
        high[i] = x - midPass;
    }
    structure.lowRt = estimateReverbTime(low, start, sampleRate);
    structure.midRt = estimateReverbTime(mid, start, sampleRate);
    structure.highRt = estimateReverbTime(high, start, sampleRate);

    if (block.getNumChannels() >= 2)
    {
        // Width stays at its default for one-channel blocks, and it must be set before the
        // modulation hint, which reads it.
        structure.stereoWidth = estimateStereoWidth(measureStereoCorrelation(block, onset + start, end));
    }

    structure.modulationHint = measureModulationHint(tail, tailLength, sampleRate, structure.stereoWidth);
    return structure;
}

} // namespace tarnwhistle
