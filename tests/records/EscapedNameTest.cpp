#include "records/EscapedName.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace tarnwhistle;

namespace
{
TEST(EscapedName, keepsEveryUtf8CharacterAndWritesEveryOtherByteAsHex)
{
    const std::pair<std::string, const char*> cases[] = {
        {"plain.wav", "plain.wav"},
        {"Caf\xc3\xa9 \xf0\x9f\x8e\xb9.wav", "Caf\xc3\xa9 \xf0\x9f\x8e\xb9.wav"},
        {"Caf\xe9.wav", "Caf\\xE9.wav"}, // Latin-1
        {"a\xc0\xaf"
         "b",
         "a\\xC0\\xAFb"}, // overlong slash
        {"a\x80"
         "b",
         "a\\x80b"},                        // lone continuation byte
        {"hall\xe2\x82", "hall\\xE2\\x82"}, // cut off at the end
        {"\xe2\x82"
         "x\xc3\xa9",
         "\\xE2\\x82x\xc3\xa9"},                      // cut off before more text
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},          // surrogate half
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}, // beyond U+10FFFF
        {"\xff\xfe", "\\xFF\\xFE"},
        {"two\nlines\x7f", "two\\x0Alines\\x7F"}, // control bytes keep it one line
        {"tab\there\x1b[2J", "tab\\x09here\\x1B[2J"},
        {"back\\xFF", "back\\x5CxFF"},              // a real backslash never reads as an escape
        {"next\xc2\x85line", "next\\xC2\\x85line"}, // C1 control: both bytes
        {"sep\xe2\x80\xa8par\xe2\x80\xa9", "sep\\xE2\\x80\\xA8par\\xE2\\x80\\xA9"},
        {"\xe2\x80\xaelive.wav", "\\xE2\\x80\\xAElive.wav"},        // right-to-left override
        {"\xc2\xa0nbsp \xef\xbf\xbd", "\xc2\xa0nbsp \xef\xbf\xbd"}, // printable: kept
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(escapedName(raw.data(), raw.size()), juce::String(juce::CharPointer_UTF8(expected)))
            << expected;
}
} // namespace
