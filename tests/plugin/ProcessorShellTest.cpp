#include "plugin/SkelvaneAudioProcessor.h"

#include <gtest/gtest.h>

TEST(ProcessorShell, placeholder)
{
    SkelvaneAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Tarnwhistle");
}
