/*
 * Checks the text built from analysis results: the notes list and its joined form, the
 * source-layout label and the one-line load message. quietFeatures is a baseline that raises no
 * warning, so each test changes only the field it probes. A notes list holds six measures in a
 * fixed order, followed by any warnings in their own fixed order. The parts are joined with a bar
 * that has two spaces on each side.
 */
#include "analysis/AnalysisReport.h"

#include <gtest/gtest.h>

using namespace tarnwhistle;

namespace
{
// Each value sits clear of its warning threshold: peak 0.5, onset 12 ms, noise floor -60 dB,
// unstable share 0.1. A direct ratio of 0.125 gives 12.5 %, which rounds away from zero to read 13
// %.
IrAnalysisFeatures quietFeatures()
{
    IrAnalysisFeatures f;
    f.activeSeconds = 1.5f;
    f.directRatio = 0.125f;
    f.onsetMs = 12.0f;
    f.peak = 0.5f;
    f.noiseFloorDb = -60.0f;
    f.unstableShare = 0.1f;
    return f;
}
} // namespace

TEST(AnalysisReport, notesListTheMeasuresInOrderWithTwoDecimals)
{
    // The gains are 1, 0.5 and 0.25, so the tap peak is 1.00 and the mean is 1.75 / 3, shown as
    // 0.58. A confidence of 0.715 reads 72 %.
    const std::vector<EarlyTap> taps{{3.0f, 1.0f}, {7.0f, 0.5f}, {9.0f, 0.25f}};
    const auto notes = makeAnalysisNotes(quietFeatures(), taps, 0.715f);
    EXPECT_EQ(
        joinAnalysisNotes(notes),
        "conf 72%  |  active 1.50 s  |  direct 13%  |  early taps 3  |  tap peak 1.00  |  tap mean 0.58");
    // With no taps the count, peak and mean all read zero rather than dividing by an empty list.
    EXPECT_EQ(
        joinAnalysisNotes(makeAnalysisNotes(quietFeatures(), {}, 0.5f)),
        "conf 50%  |  active 1.50 s  |  direct 13%  |  early taps 0  |  tap peak 0.00  |  tap mean 0.00");
}

TEST(AnalysisReport, warningsAppearAtTheirThresholds)
{
    // Each warning comes with one setter that lands on its threshold and one that stops just short
    // of it.
    struct Case
    {
        const char* note;
        void (*atThreshold)(IrAnalysisFeatures&);
        void (*justShort)(IrAnalysisFeatures&);
    };
    // These pairs fix which side of each boundary warns. A peak of 0.995 warns and 0.994 does not.
    // An onset below 1 ms warns, but exactly 1 ms does not. A noise floor above -30 dB warns, but
    // exactly -30 dB does not. An unstable share above 0.22 warns, but exactly 0.22 does not.
    const Case cases[]{
        {"hot input", [](IrAnalysisFeatures& f) { f.peak = 0.995f; },
         [](IrAnalysisFeatures& f) { f.peak = 0.994f; }},
        {"zero-predelay", [](IrAnalysisFeatures& f) { f.onsetMs = 0.999f; },
         [](IrAnalysisFeatures& f) { f.onsetMs = 1.0f; }},
        {"noisy-tail", [](IrAnalysisFeatures& f) { f.noiseFloorDb = -29.99f; },
         [](IrAnalysisFeatures& f) { f.noiseFloorDb = -30.0f; }},
        {"unstable-decay", [](IrAnalysisFeatures& f) { f.unstableShare = 0.221f; },
         [](IrAnalysisFeatures& f) { f.unstableShare = 0.22f; }},
    };
    for (const auto& c : cases)
    {
        auto on = quietFeatures();
        c.atThreshold(on);
        auto off = quietFeatures();
        c.justShort(off);
        const auto withNote = makeAnalysisNotes(on, {}, 0.5f);
        // A single warning adds a seventh note, at index 6, after the six measures.
        EXPECT_EQ(withNote.size(), 7) << c.note;
        EXPECT_EQ(withNote[6], c.note);
        EXPECT_EQ(makeAnalysisNotes(off, {}, 0.5f).size(), 6) << c.note;
    }

    // With all four tripped at once there are ten notes, and the warnings keep their fixed order
    // whatever fields set them.
    auto all = quietFeatures();
    all.peak = 1.0f;
    all.onsetMs = 0.0f;
    all.noiseFloorDb = -10.0f;
    all.unstableShare = 0.5f;
    const auto notes = makeAnalysisNotes(all, {}, 0.5f);
    ASSERT_EQ(notes.size(), 10);
    EXPECT_EQ(joinAnalysisNotes(juce::StringArray(notes.begin() + 6, 4)),
              "hot input  |  zero-predelay  |  noisy-tail  |  unstable-decay");
}

// The split flag takes priority: two split channels read "2ch split", not "stereo".
TEST(AnalysisReport, layoutNamesHowTheChannelsCame)
{
    EXPECT_EQ(describeSourceLayout(false, 1), "mono");
    EXPECT_EQ(describeSourceLayout(false, 2), "stereo");
    EXPECT_EQ(describeSourceLayout(false, 6), "6ch interleaved");
    EXPECT_EQ(describeSourceLayout(true, 6), "6ch split");
    EXPECT_EQ(describeSourceLayout(true, 2), "2ch split");
}

TEST(AnalysisReport, messageUsesMiddleDotsBetweenTheParts)
{
    const auto message = makeAnalysisMessage("big_hall.wav", "Hall", "stereo", 0.72f, 1.84f);
    // The bytes \xc2\xb7 are the UTF-8 middle dot. Building from CharPointer_UTF8 checks the
    // juce::String form.
    EXPECT_EQ(message,
              juce::String(juce::CharPointer_UTF8("Loaded big_hall.wav as Hall \xc2\xb7 stereo \xc2\xb7 72% "
                                                  "\xc2\xb7 1.84 s")));
    // toStdString must give back the same UTF-8 bytes.
    EXPECT_EQ(message.toStdString(),
              "Loaded big_hall.wav as Hall \xc2\xb7 stereo \xc2\xb7 72% \xc2\xb7 1.84 s");
    // Whole seconds still print with two decimals.
    EXPECT_TRUE(makeAnalysisMessage("a.wav", "Room", "mono", 0.5f, 2.0f).endsWith("2.00 s"));
}
