// Every test program starts here: the data folder is redirected to a fresh
// temporary HOME before anything can resolve it, so no test ever reads or writes
// the real user's library. No test reaches the maker's web site either.

#include "plugin/UpdateCheckSettings.h"
#include "tests/support/TemporaryHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    tarnwhistle::test::TemporaryHome home;
    const juce::ScopedJuceInitialiser_GUI juce;

    // Every editor asks the maker's site for news; in tests it asks a port on
    // this machine where nothing listens, unless a test serves one itself.
    auto settings = tarnwhistle::UpdateCheckSettings::defaults();
    settings.siteAddress = "http://127.0.0.1:1";
    tarnwhistle::UpdateCheckSettings::replace(settings);

    return RUN_ALL_TESTS();
}
