// The Capture Lab over the capture road: its texts before and after a folder
// capture, the result lines, the cards of what the capture stored.

#include "browsers/CaptureBrowserComponent.h"
#include "look/Palette.h"
#include "tests/browsers/SeededLibraryFixture.h"
#include "tests/support/OverlongNames.h"
#include "tests/support/TextContrast.h"

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{
/** What a desktop drop of the raw path hands over: the framework's X11 drop
    receives it as a file:// address with every byte beyond plain ASCII
    escaped, and unescapes it exactly so. */
juce::String droppedPath(const std::string& rawPath)
{
    // Builds the address one raw byte at a time, so a byte sequence that is not UTF-8 reaches the
    // address unchanged and is not passed through a string conversion.
    juce::String address("file://");
    for (const auto byte : rawPath)
    {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x80 || value == '%' || value == ' ')
            address += "%" + juce::String::toHexString(static_cast<int>(value)).paddedLeft('0', 2);
        else
            address += juce::String::charToString(static_cast<juce::juce_wchar>(value));
    }
    // A literal plus is escaped before unescaping because the unescape reads a bare '+' as a
    // space; the scheme is then stripped, ignoring case, leaving a plain path.
    const auto escaped = address.replace("+", "%2B").replace("file://", juce::String(), true);
    // The result is the path text a real drop would hand to the component's drop handler.
    return juce::URL::removeEscapeChars(escaped);
}

// Builds the Capture Lab on the seeded library's processor; each test must call open() before any
// label or headline helper, because those dereference window.
class CaptureLab : public SeededLibraryFixture
{
protected:
    void open()
    {
        // Only the review action is wired, and pressing it records "review" in sent.
        CaptureBrowserComponent::HeaderActions actions;
        actions.onOpenReview = [this] { sent.add("review"); };
        // The fixed size gives the layout that the cut-off checks and snapshots measure.
        window = std::make_unique<CaptureBrowserComponent>(*processor, actions, recordingCallbacks(calls));
        window->setSize(620, 740);
    }
    void TearDown() override
    {
        // The window, built on a reference to *processor, is destroyed before the fixture's own
        // teardown runs.
        window.reset();
        SeededLibraryFixture::TearDown();
    }
    juce::String text(const char* id) { return labelText(*window, id); }
    juce::Label& headline() { return findChild<juce::Label>(*window, "headlineLabel"); }
    // Reads the colour set on the label itself, which the success and failure tests compare.
    juce::Colour headlineColour() { return headline().findColour(juce::Label::textColourId); }

    std::unique_ptr<CaptureBrowserComponent> window;
    std::vector<std::string> calls;
    juce::StringArray sent;
};
} // namespace

TEST_F(CaptureLab, beforeAnyCaptureItInvitesADrop)
{
    // The first-use state: invitation texts, an empty grid, a disabled review button and no label
    // text clipped at the fixed size.
    open();
    EXPECT_EQ(text("headlineLabel"), "Drop an IR file or folder to start building your library.");
    EXPECT_EQ(text("resultsLabel"), "Recent results will appear here once you capture something.");
    EXPECT_EQ(window->getGrid()->getNumCards(), 0);
    EXPECT_FALSE(findChild<juce::Button>(*window, "openReviewButton").isEnabled());
    EXPECT_TRUE(labelsCutOff(*window).isEmpty()) << labelsCutOff(*window).joinIntoString("\n");
}

TEST_F(CaptureLab, aDroppedFolderShowsItsProgressThenItsRowsAndCards)
{
    // Three IRs, one of them a folder down, plus a text file that is not audio, which is dropped
    // both inside the folder and on its own.
    const auto folder = home.folder().getChildFile("Stone Rooms");
    writeIr(folder.getChildFile("nave.wav"), 3.0);
    writeIr(folder.getChildFile("crypt.wav"), 1.4);
    writeIr(folder.getChildFile("deeper/vault.wav"), 2.2);
    ASSERT_TRUE(folder.getChildFile("readme.txt").replaceWithText("not audio"));
    open();

    window->filesDropped({folder.getFullPathName(), folder.getChildFile("readme.txt").getFullPathName()}, 5, 5);
    // Checked before waiting: the capture runs in the background, so right after the drop the
    // headline already names the folder being analysed.
    EXPECT_TRUE(text("headlineLabel").startsWith("Analyzing Stone Rooms  |  ")) << text("headlineLabel");
    EXPECT_TRUE(window->getLastCaptureProgress().folder == "Stone Rooms");
    waitForCapture();
    // Refreshing after the wait moves the finished capture's results into the labels and the grid.
    window->refreshCaptureLab(false);

    const auto progress = window->getLastCaptureProgress();
    // The nested file counts and the text file does not, so three of the four files make up the
    // total.
    EXPECT_EQ(progress.total, 3);
    EXPECT_EQ(progress.processed, 3);
    EXPECT_TRUE(text("headlineLabel").startsWith("Latest drop  |  ")) << text("headlineLabel");
    const auto lines = juce::StringArray::fromLines(text("resultsLabel"));
    EXPECT_EQ(lines.size(), 3);
    for (const auto& line : lines)
        EXPECT_TRUE(line.startsWith("[")) << line;
    // Cards exist only for rows that were added, sent to review or merged, so rejected rows appear
    // as result lines but not as cards.
    EXPECT_EQ(window->getGrid()->getNumCards(), progress.added + progress.review + progress.merged);
    EXPECT_EQ(findChild<juce::Button>(*window, "openReviewButton").isEnabled(), progress.review > 0);
    EXPECT_TRUE(labelsCutOff(*window).isEmpty()) << labelsCutOff(*window).joinIntoString("\n");
    saveSnapshot(*window, "capture-lab");
}

// A single source leaves no counts behind; the headline says what became of
// it in place of the first-use invitation, until the next capture.
TEST_F(CaptureLab, aSingleSourceDropSaysWhatBecameOfIt)
{
    // Each drop carries its path, the expected headline, whether it failed and a snapshot name.
    const auto drops = singleSourceDrops();
    open();
    EXPECT_EQ(text("headlineLabel"), "Drop an IR file or folder to start building your library.");
    // The drops run one after another on one window, so each headline replaces the one left by the
    // drop before it.
    for (const auto& drop : drops)
    {
        SCOPED_TRACE(drop.outcome);
        saveSnapshot(*window, "capture-lab-" + drop.picture + "-before");
        window->filesDropped({drop.dropped}, 5, 5);
        waitForCapture();
        window->refreshCaptureLab(false);
        saveSnapshot(*window, "capture-lab-" + drop.picture + "-after");
        EXPECT_EQ(text("headlineLabel"), drop.outcome);
        EXPECT_EQ(headlineColour(), drop.failed ? warningColour : mutedTextColour.withAlpha(0.92f))
            << "a failure apart from a success";
        // A single source leaves a total of zero, unlike the folder capture's count.
        EXPECT_EQ(window->getLastCaptureProgress().total, 0);
        EXPECT_TRUE(labelsCutOff(*window).isEmpty()) << labelsCutOff(*window).joinIntoString("\n");
    }
}

// A failure is drawn in the warning colour, readable on the panel, until the
// next IR action that succeeds ends it here as in every other window.
TEST_F(CaptureLab, aFailureIsSaidInTheWarningColourUntilTheNextIrActionSucceeds)
{
    const auto successes = irActionSuccesses();
    open();
    // Every pass first forces a failure, so each kind of success is shown ending a fresh failure.
    for (const auto& success : successes)
    {
        SCOPED_TRACE(success.picture);
        failAnIrAction();
        window->refreshCaptureLab(false);
        saveSnapshot(*window, "capture-lab-failed-then-" + success.picture + "-before");
        EXPECT_EQ(text("headlineLabel"), irActionFailureText);
        EXPECT_EQ(headlineColour(), warningColour);
        // Beyond the label's colour property, the pixels inside the headline's bounds must show
        // the warning colour, and its text must reach a 4.5 contrast ratio against the panel
        // background.
        EXPECT_TRUE(showsColourIn(windowPicture(*window), headline().getBounds(), warningColour));
        EXPECT_EQ(textsBelowContrastIn(*window, "headlineLabel", 4.5, backgroundColour), juce::StringArray());

        success.act();
        window->refreshCaptureLab(false);
        saveSnapshot(*window, "capture-lab-failed-then-" + success.picture + "-after");
        EXPECT_NE(text("headlineLabel"), irActionFailureText);
        EXPECT_EQ(headlineColour(), mutedTextColour.withAlpha(0.92f));
        // After the success the warning colour must not remain anywhere in the window, not only in
        // the headline.
        EXPECT_FALSE(showsColourIn(windowPicture(*window), window->getLocalBounds(), warningColour));
    }
}

TEST_F(CaptureLab, resultLinesCarryTagFamilyPercentAndMessage)
{
    CaptureRow review;
    review.fileName = "odd.wav";
    review.family = "Plate";
    // 0.414 shows as 41%, and the fields join with two-space bars in the order tag, file name,
    // family, percent and message.
    review.confidence = 0.414f;
    review.message = "Needs review";
    review.status = CaptureRowStatus::needsReview;
    EXPECT_EQ(CaptureBrowserComponent::captureResultLine(review), "[Review] odd.wav  |  Plate  |  41%  |  Needs review");

    CaptureRow failed;
    failed.fileName = "broken.wav";
    // With family, confidence and message left unset, the rejected line holds only the tag and the
    // file name.
    failed.status = CaptureRowStatus::rejected;
    EXPECT_EQ(CaptureBrowserComponent::captureResultLine(failed), "[Rejected] broken.wav");
}

TEST_F(CaptureLab, aDropOfNamesThatAreNotUtf8IsRefusedAndSaysWhy)
{
    // Real IRs under overlong names: a folder, one file, two files of one folder.
    const auto irs = home.folder().getChildFile("irs");
    // The hard links give every overlong name the same real IR content, so only the name can cause
    // a refusal.
    const auto ir = writeIr(irs.getChildFile("plain.wav"));
    // The folder is made with mkdir on the raw path and receives the same two linked files.
    const auto folder = rawChild(home.folder(), overlongName('d'));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::vector<std::string> files;
    for (const char name : {'a', 'b'})
    {
        files.push_back(rawChild(irs, overlongName(name) + ".wav"));
        ASSERT_EQ(::link(ir.getFullPathName().toRawUTF8(), files.back().c_str()), 0);
        ASSERT_EQ(
            ::link(ir.getFullPathName().toRawUTF8(), (folder + "/" + overlongName(name) + ".wav").c_str()),
            0);
    }

    // The last case mixes a good file with a bad one, and the whole drop is still expected to be
    // refused.
    const std::pair<const char*, std::vector<std::string>> drops[] = {
        {"a folder", {folder}},
        {"one file", {files[0]}},
        {"two files", {files[0], files[1]}},
        {"a good file beside a bad one", {ir.getFullPathName().toStdString(), files[1]}},
    };
    open();
    // Baseline entry count: every case is compared with this same count, so no case may store
    // anything.
    const auto stored = processor->getLibraryEntries(true).size();
    for (const auto& [what, rawPaths] : drops)
    {
        juce::StringArray paths;
        for (const auto& raw : rawPaths)
            paths.add(droppedPath(raw));

        // The drag must still be accepted, so the refusal is reported through the status message
        // and the drop is not silently ignored.
        EXPECT_TRUE(window->isInterestedInFileDrag(paths))
            << what << ": the drop lands, to be refused out loud";
        window->filesDropped(paths, 5, 5);
        EXPECT_EQ(processor->getStatusMessage(), "IR name is not valid UTF-8") << what;
        EXPECT_FALSE(processor->isAnalysisRunning() || processor->isBatchCaptureRunning()) << what;
        // Waiting after the checks makes sure nothing started late and stored entries afterwards.
        waitForCapture();
        EXPECT_EQ(processor->getLibraryEntries(true).size(), stored) << what;
    }
    window->refreshCaptureLab(false);
    saveSnapshot(*window, "capture-lab-refused-drop");
}

TEST_F(CaptureLab, aMalformedSlashInADroppedNameNeverLeadsToTheFoldersAbove)
{
    // <C0 AF> is an overlong '/': read as one, x/../.. would be the folder
    // above the one holding the dropped folder, where an IR waits.
    const auto above = home.folder().getChildFile("above");
    writeIr(above.getChildFile("outside.wav"));
    const auto holder = above.getChildFile("holder");
    ASSERT_TRUE(holder.createDirectory().wasOk());
    // The dropped folder is created under its raw bytes inside holder, while outside.wav sits two
    // levels up.
    const auto dropped = rawChild(holder, "x\xc0\xaf..\xc0\xaf..");
    ASSERT_EQ(::mkdir(dropped.c_str(), 0755), 0);

    open();
    const auto stored = processor->getLibraryEntries(true).size();
    juce::StringArray paths;
    paths.add(droppedPath(dropped));
    window->filesDropped(paths, 5, 5);
    EXPECT_EQ(processor->getStatusMessage(), "IR name is not valid UTF-8");
    waitForCapture();
    // The library count stays put, so the IR in the folder above was never captured.
    EXPECT_EQ(processor->getLibraryEntries(true).size(), stored);
    // The dropped folder itself is still in place after the refusal.
    EXPECT_TRUE(rawPathExists(dropped));
}

} // namespace tarnwhistle::test
