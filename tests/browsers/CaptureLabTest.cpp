// The Capture Lab over the capture road: its texts before and after a folder
// capture, the result lines, the cards of what the capture stored.

#include "browsers/CaptureBrowserComponent.h"
#include "tests/browsers/SeededLibraryFixture.h"

namespace tarnwhistle::test
{
namespace
{
class CaptureLab : public SeededLibraryFixture
{
protected:
    void open()
    {
        CaptureBrowserComponent::HeaderActions actions;
        actions.onOpenReview = [this] { sent.add("review"); };
        window = std::make_unique<CaptureBrowserComponent>(*processor, actions, recordingCallbacks(calls));
        window->setSize(620, 740);
    }
    void TearDown() override
    {
        window.reset();
        SeededLibraryFixture::TearDown();
    }
    juce::String text(const char* id) { return labelText(*window, id); }

    std::unique_ptr<CaptureBrowserComponent> window;
    std::vector<std::string> calls;
    juce::StringArray sent;
};
} // namespace

TEST_F(CaptureLab, beforeAnyCaptureItInvitesADrop)
{
    open();
    EXPECT_EQ(text("headlineLabel"), "Drop an IR file or folder to start building your library.");
    EXPECT_EQ(text("resultsLabel"), "Recent results will appear here once you capture something.");
    EXPECT_EQ(window->getGrid()->getNumCards(), 0);
    EXPECT_FALSE(findChild<juce::Button>(*window, "openReviewButton").isEnabled());
    EXPECT_TRUE(labelsCutOff(*window).isEmpty()) << labelsCutOff(*window).joinIntoString("\n");
}

TEST_F(CaptureLab, aDroppedFolderShowsItsProgressThenItsRowsAndCards)
{
    const auto folder = home.folder().getChildFile("Stone Rooms");
    writeIr(folder.getChildFile("nave.wav"), 3.0);
    writeIr(folder.getChildFile("crypt.wav"), 1.4);
    writeIr(folder.getChildFile("deeper/vault.wav"), 2.2);
    ASSERT_TRUE(folder.getChildFile("readme.txt").replaceWithText("not audio"));
    open();

    window->filesDropped({folder.getFullPathName(), folder.getChildFile("readme.txt").getFullPathName()}, 5, 5);
    EXPECT_TRUE(text("headlineLabel").startsWith("Analyzing Stone Rooms  |  ")) << text("headlineLabel");
    EXPECT_TRUE(window->getLastCaptureProgress().folder == "Stone Rooms");
    waitForCapture();
    window->refreshCaptureLab(false);

    const auto progress = window->getLastCaptureProgress();
    EXPECT_EQ(progress.total, 3);
    EXPECT_EQ(progress.processed, 3);
    EXPECT_TRUE(text("headlineLabel").startsWith("Latest drop  |  ")) << text("headlineLabel");
    const auto lines = juce::StringArray::fromLines(text("resultsLabel"));
    EXPECT_EQ(lines.size(), 3);
    for (const auto& line : lines)
        EXPECT_TRUE(line.startsWith("[")) << line;
    EXPECT_EQ(window->getGrid()->getNumCards(), progress.added + progress.review + progress.merged);
    EXPECT_EQ(findChild<juce::Button>(*window, "openReviewButton").isEnabled(), progress.review > 0);
    EXPECT_TRUE(labelsCutOff(*window).isEmpty()) << labelsCutOff(*window).joinIntoString("\n");
    saveSnapshot(*window, "capture-lab");
}

TEST_F(CaptureLab, resultLinesCarryTagFamilyPercentAndMessage)
{
    CaptureRow review;
    review.fileName = "odd.wav";
    review.family = "Plate";
    review.confidence = 0.414f;
    review.message = "Needs review";
    review.status = CaptureRowStatus::needsReview;
    EXPECT_EQ(CaptureBrowserComponent::captureResultLine(review), "[Review] odd.wav  |  Plate  |  41%  |  Needs review");

    CaptureRow failed;
    failed.fileName = "broken.wav";
    failed.status = CaptureRowStatus::rejected;
    EXPECT_EQ(CaptureBrowserComponent::captureResultLine(failed), "[Rejected] broken.wav");
}

} // namespace tarnwhistle::test
