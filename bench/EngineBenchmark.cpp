// Real-time factor of the whole engine (the processor's processBlock) beside
// the framework's juce::Reverb on the same buffers, for a set of corners.
// "rt" is seconds of audio processed per second of one core.

#include "plugin/ParameterIds.h"
#include "plugin/SkelvaneAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <random>
#include <vector>

namespace
{
namespace ids = tarnwhistle::ParameterIds;

struct Case
{
    const char* name;
    double sampleRate;
    int blockSize;
    std::function<void(SkelvaneAudioProcessor&)> setUp;
};

void set(SkelvaneAudioProcessor& processor, const char* id, float value)
{
    if (auto* parameter = processor.parameters.getParameter(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void worstCorner(SkelvaneAudioProcessor& processor)
{
    set(processor, ids::spaceCharacter, 5.0f); // Cathedral
    set(processor, ids::morphTargetCharacter, 5.0f);
    set(processor, ids::spaceSize, 1.0f);
    set(processor, ids::density, 1.0f);
    set(processor, ids::width, 1.0f);
    set(processor, ids::clarity, -1.0f);
    set(processor, ids::distance, 20.0f);
    set(processor, ids::predelayMs, 120.0f);
    set(processor, ids::morph, 1.0f);

    // A long, dense captured cathedral drives the blend at full morph.
    tarnwhistle::DnaProfile profile;
    profile.valid = true;
    profile.familyName = "Cathedral";
    profile.analysisConfidence = 0.96f;
    profile.predelayMs = 60.0f;
    profile.decaySeconds = 7.5f;
    profile.spaceSize = 0.98f;
    profile.distanceReferenceMeters = 18.0f;
    profile.density = 0.96f;
    profile.diffusion = 0.96f;
    profile.width = 1.0f;
    profile.earlyMix = 0.5f;
    profile.lateMix = 0.96f;
    profile.primaryCharacterIndex = 5;
    profile.secondaryCharacterIndex = 1;
    profile.morphAmount = 0.4f;
    for (int i = 0; i < 12; ++i)
        profile.earlyTaps.push_back({ 8.0f + 14.0f * static_cast<float>(i), 1.0f / static_cast<float>(i + 1),
                                      i % 2 == 0 ? -0.6f : 0.6f, 0.8f, 0.7f });
    profile.tailStructure.envelope = { { 0.0f, 0.0f }, { 400.0f, -12.0f }, { 1500.0f, -30.0f }, { 4000.0f, -60.0f } };
    profile.tailStructure.lowRt = 9.0f;
    profile.tailStructure.midRt = 7.5f;
    profile.tailStructure.highRt = 4.0f;
    profile.tailStructure.stereoWidth = 1.0f;
    profile.tailStructure.modulationHint = 0.6f;
    processor.setActiveLibraryEntry(std::nullopt, profile, "benchmark");
}

/** One second of stereo noise at the rate, cut into blocks as a host would. */
juce::AudioBuffer<float> noiseSecond(double sampleRate)
{
    juce::AudioBuffer<float> buffer(2, static_cast<int>(sampleRate));
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(-0.25f, 0.25f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, value(random));
    return buffer;
}

void reportRate(benchmark::State& state, double sampleRate, int blockSize)
{
    const double audioSeconds = static_cast<double>(state.iterations()) * blockSize / sampleRate;
    state.counters["rt"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

void runEngine(benchmark::State& state, const Case& c)
{
    const juce::ScopedNoDenormals noDenormals;
    SkelvaneAudioProcessor processor;
    if (c.setUp)
        c.setUp(processor);
    processor.prepareToPlay(c.sampleRate, c.blockSize);
    const auto source = noiseSecond(c.sampleRate);
    juce::AudioBuffer<float> block(2, c.blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        if (position + c.blockSize > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, source, ch, position, c.blockSize);
        processor.processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        position += c.blockSize;
    }
    reportRate(state, c.sampleRate, c.blockSize);
}

void runJuceReverb(benchmark::State& state, const Case& c)
{
    const juce::ScopedNoDenormals noDenormals;
    juce::Reverb reverb;
    reverb.setSampleRate(c.sampleRate);
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.8f;
    reverb.setParameters(parameters);
    const auto source = noiseSecond(c.sampleRate);
    juce::AudioBuffer<float> block(2, c.blockSize);
    int position = 0;
    for (auto _ : state)
    {
        if (position + c.blockSize > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, source, ch, position, c.blockSize);
        reverb.processStereo(block.getWritePointer(0), block.getWritePointer(1), c.blockSize);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        position += c.blockSize;
    }
    reportRate(state, c.sampleRate, c.blockSize);
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all{
        {"defaults_48k_512", 48000.0, 512, {}},
        {"tailOff_48k_512", 48000.0, 512, [](SkelvaneAudioProcessor& p) { set(p, ids::lateEnabled, 0.0f); }},
        {"worstCorner_48k_512", 48000.0, 512, worstCorner},
        {"defaults_96k_512", 96000.0, 512, {}},
        {"defaults_48k_32", 48000.0, 32, {}},
        {"defaults_48k_2048", 48000.0, 2048, {}},
    };
    return all;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& c : cases())
    {
        benchmark::RegisterBenchmark((std::string("Tarnwhistle/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { runEngine(state, c); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("JuceReverb/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { runJuceReverb(state, c); })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
