// Real-time factor of the whole engine (the processor's processBlock) beside
// the framework's juce::Reverb on the same buffers, for a set of corners and
// block sizes, with the parameters still and with one moving every block.
// "rt" is seconds of audio processed per second of one core. The program pins
// itself to one core (the one it starts on, or TARNWHISTLE_BENCH_CORE), runs
// each case five times unless told otherwise, and ends with a table of the
// median rt of each case, its ratio to juce::Reverb's in the same run and,
// for a case at another block size, its ratio to the same case at 512.

#include "plugin/ParameterIds.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "plugin/engine/CompanionReverb.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace
{
namespace ids = tarnwhistle::ParameterIds;

/** What a case feeds: noise throughout, or a song with a gap. */
enum class Feed
{
    noise,            // one second of noise, over and over
    noiseThenSilence, // 10 s of noise then 50 s of silence, over and over
    idle              // 10 s of noise and 50 s of silence first, then silence is timed
};

struct Case
{
    const char* name;
    double sampleRate;
    int blockSize;
    std::function<void(SkelvaneAudioProcessor&)> setUp;
    Feed feed = Feed::noise;
    /** Called before every timed block with the block's number, as a host's
        automation would move a parameter; none keeps the parameters still. */
    std::function<void(SkelvaneAudioProcessor&, long long)> everyBlock = {};
    /** The case at 512-sample blocks this one is compared with, if any. */
    const char* sameAt512 = nullptr;
};

/** Every repetition's rt, by benchmark name, for the closing table. */
std::map<std::string, std::vector<double>>& results()
{
    static std::map<std::string, std::vector<double>> all;
    return all;
}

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
        profile.earlyTaps.push_back({8.0f + 14.0f * static_cast<float>(i), 1.0f / static_cast<float>(i + 1),
                                     i % 2 == 0 ? -0.6f : 0.6f, 0.8f, 0.7f});
    profile.tailStructure.envelope = {{0.0f, 0.0f}, {400.0f, -12.0f}, {1500.0f, -30.0f}, {4000.0f, -60.0f}};
    profile.tailStructure.lowRt = 9.0f;
    profile.tailStructure.midRt = 7.5f;
    profile.tailStructure.highRt = 4.0f;
    profile.tailStructure.stereoWidth = 1.0f;
    profile.tailStructure.modulationHint = 0.6f;
    processor.setActiveLibraryEntry(std::nullopt, profile, "benchmark");
}

/** Space Size up and down between 0.25 and 0.85 by one step of its interval
    (0.001) every block, so that its value changes at every block whatever the
    block's length. */
void moveSize(SkelvaneAudioProcessor& processor, long long block)
{
    constexpr long long steps = 600;
    const long long phase = block % (2 * steps);
    const long long step = phase < steps ? phase : 2 * steps - phase;
    set(processor, ids::spaceSize, 0.25f + 0.001f * static_cast<float>(step));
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

/** What the case feeds, as one buffer that is played over and over. */
juce::AudioBuffer<float> sourceFor(const Case& c)
{
    const auto second = noiseSecond(c.sampleRate);
    if (c.feed == Feed::noise)
        return second;
    const int perSecond = second.getNumSamples();
    juce::AudioBuffer<float> song(2, 60 * perSecond);
    song.clear();
    for (int s = 0; s < 10; ++s)
        for (int ch = 0; ch < 2; ++ch)
            song.copyFrom(ch, s * perSecond, second, ch, 0, perSecond);
    return song;
}

void reportRate(benchmark::State& state, double sampleRate, int blockSize)
{
    const double audioSeconds = static_cast<double>(state.iterations()) * blockSize / sampleRate;
    state.counters["rt"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

void remember(const std::string& name, double audioSeconds, double cpuSeconds)
{
    if (cpuSeconds > 0.0)
        results()[name].push_back(audioSeconds / cpuSeconds);
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1.0e-9 * static_cast<double>(now.tv_nsec);
}

void runEngine(benchmark::State& state, const Case& c, const std::string& name)
{
    const juce::ScopedNoDenormals noDenormals;
    SkelvaneAudioProcessor processor;
    if (c.setUp)
        c.setUp(processor);
    processor.prepareToPlay(c.sampleRate, c.blockSize);
    auto source = sourceFor(c);
    juce::AudioBuffer<float> block(2, c.blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    if (c.feed == Feed::idle)
    {
        // The song plays once, untimed; then only its silence is timed.
        for (; position + c.blockSize <= source.getNumSamples(); position += c.blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom(ch, 0, source, ch, position, c.blockSize);
            processor.processBlock(block, midi);
        }
        source.clear();
        position = 0;
    }
    long long blockNumber = 0;
    const double start = threadSeconds();
    for (auto _ : state)
    {
        if (position + c.blockSize > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, source, ch, position, c.blockSize);
        if (c.everyBlock)
            c.everyBlock(processor, blockNumber++);
        processor.processBlock(block, midi);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        position += c.blockSize;
    }
    remember(name, static_cast<double>(state.iterations()) * c.blockSize / c.sampleRate,
             threadSeconds() - start);
    reportRate(state, c.sampleRate, c.blockSize);
}

/** Times a reverb of the framework's kind (roomSize 0.8) on a second of
    stereo noise, block by block; `process` runs one block in place. Returns
    the thread's CPU seconds spent in the timed loop. */
template <typename Reverb, typename Process>
double timeReverbOnNoise(benchmark::State& state, double sampleRate, int blockSize, Process process)
{
    const juce::ScopedNoDenormals noDenormals;
    Reverb reverb;
    reverb.setSampleRate(sampleRate);
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.8f;
    reverb.setParameters(parameters);
    const auto source = noiseSecond(sampleRate);
    juce::AudioBuffer<float> block(2, blockSize);
    int position = 0;
    const double start = threadSeconds();
    for (auto _ : state)
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, source, ch, position, blockSize);
        process(reverb, block);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        position += blockSize;
    }
    const double seconds = threadSeconds() - start;
    reportRate(state, sampleRate, blockSize);
    return seconds;
}

void runJuceReverb(benchmark::State& state, const Case& c, const std::string& name)
{
    const double seconds = timeReverbOnNoise<juce::Reverb>(
        state, c.sampleRate, c.blockSize,
        [](juce::Reverb& reverb, juce::AudioBuffer<float>& block)
        { reverb.processStereo(block.getWritePointer(0), block.getWritePointer(1), block.getNumSamples()); });
    remember(name, static_cast<double>(state.iterations()) * c.blockSize / c.sampleRate, seconds);
}

/** The engine's own copy of the framework's reverb alone, on the same noise. */
void runCompanionReverb(benchmark::State& state, double sampleRate, int blockSize, bool stereo)
{
    timeReverbOnNoise<tarnwhistle::CompanionReverb>(
        state, sampleRate, blockSize,
        [stereo](tarnwhistle::CompanionReverb& reverb, juce::AudioBuffer<float>& block)
        {
            if (stereo)
                reverb.processStereo(block.getWritePointer(0), block.getWritePointer(1),
                                     block.getNumSamples());
            else
                reverb.processMono(block.getWritePointer(0), block.getNumSamples());
        });
    state.counters["s/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockSize,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                    benchmark::Counter::kIs1000);
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all{
        {"defaults_48k_512", 48000.0, 512, {}},
        {"tailOff_48k_512", 48000.0, 512, [](SkelvaneAudioProcessor& p) { set(p, ids::lateEnabled, 0.0f); }},
        {"worstCorner_48k_512", 48000.0, 512, worstCorner},
        {"defaults_96k_512", 96000.0, 512, {}},
        {"defaults_48k_1", 48000.0, 1, {}, Feed::noise, {}, "defaults_48k_512"},
        {"defaults_48k_8", 48000.0, 8, {}, Feed::noise, {}, "defaults_48k_512"},
        {"defaults_48k_32", 48000.0, 32, {}, Feed::noise, {}, "defaults_48k_512"},
        {"defaults_48k_2048", 48000.0, 2048, {}, Feed::noise, {}, "defaults_48k_512"},
        {"sizeMoving_48k_512", 48000.0, 512, {}, Feed::noise, moveSize},
        {"sizeMoving_48k_1", 48000.0, 1, {}, Feed::noise, moveSize, "sizeMoving_48k_512"},
        {"sizeMoving_48k_8", 48000.0, 8, {}, Feed::noise, moveSize, "sizeMoving_48k_512"},
        {"sizeMoving_48k_32", 48000.0, 32, {}, Feed::noise, moveSize, "sizeMoving_48k_512"},
        {"noiseThenSilence_48k_512", 48000.0, 512, {}, Feed::noiseThenSilence},
        {"idleAfterSong_48k_512", 48000.0, 512, {}, Feed::idle},
    };
    return all;
}
/** Pins the process to one core: the one it runs on now, or TARNWHISTLE_BENCH_CORE. */
void pinToOneCore()
{
#if defined(__linux__)
    int core = sched_getcpu();
    if (const char* chosen = std::getenv("TARNWHISTLE_BENCH_CORE"))
        core = std::atoi(chosen);
    if (core < 0 || core >= CPU_SETSIZE)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<std::size_t>(core), &set);
    if (sched_setaffinity(0, sizeof(set), &set) == 0)
        std::printf("pinned to core %d\n", core);
#endif
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    pinToOneCore();

    // Five repetitions unless the command line asks for another number, taken
    // in a shuffled order: a stretch of the run in which a shared machine is
    // slower then falls on every case alike, not on whichever ran during it,
    // and the ratios between cases hold.
    std::vector<char*> arguments(argv, argv + argc);
    const auto given = [&arguments](const char* option)
    {
        return std::any_of(arguments.begin(), arguments.end(),
                           [option](const char* a) { return std::string(a).rfind(option, 0) == 0; });
    };
    std::string repetitions = "--benchmark_repetitions=5";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions"))
    {
        arguments.push_back(repetitions.data());
        arguments.push_back(aggregates.data());
    }
    if (!given("--benchmark_enable_random_interleaving"))
        arguments.push_back(interleaving.data());
    int count = static_cast<int>(arguments.size());

    for (const auto& c : cases())
    {
        const auto engineName = std::string("Tarnwhistle/") + c.name;
        const auto juceName = std::string("JuceReverb/") + c.name;
        auto* engine =
            benchmark::RegisterBenchmark(engineName.c_str(), [&c, engineName](benchmark::State& state)
                                         { runEngine(state, c, engineName); });
        engine->Unit(benchmark::kMicrosecond);
        // The song is timed whole: two rounds of its 60 s.
        if (c.feed == Feed::noiseThenSilence)
            engine->Iterations(static_cast<benchmark::IterationCount>(2 * 60 * c.sampleRate / c.blockSize));
        // The framework's reverb has no gap to rest in: it is timed on noise beside every case.
        benchmark::RegisterBenchmark(juceName.c_str(), [&c, juceName](benchmark::State& state)
                                     { runJuceReverb(state, c, juceName); })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("CompanionReverb/stereo_48k_512", [](benchmark::State& state)
                                 { runCompanionReverb(state, 48000.0, 512, true); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CompanionReverb/mono_48k_512", [](benchmark::State& state)
                                 { runCompanionReverb(state, 48000.0, 512, false); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto medianOf = [](const std::string& name)
    {
        const auto found = results().find(name);
        return found == results().end() ? 0.0 : median(found->second);
    };
    std::printf("\n%-28s %12s %12s %8s %8s\n", "case (median rt)", "Tarnwhistle", "juce::Reverb", "ratio",
                "vs 512");
    for (const auto& c : cases())
    {
        const double ours = medianOf(std::string("Tarnwhistle/") + c.name);
        const double theirs = medianOf(std::string("JuceReverb/") + c.name);
        if (ours <= 0.0 || theirs <= 0.0)
            continue;
        std::printf("%-28s %11.1fx %11.1fx %8.3f", c.name, ours, theirs, ours / theirs);
        const double at512 =
            c.sameAt512 != nullptr ? medianOf(std::string("Tarnwhistle/") + c.sameAt512) : 0.0;
        if (at512 > 0.0)
            std::printf(" %8.3f\n", ours / at512);
        else
            std::printf(" %8s\n", "-");
    }
    return 0;
}
