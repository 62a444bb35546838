#include "records/EscapedName.h"

#include "records/OutsideText.h"

#include <string>

namespace tarnwhistle
{

namespace
{
// How many bytes a character with this lead byte takes; 0 for a byte that
// cannot begin one.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xe0) == 0xc0)
        return 2;
    if ((lead & 0xf0) == 0xe0)
        return 3;
    if ((lead & 0xf8) == 0xf0)
        return 4;
    return 0;
}

// The code point of one strict UTF-8 sequence of that length.
juce::juce_wchar decoded(const char* sequence, std::size_t length)
{
    static constexpr unsigned char leadBits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    auto codePoint =
        static_cast<juce::juce_wchar>(static_cast<unsigned char>(sequence[0]) & leadBits[length]);
    for (std::size_t i = 1; i < length; ++i)
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3f);
    return codePoint;
}

// Controls, the backslash that starts an escape, and what moves or reorders
// the text around it when the line is shown.
bool isPrintable(juce::juce_wchar c)
{
    if (c < 0x20 || c == 0x7f || c == '\\' || (c >= 0x80 && c <= 0x9f))
        return false;
    if (c == 0x2028 || c == 0x2029 || c == 0x200e || c == 0x200f)
        return false;
    return !(c >= 0x202a && c <= 0x202e) && !(c >= 0x2066 && c <= 0x2069);
}
} // namespace

juce::String escapedName(const char* raw, std::size_t length)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length);

    for (std::size_t i = 0; i < length;)
    {
        const auto size = sequenceLength(static_cast<unsigned char>(raw[i]));
        const bool isCharacter = size != 0 && size <= length - i && isStrictUtf8(raw + i, size);
        if (isCharacter && isPrintable(decoded(raw + i, size)))
        {
            text.append(raw + i, size);
            i += size;
            continue;
        }

        // Every byte of a character that is not shown is escaped, so that
        // decoding the escapes gives the name's bytes back.
        for (const auto end = i + (isCharacter ? size : 1); i < end; ++i)
        {
            const auto byte = static_cast<unsigned char>(raw[i]);
            text += "\\x";
            text += hexDigits[byte >> 4];
            text += hexDigits[byte & 0x0f];
        }
    }
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace tarnwhistle
