#pragma once

#include "library/DataRoot.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace tarnwhistle::test
{

/** A fresh home per test with the data root where the plug-in puts it. */
class DataRootFixture : public ::testing::Test
{
protected:
    TemporaryHome home;
    juce::File root = getDataDirectory();

    void SetUp() override
    {
        // Everything a test writes must stay inside its own temporary home.
        ASSERT_TRUE(root.isAChildOf(home.folder()));
    }
};

} // namespace tarnwhistle::test
