/*
 * Checks makeDisplayName against a table of file names and free text: a trailing extension goes,
 * underscores, hyphens, dots and runs of spaces become single breaks, and each word starts with a
 * capital while its other letters stay as given.
 */
#include "records/DisplayName.h"

#include <gtest/gtest.h>

namespace tarnwhistle
{
namespace
{

struct DisplayNameCase
{
    const char* text;
    const char* expected;
};

TEST(DisplayName, TurnsFileNamesAndFreeTextIntoCapitalisedWords)
{
    // Text made only of separators, or only of an extension, gives an empty name.
    const DisplayNameCase cases[] = {
        {"my_hall-ir.take.wav", "My Hall Ir Take"},
        {"big_hall", "Big Hall"},
        {"  spaced   out__name.flac", "Spaced Out Name"},
        {"iPhone_IR.wav", "IPhone IR"},
        {"a..b.wav", "A B"},
        {"no extension here", "No Extension Here"},
        {".wav", ""},
        {"", ""},
        {" _-_ ", ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ(makeDisplayName(juce::String::fromUTF8(c.text)), juce::String::fromUTF8(c.expected))
            << "text: " << c.text;
}

} // namespace
} // namespace tarnwhistle
