#include "analysis/AnalysisReport.h"
#include "plugin/capture/LibraryEntryFromProfile.h"

#include <gtest/gtest.h>

using namespace tarnwhistle;

// The analysis notes and the captured entry's note show the same confidence; an
// exact half must not read as two different numbers side by side.
TEST(ConfidenceText, theEntryNoteAndTheAnalysisNotesRoundAlike)
{
    const struct
    {
        float confidence;
        const char* percent;
    } cases[] = {{0.625f, "63"}, {0.125f, "13"}, {0.875f, "88"}, {0.0f, "0"}, {1.0f, "100"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.confidence);
        DnaProfile profile;
        profile.valid = true;
        profile.sourceName = "hall.wav";
        profile.analysisConfidence = c.confidence;

        EXPECT_TRUE(
            libraryEntryFromProfile(profile).notes.contains("Confidence " + juce::String(c.percent) + "%"));
        EXPECT_EQ(makeAnalysisNotes(IrAnalysisFeatures{}, {}, c.confidence)[0],
                  "conf " + juce::String(c.percent) + "%");
    }
}
