/*
 * Compares two DnaProfile records field by field with googletest expectations, so one failing test
 * reports every differing field rather than only the first. Scalar and string fields come first,
 * then twenty floats gathered into parallel arrays. After those come the early taps, the tail
 * envelope and the tail's own numbers, and last the character indices.
 */
#include "tests/support/ProfileExpectations.h"

#include <gtest/gtest.h>

#include <iterator>

namespace tarnwhistle::test
{

void expectSameProfile(const DnaProfile& a, const DnaProfile& b)
{
    EXPECT_EQ(a.valid, b.valid);
    EXPECT_EQ(a.sourcePath, b.sourcePath);
    EXPECT_EQ(a.sourceName, b.sourceName);
    EXPECT_EQ(a.familyName, b.familyName);
    EXPECT_EQ(a.analysisNotes, b.analysisNotes);
    EXPECT_EQ(a.sourceSampleRate, b.sourceSampleRate);
    EXPECT_EQ(a.sourceChannelCount, b.sourceChannelCount);
    // The two arrays must list the same fields in the same order. A failure reports the position,
    // so number 3 is decaySeconds.
    const float floatsA[] = {a.analysisConfidence,
                             a.inputPeak,
                             a.predelayMs,
                             a.decaySeconds,
                             a.directEnergyRatio,
                             a.earlyEnergyRatio,
                             a.lateEnergyRatio,
                             a.density,
                             a.diffusion,
                             a.width,
                             a.msBalance,
                             a.clarity,
                             a.transientFocus,
                             a.damping,
                             a.spectralTilt,
                             a.distanceReferenceMeters,
                             a.spaceSize,
                             a.earlyMix,
                             a.lateMix,
                             a.morphAmount};
    const float floatsB[] = {b.analysisConfidence,
                             b.inputPeak,
                             b.predelayMs,
                             b.decaySeconds,
                             b.directEnergyRatio,
                             b.earlyEnergyRatio,
                             b.lateEnergyRatio,
                             b.density,
                             b.diffusion,
                             b.width,
                             b.msBalance,
                             b.clarity,
                             b.transientFocus,
                             b.damping,
                             b.spectralTilt,
                             b.distanceReferenceMeters,
                             b.spaceSize,
                             b.earlyMix,
                             b.lateMix,
                             b.morphAmount};
    // EXPECT_EQ on floats is an exact comparison. A value computed another way may differ in its
    // last bit and fail, and a NaN in both profiles still counts as different.
    for (std::size_t i = 0; i < std::size(floatsA); ++i)
        EXPECT_EQ(floatsA[i], floatsB[i]) << "number " << i;

    // ASSERT_EQ leaves the function when the tap counts differ, so the loop below never indexes
    // past the shorter list. The tail and index checks are then skipped too.
    ASSERT_EQ(a.earlyTaps.size(), b.earlyTaps.size());
    for (std::size_t i = 0; i < a.earlyTaps.size(); ++i)
    {
        EXPECT_EQ(a.earlyTaps[i].delayMs, b.earlyTaps[i].delayMs);
        EXPECT_EQ(a.earlyTaps[i].gain, b.earlyTaps[i].gain);
        EXPECT_EQ(a.earlyTaps[i].pan, b.earlyTaps[i].pan);
        EXPECT_EQ(a.earlyTaps[i].width, b.earlyTaps[i].width);
        EXPECT_EQ(a.earlyTaps[i].diffusion, b.earlyTaps[i].diffusion);
    }
    const auto& ta = a.tailStructure;
    const auto& tb = b.tailStructure;
    // The same guard for the envelope points. A mismatch here also skips the RT, width and
    // character-index checks below.
    ASSERT_EQ(ta.envelope.size(), tb.envelope.size());
    for (std::size_t i = 0; i < ta.envelope.size(); ++i)
    {
        EXPECT_EQ(ta.envelope[i].timeMs, tb.envelope[i].timeMs);
        EXPECT_EQ(ta.envelope[i].levelDb, tb.envelope[i].levelDb);
    }
    EXPECT_EQ(ta.lowRt, tb.lowRt);
    EXPECT_EQ(ta.midRt, tb.midRt);
    EXPECT_EQ(ta.highRt, tb.highRt);
    EXPECT_EQ(ta.stereoWidth, tb.stereoWidth);
    EXPECT_EQ(ta.modulationHint, tb.modulationHint);
    EXPECT_EQ(a.primaryCharacterIndex, b.primaryCharacterIndex);
    EXPECT_EQ(a.secondaryCharacterIndex, b.secondaryCharacterIndex);
}

} // namespace tarnwhistle::test
