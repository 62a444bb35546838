// Speed of the IR analysis on stereo 48 kHz decaying-noise IRs of 6 and 18
// seconds: the analysis of audio already in memory, and the whole road from a
// 32-bit float WAV file (reading included).

#include "analysis/ImpulseResponseAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
constexpr double rate = 48000.0;

tarnwhistle::IrSourceAudio makeSource(double seconds)
{
    const auto length = static_cast<int>(seconds * rate);
    // A decay that keeps the whole length audible: the worst case for every pass.
    const auto decayRate = std::log(1000.0) / (seconds / 1.5);

    tarnwhistle::IrSourceAudio source;
    source.samples.setSize(2, length);
    source.sampleRate = rate;
    source.sourceChannelCount = 2;
    source.sourceName = "bench.wav";

    std::mt19937 generator(42);
    std::normal_distribution<float> normal;
    for (int c = 0; c < 2; ++c)
    {
        auto* out = source.samples.getWritePointer(c);
        for (int i = 0; i < length; ++i)
            out[i] = 0.25f * normal(generator) * static_cast<float>(std::exp(-decayRate * i / rate));
    }
    return source;
}

void analyseInMemory(benchmark::State& state)
{
    const auto source = makeSource(static_cast<double>(state.range(0)));
    for (auto _ : state)
    {
        juce::String message;
        auto profile = tarnwhistle::analyseImpulseResponseAudio(source, message);
        benchmark::DoNotOptimize(profile);
        if (!profile.valid)
            state.SkipWithError(message.toRawUTF8());
    }
}

void analyseFromFile(benchmark::State& state)
{
    const auto source = makeSource(static_cast<double>(state.range(0)));
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("tarnwhistle-bench", ".wav");
    {
        juce::WavAudioFormat format;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer(
            stream != nullptr ? format.createWriterFor(stream.get(), rate, 2, 32, {}, 0) : nullptr);
        if (writer != nullptr)
            stream.release(); // the writer owns it now
        if (writer == nullptr ||
            !writer->writeFromAudioSampleBuffer(source.samples, 0, source.samples.getNumSamples()))
        {
            state.SkipWithError("could not write the IR file");
            return;
        }
    }

    for (auto _ : state)
    {
        juce::String message;
        auto profile = tarnwhistle::analyseImpulseResponse(file, message);
        benchmark::DoNotOptimize(profile);
        if (!profile.valid)
            state.SkipWithError(message.toRawUTF8());
    }
    file.deleteFile();
}
} // namespace

BENCHMARK(analyseInMemory)->Arg(6)->Arg(18)->Unit(benchmark::kMillisecond);
BENCHMARK(analyseFromFile)->Arg(6)->Arg(18)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
