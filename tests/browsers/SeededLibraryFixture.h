#pragma once

#include "plugin/SkelvaneAudioProcessor.h"
#include "tests/browsers/BrowserTestSupport.h"
#include "tests/support/TemporaryHome.h"

#include <functional>
#include <vector>

namespace tarnwhistle::test
{

/** A data folder of its own seeded with one entry of each status (the ready
    one a favourite), a history of every event kind for the ready entry (one
    "character_merged" carrying an object), and a processor over it. */
class SeededLibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Lets the message loop run for a while. */
    static void pump(int milliseconds = 100);
    /** Runs the message loop until the condition holds (false after 10 s). */
    static bool waitUntil(const std::function<bool()>& condition);
    /** Waits for the running capture to end. */
    void waitForCapture();
    /** Writes a generated IR file. */
    juce::File writeIr(const juce::File& file, double decaySeconds = 1.2);

    /** A single dropped source and what the window says became of it. */
    struct SingleSourceDrop
    {
        juce::String picture;
        juce::String dropped;
        juce::String outcome;
        bool failed = false;
    };
    /** A file that holds no IR, a good IR and a name that was not UTF-8, each
        a drop of one source. */
    std::vector<SingleSourceDrop> singleSourceDrops();

    /** An IR action that succeeds, each of which ends the last one's failure. */
    struct IrActionSuccess
    {
        juce::String picture;
        std::function<void()> act;
    };
    /** A capture, an entry put to use from the library, and REMOVE IR. */
    std::vector<IrActionSuccess> irActionSuccesses();
    /** An IR action that fails: a capture of a file that is not there. */
    void failAnIrAction();
    static constexpr const char* irActionFailureText = "IR source was not found";

    TemporaryHome home;
    std::unique_ptr<SkelvaneAudioProcessor> processor;
    LibraryEntry ready, pending, archived;
};

} // namespace tarnwhistle::test
