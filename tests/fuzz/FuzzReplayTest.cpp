// Every checked-in seed and every input that once crashed, froze or flooded the
// host goes through the same entry function as its fuzz target, so a mended
// fault stays mended. The fuzz targets themselves need clang (scripts/fuzz.sh);
// this replay does not.

#include "fuzz/entries/FuzzEntries.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>

namespace
{
using Entry = std::function<bool(const std::uint8_t*, std::size_t)>;

struct Target
{
    const char* name;
    Entry feed;
};

const Target targets[] = {
    {"state_chunk", tarnwhistle::fuzz::feedStateChunk},
    {"ir_file", tarnwhistle::fuzz::feedIrFile},
    {"store_json", tarnwhistle::fuzz::feedStoreJson},
    {"scene_actions", tarnwhistle::fuzz::feedSceneActions},
    {"legacy_preset", tarnwhistle::fuzz::feedLegacyPreset},
};

juce::Array<juce::File> inputsOf(const char* kind, const char* target)
{
    auto files = juce::File(TARNWHISTLE_FUZZ_DIR)
                     .getChildFile(kind)
                     .getChildFile(target)
                     .findChildFiles(juce::File::findFiles, false);
    files.sort();
    return files;
}

// The peak resident memory of this process so far, in megabytes.
long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

class FuzzReplay : public ::testing::TestWithParam<Target>
{
};

TEST_P(FuzzReplay, everySeedAndEveryOnceFailingInputReturnsWithinTheMemoryCap)
{
    // A crafted file once made the readers allocate a gigabyte. Past what the
    // first seed needs (the processor itself, which sanitizers inflate), no input
    // may raise the peak by more than the cap. Under AddressSanitizer the test
    // command also fails any single allocation over 256 MB.
    constexpr long memoryCapMegabytes = 256;
    long baseline = -1;

    for (const auto* kind : {"corpus", "crashes"})
    {
        const auto inputs = inputsOf(kind, GetParam().name);
        ASSERT_FALSE(inputs.isEmpty()) << "no " << kind << " inputs for " << GetParam().name;

        for (const auto& file : inputs)
        {
            SCOPED_TRACE(file.getFullPathName().toStdString());
            juce::MemoryBlock bytes;
            ASSERT_TRUE(file.loadFileAsData(bytes));
            const auto accepted =
                GetParam().feed(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize());

            // The seeds are what the plug-in writes: they must read back.
            if (juce::String(kind) == "corpus")
            {
                EXPECT_TRUE(accepted);
            }
            if (baseline < 0)
                baseline = peakMegabytes();
            EXPECT_LT(peakMegabytes() - baseline, memoryCapMegabytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(targets),
                         [](const auto& target) { return std::string(target.param.name); });
} // namespace
