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

bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7f;
}
} // namespace

juce::String escapedName(const char* raw, std::size_t length)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length);

    for (std::size_t i = 0; i < length;)
    {
        const auto byte = static_cast<unsigned char>(raw[i]);
        const auto size = sequenceLength(byte);
        if (size != 0 && size <= length - i && !isControl(byte) && isStrictUtf8(raw + i, size))
        {
            text.append(raw + i, size);
            i += size;
            continue;
        }

        text += "\\x";
        text += hexDigits[byte >> 4];
        text += hexDigits[byte & 0x0f];
        ++i;
    }
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace tarnwhistle
