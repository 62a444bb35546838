/*
 * Tests loadIrSource against real audio files written into a fresh temporary folder for each test.
 * The cases cover single mono or stereo files, folders holding one supported file, surround files
 * folded to stereo, split sets whose role-named parts are combined into one buffer, and each
 * failure with its exact error text. Each test writes its inputs with the local write helper and
 * loads a file or folder through the local load helper. It then compares the returned samples,
 * channel count, name, path, rate and the isSplitSet and foldedDown flags. Several tests load
 * every part of a set and its folder, and require the same result whichever path is named.
 */
#include "analysis/IrSourceLoader.h"
#include "analysis/IrFileReader.h"
#include "analysis/SplitIrSet.h"
#include "tests/analysis/IrTestFolder.h"
#include "tests/support/BrokenIrFiles.h"
#include "tests/support/OverlongNames.h"
#include "tests/support/TestAudioFiles.h"

#include <gtest/gtest.h>

namespace tarnwhistle
{
namespace
{

using test::IrTestFolder;

// Default rate for every file written here, and the rate loaded sources are expected to report.
constexpr double rate = 48000.0;

/** A mono buffer holding one impulse of the given height at the given index. */
juce::AudioBuffer<float> impulse(int length, int index, float height)
{
    juce::AudioBuffer<float> buffer(1, length);
    // A new AudioBuffer's contents are not zeroed, so without clear() the samples around the
    // impulse would hold leftover memory.
    buffer.clear();
    buffer.setSample(0, index, height);
    return buffer;
}

// ASSERT_TRUE inside a void helper returns only from this helper. A failed write lets the calling
// test carry on, and the test then fails at its own checks.
void write(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate = rate)
{
    ASSERT_TRUE(test::writeTestAudioFile(file, buffer, sampleRate));
}

// Clears error first, so text left by an earlier call in the same test cannot satisfy a later
// EXPECT_EQ on error.
std::optional<IrSourceAudio> load(const juce::File& path, juce::String& error)
{
    error = {};
    return loadIrSource(path, error);
}

TEST(IrSourceLoader, LoadsMonoAndStereoFilesAsTheyAre)
{
    IrTestFolder folder;
    const auto stereo = test::makeDecayingNoise(2, 500, rate, 0.05);
    write(folder.file("hall.wav"), stereo);
    write(folder.file("solo/room.wav"), impulse(300, 5, 0.5f));

    juce::String error;
    const auto fromStereo = load(folder.file("hall.wav"), error);
    ASSERT_TRUE(fromStereo.has_value()) << error;
    EXPECT_EQ(fromStereo->samples.getNumChannels(), 2);
    // Exact equality requires the written sample of channel 1 to come back unchanged, with no
    // gain, resampling or channel mixing.
    EXPECT_EQ(fromStereo->samples.getSample(1, 17), stereo.getSample(1, 17));
    EXPECT_EQ(fromStereo->sourceChannelCount, 2);
    EXPECT_EQ(fromStereo->sourceName, "hall.wav");
    EXPECT_EQ(fromStereo->sourcePath, folder.file("hall.wav").getFullPathName());
    EXPECT_DOUBLE_EQ(fromStereo->sampleRate, rate);
    EXPECT_FALSE(fromStereo->isSplitSet);
    EXPECT_FALSE(fromStereo->foldedDown);

    // A folder with one supported file loads exactly that file.
    folder.file("solo/readme.txt").replaceWithText("not audio");
    // The .txt file beside room.wav is not a candidate, so the folder resolves to that one file
    // and reports the file's own name and path, not the folder's.
    const auto fromFolder = load(folder.file("solo"), error);
    ASSERT_TRUE(fromFolder.has_value()) << error;
    EXPECT_EQ(fromFolder->samples.getNumChannels(), 1);
    EXPECT_EQ(fromFolder->samples.getNumSamples(), 300);
    EXPECT_EQ(fromFolder->samples.getSample(0, 5), 0.5f);
    EXPECT_EQ(fromFolder->sourceChannelCount, 1);
    EXPECT_EQ(fromFolder->sourceName, "room.wav");
    EXPECT_EQ(fromFolder->sourcePath, folder.file("solo/room.wav").getFullPathName());
}

TEST(IrSourceLoader, FoldsTwentyChannelsToStereoFromTheFirstSixteen)
{
    // Channel c holds one impulse at sample c, so each output sample shows one channel's gains.
    juce::AudioBuffer<float> buffer(20, 64);
    buffer.clear();
    for (int ch = 0; ch < 20; ++ch)
        buffer.setSample(ch, ch, 1.0f);

    IrTestFolder folder;
    write(folder.file("surround.wav"), buffer);

    juce::String error;
    const auto source = load(folder.file("surround.wav"), error);
    ASSERT_TRUE(source.has_value()) << error;
    // Twenty channels are written but the count reads 16, since only the first sixteen take part
    // in the fold.
    EXPECT_EQ(source->sourceChannelCount, 16);
    EXPECT_TRUE(source->foldedDown);
    EXPECT_FALSE(source->isSplitSet);
    ASSERT_EQ(source->samples.getNumChannels(), 2);
    ASSERT_EQ(source->samples.getNumSamples(), 64);

    // Row c holds the left and right gains for input channel c. Channels 0 and 1 pass straight to
    // their own side, 2 and 3 reach both sides at 0.7 and 0.42, 4 to 15 favour alternating sides,
    // and 16 to 19 are dropped.
    const float expected[20][2] = {
        {1.0f, 0.0f},  {0.0f, 1.0f},  {0.7f, 0.7f},  {0.42f, 0.42f}, {0.6f, 0.0f},
        {0.0f, 0.6f},  {0.45f, 0.0f}, {0.0f, 0.45f}, {0.25f, 0.1f},  {0.1f, 0.25f},
        {0.25f, 0.1f}, {0.1f, 0.25f}, {0.25f, 0.1f}, {0.1f, 0.25f},  {0.25f, 0.1f},
        {0.1f, 0.25f}, {0.0f, 0.0f},  {0.0f, 0.0f},  {0.0f, 0.0f},   {0.0f, 0.0f},
    };

    // Channel c's only impulse sits at sample c, so output sample c is exactly channel c's gain
    // pair.
    for (int ch = 0; ch < 20; ++ch)
    {
        EXPECT_FLOAT_EQ(source->samples.getSample(0, ch), expected[ch][0]) << "channel " << ch;
        EXPECT_FLOAT_EQ(source->samples.getSample(1, ch), expected[ch][1]) << "channel " << ch;
    }
}

TEST(IrSourceLoader, ASplitPairLoadsFromEitherFileOrTheFolder)
{
    IrTestFolder folder;
    write(folder.file("pair/Room_L.wav"), impulse(200, 10, 0.5f));
    write(folder.file("pair/Room_R.wav"), impulse(100, 20, -0.25f));

    // Naming the folder or either part must give the same set: "Room split" as its name and the
    // folder as its path.
    for (const auto& path :
         {folder.file("pair"), folder.file("pair/Room_L.wav"), folder.file("pair/Room_R.wav")})
    {
        SCOPED_TRACE(path.getFileName());
        juce::String error;
        const auto source = load(path, error);
        ASSERT_TRUE(source.has_value()) << error;
        EXPECT_EQ(source->sourceName, "Room split");
        EXPECT_EQ(source->sourcePath, folder.file("pair").getFullPathName());
        EXPECT_EQ(source->sourceChannelCount, 2);
        EXPECT_TRUE(source->isSplitSet);
        EXPECT_FALSE(source->foldedDown);
        EXPECT_DOUBLE_EQ(source->sampleRate, rate);

        // The set is as long as its longest part; the shorter part leaves the rest silent.
        ASSERT_EQ(source->samples.getNumChannels(), 2);
        ASSERT_EQ(source->samples.getNumSamples(), 200);
        EXPECT_EQ(source->samples.getSample(0, 10), 0.5f);
        EXPECT_EQ(source->samples.getSample(1, 20), -0.25f);
        // Each channel's peak over all 200 samples equals its one impulse, so neither part leaked
        // into the other channel.
        EXPECT_EQ(source->samples.getMagnitude(0, 0, 200), 0.5f);
        EXPECT_EQ(source->samples.getMagnitude(1, 0, 200), 0.25f);
    }
}

TEST(IrSourceLoader, NamesThatAreNotUtf8BesideASplitSetAreLeftOut)
{
    // As an IR pack from someone else may hold them: their own extension is ".wav".
    IrTestFolder folder;
    write(folder.file("Hall L.wav"), impulse(200, 10, 0.5f));
    write(folder.file("Hall R.wav"), impulse(200, 20, -0.25f));
    ASSERT_EQ(test::writeOverlongNamedFiles(folder.folder()).size(), 3u);
    test::makeOverlongNamedFolder(folder.folder());

    juce::String error;
    const auto source = load(folder.file("Hall L.wav"), error);
    ASSERT_TRUE(source.has_value()) << error;
    EXPECT_TRUE(source->isSplitSet);
    EXPECT_EQ(source->sourceName, "Hall split");
    EXPECT_EQ(source->sourceChannelCount, 2);

    // Only the two readable .wav names are listed; the files and folder with non-UTF-8 names are
    // not candidates.
    const auto listed = listSupportedIrFiles(folder.folder());
    EXPECT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed.contains(folder.file("Hall L.wav")));
    EXPECT_TRUE(listed.contains(folder.file("Hall R.wav")));
}

TEST(IrSourceLoader, APartnerThatHoldsNoIrIsAbsent)
{
    // One kind's failure must not hide the others'.
    const auto check = [](const test::BrokenIrFile& broken)
    {
        IrTestFolder folder;
        write(folder.file("pair/Hall L.wav"), impulse(200, 10, 0.5f));
        ASSERT_TRUE(broken.make(folder.file("pair/Hall R.wav")));

        // The named file is whole: it loads alone, as if its partner were not there.
        EXPECT_TRUE(findSplitIrGroup(folder.file("pair/Hall L.wav")).empty());
        juce::String error;
        const auto alone = load(folder.file("pair/Hall L.wav"), error);
        ASSERT_TRUE(alone.has_value()) << error;
        EXPECT_EQ(alone->sourceName, "Hall L.wav");
        EXPECT_EQ(alone->sourcePath, folder.file("pair/Hall L.wav").getFullPathName());
        EXPECT_EQ(alone->sourceChannelCount, 1);
        EXPECT_FALSE(alone->isSplitSet);
        EXPECT_EQ(alone->samples.getSample(0, 10), 0.5f);

        // Naming the broken file itself fails with the open error instead of falling back to its
        // readable partner.
        EXPECT_FALSE(load(folder.file("pair/Hall R.wav"), error).has_value());
        EXPECT_EQ(error, "Could not open IR file");

        // Beside a whole pair it is left out of the set, whichever part is named.
        write(folder.file("trio/Hall L.wav"), impulse(200, 10, 0.5f));
        write(folder.file("trio/Hall R.wav"), impulse(200, 20, -0.25f));
        // With L and R both readable, the broken C is left out and the set keeps two parts.
        ASSERT_TRUE(broken.make(folder.file("trio/Hall C.wav")));
        for (const auto* named : {"trio/Hall L.wav", "trio/Hall R.wav", "trio"})
        {
            const auto pair = load(folder.file(named), error);
            ASSERT_TRUE(pair.has_value()) << named << ": " << error;
            EXPECT_EQ(pair->sourceName, "Hall split") << named;
            EXPECT_EQ(pair->sourceChannelCount, 2) << named;
        }
    };

    for (const auto& broken : test::brokenIrFiles)
    {
        SCOPED_TRACE(broken.what);
        check(broken);
    }
}

TEST(IrSourceLoader, MixesEachPartAsMonoWithItsRoleGains)
{
    // The stereo centre is first mixed to mono, giving (0.8 + 0.4) / 2 = 0.6 at sample 30. The
    // centre gain 0.7 is then applied to both sides, as checked below.
    juce::AudioBuffer<float> stereoCentre(2, 50);
    stereoCentre.clear();
    stereoCentre.setSample(0, 30, 0.8f);
    stereoCentre.setSample(1, 30, 0.4f);

    IrTestFolder folder;
    write(folder.file("vault_fl.wav"), impulse(50, 0, 1.0f));
    write(folder.file("vault_fr.wav"), impulse(50, 10, 1.0f));
    write(folder.file("vault_c.wav"), stereoCentre);
    write(folder.file("vault_sub.wav"), impulse(50, 40, 1.0f));

    juce::String error;
    const auto source = load(folder.file("vault_fl.wav"), error);
    ASSERT_TRUE(source.has_value()) << error;
    EXPECT_EQ(source->sourceName, "Vault split");
    // Four parts give a count of 4, even though the centre file alone has two channels.
    EXPECT_EQ(source->sourceChannelCount, 4);

    const auto& s = source->samples;
    EXPECT_FLOAT_EQ(s.getSample(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(s.getSample(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(s.getSample(0, 10), 0.0f);
    EXPECT_FLOAT_EQ(s.getSample(1, 10), 1.0f);
    EXPECT_FLOAT_EQ(s.getSample(0, 30), 0.7f * 0.6f);
    EXPECT_FLOAT_EQ(s.getSample(1, 30), 0.7f * 0.6f);
    EXPECT_FLOAT_EQ(s.getSample(0, 40), 0.42f);
    EXPECT_FLOAT_EQ(s.getSample(1, 40), 0.42f);
}

TEST(IrSourceLoader, TwoSetsInOneFolderNeedATieBreaker)
{
    IrTestFolder folder;
    for (const auto* name : {"a_l.wav", "a_r.wav", "b_l.wav", "b_r.wav"})
        write(folder.file(juce::String("mixed/") + name), impulse(40, 0, 1.0f));

    const auto mixed = folder.file("mixed");
    const juce::Array<juce::File> everything{mixed, mixed.getChildFile("a_l.wav"),
                                             mixed.getChildFile("a_r.wav"), mixed.getChildFile("b_l.wav"),
                                             mixed.getChildFile("b_r.wav")};
    // Each path fails, including a file inside a complete pair, because naming one file does not
    // pick its own set while another set is just as complete.
    for (const auto& path : everything)
    {
        juce::String error;
        EXPECT_FALSE(load(path, error).has_value()) << path.getFileName();
        EXPECT_EQ(error, "Could not determine a single split IR source from the folder")
            << path.getFileName();
    }

    // Adding b_c gives set b three parts against a's two, and then every path, a_l and a_r
    // included, loads set b.
    write(mixed.getChildFile("b_c.wav"), impulse(40, 0, 1.0f));
    auto withCentre = everything;
    withCentre.add(mixed.getChildFile("b_c.wav"));
    for (const auto& path : withCentre)
    {
        juce::String error;
        const auto source = load(path, error);
        ASSERT_TRUE(source.has_value()) << path.getFileName() << ": " << error;
        EXPECT_EQ(source->sourceName, "B split") << path.getFileName();
        EXPECT_EQ(source->sourceChannelCount, 3) << path.getFileName();
    }
}

TEST(IrSourceLoader, TheFirstFileOfARoleInCodePointOrderWins)
{
    IrTestFolder folder;
    write(folder.file("hall_left.wav"), impulse(40, 0, 0.9f));
    // hall_left.wav and hall_l.wav both take the left role. At index 7, '.' (0x2E) sorts before
    // 'e' (0x65), so hall_l wins and left holds 0.3 rather than 0.9.
    write(folder.file("hall_l.wav"), impulse(40, 0, 0.3f));
    write(folder.file("hall_r.wav"), impulse(40, 0, 0.6f));

    juce::String error;
    const auto source = load(folder.folder(), error);
    ASSERT_TRUE(source.has_value()) << error;
    EXPECT_EQ(source->sourceChannelCount, 2);
    EXPECT_EQ(source->samples.getSample(0, 0), 0.3f);
    EXPECT_EQ(source->samples.getSample(1, 0), 0.6f);
}

TEST(IrSourceLoader, PartsMayDifferInRateByOneHertzAtMost)
{
    struct RateCase
    {
        double second;
        bool accepted;
    };
    // 48001 and 47999 are within one hertz of 48000 and pass, while 48002 is two hertz off and
    // fails.
    const RateCase cases[] = {
        {48000.0, true}, {48001.0, true}, {47999.0, true}, {48002.0, false}, {44100.0, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.second);
        IrTestFolder folder;
        write(folder.file("cave_l.wav"), impulse(40, 0, 1.0f), 48000.0);
        write(folder.file("cave_r.wav"), impulse(40, 0, 1.0f), c.second);

        juce::String error;
        const auto source = load(folder.file("cave_r.wav"), error);
        EXPECT_EQ(source.has_value(), c.accepted);
        if (c.accepted)
            EXPECT_DOUBLE_EQ(source->sampleRate, 48000.0);
        else
            EXPECT_EQ(error, "Split IR files must use the same sample rate");
    }
}

TEST(IrSourceLoader, ReportsEachFailureWithItsText)
{
    IrTestFolder folder;
    folder.file("empty").createDirectory();
    folder.file("texts/readme.txt").create();
    write(folder.file("several/one.wav"), impulse(40, 0, 1.0f));
    write(folder.file("several/two.wav"), impulse(40, 0, 1.0f));
    write(folder.file("broken/echo_l.wav"), impulse(40, 0, 1.0f));
    folder.file("broken/echo_r.wav").replaceWithText("not audio at all");
    folder.file("broken-only").createDirectory();
    folder.file("broken-only/echo.wav").replaceWithText("not audio at all");
    folder.file("garbage.flac").replaceWithText("not audio at all");

    // Missing files and missing folders share one text. A folder with several files that form no
    // set is ambiguous, as is a pair with an unreadable part. A folder whose only file is
    // unreadable reports the open error instead.
    const std::pair<juce::File, const char*> cases[] = {
        {folder.file("missing.wav"), "IR source was not found"},
        {folder.file("missing-folder"), "IR source was not found"},
        {folder.file("empty"), "No supported IR files were found in the folder"},
        {folder.file("texts"), "No supported IR files were found in the folder"},
        {folder.file("several"), "Could not determine a single split IR source from the folder"},
        {folder.file("broken"), "Could not determine a single split IR source from the folder"},
        {folder.file("broken-only"), "Could not open IR file"},
        {folder.file("garbage.flac"), "Could not open IR file"},
    };

    for (const auto& [path, text] : cases)
    {
        juce::String error;
        EXPECT_FALSE(load(path, error).has_value()) << path.getFullPathName();
        EXPECT_EQ(error, text) << path.getFullPathName();
    }
}

} // namespace
} // namespace tarnwhistle
