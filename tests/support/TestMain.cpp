// Every test program starts here: the data folder is redirected to a fresh
// temporary HOME before anything can resolve it, so no test ever reads or writes
// the real user's library.

#include "tests/support/TemporaryHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    tarnwhistle::test::TemporaryHome home;
    const juce::ScopedJuceInitialiser_GUI juce;

    return RUN_ALL_TESTS();
}
