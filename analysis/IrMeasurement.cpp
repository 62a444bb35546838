/*
 * Measures one in-memory IR in a fixed order of steps. Samples are first cleaned: non-finite
 * values become zero, each channel's offset is removed over the non-silent stretch, and the block
 * is scaled to a peak of 1. The stereo block is then mixed to mono, and the mono mix is cut down
 * to the stretch between onset and end. The energy, clarity, level, decay and spectrum features
 * are taken on that trimmed mono signal. The stereo image, early taps and tail structure use the
 * scaled stereo block, which keeps its full length, with the onset and end given as indices into
 * it.
 */
#include "analysis/IrMeasurement.h"

#include "analysis/DecayTimes.h"
#include "analysis/EarlyTapDetection.h"
#include "analysis/SignalMeasures.h"
#include "analysis/SpectralBands.h"
#include "analysis/StereoCorrelation.h"
#include "analysis/TailStructureAnalysis.h"

#include <algorithm>
#include <cmath>

namespace tarnwhistle
{

namespace
{
// Floor for energies and ratios, so that logarithms and divisions stay finite; it is also the
// least total energy accepted as sound.
constexpr double energyFloor = 1.0e-12;

// Both the divisor and the ratio are floored, so a zero numerator gives 10 * log10(1e-12) = -120
// dB rather than minus infinity.
double decibelsOfRatio(double numerator, double denominator)
{
    return 10.0 * std::log10(std::max(energyFloor, numerator / std::max(energyFloor, denominator)));
}

/** Where the block holds anything but digital silence: [first, last) over all
    channels. A block of zeros gives an empty range. */
juce::Range<int> findNonSilentRange(const juce::AudioBuffer<float>& block)
{
    const int length = block.getNumSamples();
    const auto isSilent = [&block](int i)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            if (block.getSample(c, i) != 0.0f)
                return false;
        return true;
    };

    int first = 0;
    while (first < length && isSilent(first))
        ++first;
    int last = length;
    // The `last > first` guard makes an all-zero block give the empty range {length, length}, so
    // `removeDc` then does nothing to it.
    while (last > first && isSilent(last - 1))
        --last;
    return {first, last};
}

/** Removes each channel's offset over the stretch that holds sound. Runs of
    digital silence at the file's edges stay exactly zero: were the offset taken
    and removed over the whole file, padding would read as a constant of minus
    the mean, above the end threshold whenever the IR has any offset, and the
    padding would count as sound. */
void removeDc(juce::AudioBuffer<float>& block, juce::Range<int> sound)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        auto* x = block.getWritePointer(c);
        double sum = 0.0;
        for (int i = sound.getStart(); i < sound.getEnd(); ++i)
            sum += x[i];
        // The max(1, ...) keeps an empty sound range from dividing by zero; the mean is then 0 and
        // no sample is touched.
        const auto mean = static_cast<float>(sum / std::max(1, sound.getLength()));
        for (int i = sound.getStart(); i < sound.getEnd(); ++i)
            x[i] -= mean;
    }
}

// Averages only the first two channels. The caller clamps the block to one or two channels, and a
// mono block is copied unchanged.
std::vector<float> mixToMono(const juce::AudioBuffer<float>& block)
{
    std::vector<float> mono(static_cast<size_t>(block.getNumSamples()));
    const auto* left = block.getReadPointer(0);
    if (block.getNumChannels() < 2)
    {
        std::copy(left, left + block.getNumSamples(), mono.begin());
        return mono;
    }
    const auto* right = block.getReadPointer(1);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = (left[i] + right[i]) * 0.5f;
    return mono;
}

/** Onset and end of the sound in the normalised mono mix. */
juce::Range<int> findSoundRange(const std::vector<float>& mono, double sampleRate)
{
    const int length = static_cast<int>(mono.size());
    // The envelope window is 1.5 ms with a floor of 16 samples; at 48 kHz it is 72 samples, and
    // with no usable rate it stays at 16.
    const auto envelope =
        movingAverageEnvelope(mono.data(), length, std::max(16, roundToSamples(sampleRate * 0.0015)));
    const auto envelopeMax = envelope.empty() ? 0.0f : *std::max_element(envelope.begin(), envelope.end());

    // Both thresholds are relative to the envelope's maximum: the onset is the first point at 1%
    // of it (-40 dB) and the end is the last point above 0.01% (-80 dB). Their absolute floors
    // stop a near-empty envelope from matching at every sample.
    const auto onsetThreshold = std::max(1.0e-6f, 0.01f * envelopeMax);
    const auto endThreshold = std::max(1.0e-7f, 1.0e-4f * envelopeMax);
    int onset = 0;
    while (onset < length && envelope[static_cast<size_t>(onset)] < onsetThreshold)
        ++onset;
    // When nothing reaches the onset threshold, the onset falls back to the start, and a missing
    // end falls back to the full length.
    if (onset == length)
        onset = 0;

    int end = length;
    while (end > 0 && envelope[static_cast<size_t>(end - 1)] < endThreshold)
        --end;
    if (end == 0)
        end = length;

    // The range always holds at least one sample, even when the end search stops at or before the
    // onset.
    return {onset, std::max(end, onset + 1)};
}

// Splits the energy at the sample offsets it is given. The early sum starts at 0 and so includes
// the direct part; that is why the early ratio subtracts it. The caller guarantees a total energy
// above the floor, so the divisions are finite.
void measureEnergySplit(const std::vector<float>& trimmed, double totalEnergy, int directEnd, int lateStart,
                        IrAnalysisFeatures& features)
{
    const int length = static_cast<int>(trimmed.size());
    const auto direct = sumOfSquares(trimmed.data(), 0, directEnd);
    const auto early = sumOfSquares(trimmed.data(), 0, lateStart);
    // The floor on the late energy keeps the early-to-late ratio finite when nothing lies after
    // lateStart.
    const auto late = sumOfSquares(trimmed.data(), lateStart, length) + energyFloor;

    features.directRatio = static_cast<float>(std::clamp(direct / totalEnergy, 0.0, 1.0));
    features.earlyRatio = static_cast<float>(std::clamp((early - direct) / totalEnergy, 0.0, 1.0));
    features.lateRatio = static_cast<float>(std::clamp(late / totalEnergy, 0.0, 1.0));
    features.earlyToLateDb = static_cast<float>(decibelsOfRatio(early + energyFloor, late));
}

void measureClarity(const std::vector<float>& trimmed, double sampleRate, IrAnalysisFeatures& features)
{
    const int length = static_cast<int>(trimmed.size());
    // The C50 split falls 50 ms after the onset, at least one sample in and never past the end; at
    // 48 kHz that is sample 2400.
    const int split = std::min(std::max(1, roundToSamples(sampleRate * 50.0 / 1000.0)), length);
    const auto before = sumOfSquares(trimmed.data(), 0, split) + energyFloor;
    const auto after = sumOfSquares(trimmed.data(), split, length) + energyFloor;
    features.c50Db = static_cast<float>(decibelsOfRatio(before, after));

    // Centre time is the energy-weighted mean sample index, converted to milliseconds through the
    // rate.
    double weightedBySample = 0.0, total = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const auto power =
            static_cast<double>(trimmed[static_cast<size_t>(i)]) * trimmed[static_cast<size_t>(i)];
        weightedBySample += i * power;
        total += power;
    }
    features.centreTimeMs =
        total <= energyFloor ? 0.0f : static_cast<float>(1000.0 * weightedBySample / sampleRate / total);
}

void measureLevelStatistics(const std::vector<float>& trimmed, double sampleRate,
                            IrAnalysisFeatures& features)
{
    // The windows are 20 ms long and hop by 10 ms, with floors of 32 and 16 samples; at 48 kHz
    // they are 960 and 480 samples.
    const auto levels = windowedRmsLevels(trimmed.data(), static_cast<int>(trimmed.size()),
                                          std::max(32, roundToSamples(sampleRate * 0.02)),
                                          std::max(16, roundToSamples(sampleRate * 0.01)));
    const int count = static_cast<int>(levels.size());
    // `windowedRmsLevels` always returns at least one level, so dereferencing max_element here is
    // valid.
    const auto maxLevel = *std::max_element(levels.begin(), levels.end());
    const auto decibels = [&levels](int i)
    { return 20.0 * std::log10(std::max(static_cast<double>(levels[static_cast<size_t>(i)]), 1.0e-12)); };

    // The noise floor is the median of the last fifth of the levels.
    const int tailStart = std::min(std::max(static_cast<int>(0.8 * count), 1), count - 1);
    // With one level, tailStart is 0 and the tail is that single level; with ten levels it starts
    // at index 8. The noise floor is the tail median relative to the loudest level.
    std::vector<float> tail(levels.begin() + tailStart, levels.end());
    const auto median = tail.begin() + static_cast<std::ptrdiff_t>(tail.size() / 2);
    std::nth_element(tail.begin(), median, tail.end());
    features.noiseFloorDb = static_cast<float>(
        20.0 * std::log10(std::max(1.0e-12, static_cast<double>(*median) / std::max(maxLevel, 1.0e-12f))));

    if (count >= 2)
    {
        // The unstable share is the fraction of hop-to-hop steps in which the level rises by more
        // than 1.5 dB.
        int rises = 0;
        for (int m = 1; m < count; ++m)
            if (decibels(m) - decibels(m - 1) > 1.5)
                ++rises;
        features.unstableShare = static_cast<float>(rises) / static_cast<float>(count - 1);
    }

    if (maxLevel > 1.0e-6f)
    {
        // A window counts as busy at 18% of the loudest level, but never below an absolute 0.012
        // on the scaled signal.
        const auto threshold = std::max(0.18f * maxLevel, 0.012f);
        const auto busy =
            std::count_if(levels.begin(), levels.end(), [threshold](float l) { return l >= threshold; });
        double variation = 0.0;
        for (int m = 1; m < count; ++m)
            variation += std::abs(static_cast<double>(levels[static_cast<size_t>(m)]) -
                                  levels[static_cast<size_t>(m - 1)]);
        // Smoothness is 1 minus the total level variation, normalised by count times the maximum
        // level. A flat level sequence gives 1.
        const auto smooth =
            std::clamp(1.0 - variation / std::max(count * static_cast<double>(maxLevel), 1.0e-4), 0.0, 1.0);
        // Density mixes the busy share and smoothness in a 0.62 / 0.38 blend. Diffusion then mixes
        // smoothness and density in a 0.52 / 0.48 blend.
        const auto density = std::clamp(0.62 * static_cast<double>(busy) / count + 0.38 * smooth, 0.0, 1.0);
        features.densityEstimate = static_cast<float>(density);
        features.diffusionEstimate = static_cast<float>(std::clamp(0.52 * smooth + 0.48 * density, 0.0, 1.0));
    }
}

void measureSpectrum(const std::vector<float>& trimmed, int lateStart, double sampleRate,
                     IrAnalysisFeatures& features)
{
    const int length = static_cast<int>(trimmed.size());
    const auto bands = analyseSpectralBands(trimmed.data(), length, sampleRate);
    features.rolloffHz = bands.rolloffHz;
    features.highShare = bands.highShare;
    features.midShare = bands.midShare;
    features.lowShare = bands.lowShare;
    features.flatness = bands.flatness;
    features.centroidHz = bands.centroidHz;

    // The late centroid uses only the part after lateStart when it holds 32 or more samples, which
    // `analyseSpectralBands` needs. Otherwise it falls back to the whole trimmed signal.
    const bool lateIsLongEnough = length - lateStart > 31;
    const auto* late = trimmed.data() + (lateIsLongEnough ? lateStart : 0);
    const auto lateBands =
        analyseSpectralBands(late, lateIsLongEnough ? length - lateStart : length, sampleRate);
    features.lateCentroidHz = lateBands.centroidHz;
}
} // namespace

std::optional<IrMeasurement> measureImpulseResponse(const IrSourceAudio& source, juce::String& failure)
{
    IrMeasurement measurement;
    measurement.sourceChannelCount = std::clamp(source.sourceChannelCount, 1, 16);

    // The analysis reads at most two channels of the source buffer.
    const int channels = std::clamp(source.samples.getNumChannels(), 1, 2);
    const int length = source.samples.getNumSamples();
    if (source.samples.getNumChannels() < 1 || length < 1)
    {
        failure = "IR is effectively silent";
        return std::nullopt;
    }

    // Times are divided by the rate; a file that claims no rate at all must not
    // turn them into infinities.
    const auto rate = std::isfinite(source.sampleRate) ? source.sampleRate : 0.0;
    // The rate is floored at 1 only where it divides times; the helpers still get the raw rate and
    // make their own checks on it, as measureClarity's guard below does.
    const auto timeRate = std::max(rate, 1.0);

    juce::AudioBuffer<float> block(channels, length);
    for (int c = 0; c < channels; ++c)
    {
        const auto* in = source.samples.getReadPointer(c);
        auto* out = block.getWritePointer(c);
        for (int i = 0; i < length; ++i)
            out[i] = std::isfinite(in[i]) ? in[i] : 0.0f;
    }

    // The offset must be removed before the peak is taken and before scaling; otherwise a constant
    // offset would count as level.
    removeDc(block, findNonSilentRange(block));

    const auto peak = block.getMagnitude(0, length);
    // A peak at or below 1e-5 (-100 dBFS) after DC removal is treated as silence.
    if (peak <= 1.0e-5f)
    {
        failure = "IR is effectively silent";
        return std::nullopt;
    }
    // After this gain the loudest sample of any channel has magnitude 1, while features.peak keeps
    // the level before scaling.
    block.applyGain(1.0f / peak);

    const auto mono = mixToMono(block);
    const auto sound = findSoundRange(mono, rate);
    const int onset = sound.getStart();
    const int end = sound.getEnd();

    // Indices into trimmed are relative to the onset, whereas the block keeps the full length;
    // that is why the stereo and tail steps get onset and end.
    const std::vector<float> trimmed(mono.begin() + onset, mono.begin() + end);
    const int n = static_cast<int>(trimmed.size());
    const auto energy = sumOfSquares(trimmed.data(), 0, n);
    if (energy <= energyFloor)
    {
        failure = "IR tail energy is too low";
        return std::nullopt;
    }

    auto& features = measurement.features;
    features.durationSeconds = static_cast<float>(length / timeRate);
    features.activeSeconds = static_cast<float>(n / timeRate);
    features.onsetMs = static_cast<float>(onset * 1000.0 / timeRate);
    features.peak = peak;

    // The direct sound ends 12 ms after the onset and the late part starts at 80 ms; both are at
    // least 1 and at most n. At 48 kHz they are samples 576 and 3840.
    const int directEnd = std::min(std::max(1, roundToSamples(rate * 0.012)), n);
    const int lateStart = std::min(std::max(1, roundToSamples(rate * 0.08)), n);
    measureEnergySplit(trimmed, energy, directEnd, lateStart, features);

    // Clarity needs a real rate; below 1 kHz, c50Db and centreTimeMs keep whatever values features
    // already hold.
    if (rate > 1000.0)
        measureClarity(trimmed, rate, features);

    features.decaySeconds = estimateDecaySeconds(trimmed.data(), n, rate);
    measureLevelStatistics(trimmed, rate, features);
    measureSpectrum(trimmed, lateStart, rate, features);

    const auto stereo = measureStereoCorrelation(block, onset, end);
    features.stereoCorrelation = stereo.correlation;
    features.sideToMidDb = stereo.sideToMidDb;
    features.widthEstimate = estimateStereoWidth(stereo);
    // Correlation 0.45 with width 0.38 gives a balance of 0; higher correlation or a narrower
    // image pushes it positive, within -1..1.
    features.msBalanceEstimate = std::clamp(
        (features.stereoCorrelation - 0.45f) * 0.2f + (0.38f - features.widthEstimate) * 0.9f, -1.0f, 1.0f);
    // Tilt is the high-to-low share ratio in dB scaled by 18 dB; equal shares give 0, and a high
    // share ten times the low gives 10 / 18, about 0.56.
    features.tiltEstimate = static_cast<float>(std::clamp(
        10.0 * std::log10((features.highShare + 1.0e-9) / (features.lowShare + 1.0e-9)) / 18.0, -1.0, 1.0));

    measurement.earlyTaps = detectEarlyTaps(block, trimmed, onset, end, rate);
    measurement.tailStructure = analyseTailStructure(block, trimmed, onset, end, lateStart, rate);
    return measurement;
}

} // namespace tarnwhistle
