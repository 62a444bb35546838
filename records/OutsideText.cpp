#include "records/OutsideText.h"

#include <cstring>

namespace tarnwhistle
{

namespace
{
const auto tooLarge = juce::Result::fail("Text is too large");
const auto notUtf8 = juce::Result::fail("Text is not valid UTF-8");
const auto tooDeep = juce::Result::fail("Text nests too deeply");
const auto notPlainXml = juce::Result::fail("XML holds a processing instruction or document type");
const auto brokenXml = juce::Result::fail("XML markup is not closed");

std::size_t lengthUpToNul(const char* text, std::size_t numBytes)
{
    const auto* nul = static_cast<const char*>(std::memchr(text, 0, numBytes));
    return nul == nullptr ? numBytes : static_cast<std::size_t>(nul - text);
}

bool startsWith(const char* text, std::size_t at, std::size_t end, const char* prefix)
{
    const auto length = std::strlen(prefix);
    return end - at >= length && std::memcmp(text + at, prefix, length) == 0;
}

// Where the first occurrence of marker starts at or after position at, or end.
std::size_t find(const char* text, std::size_t at, std::size_t end, const char* marker)
{
    const auto length = std::strlen(marker);
    for (auto i = at; i + length <= end; ++i)
        if (std::memcmp(text + i, marker, length) == 0)
            return i;
    return end;
}

// The framework's JSON parser takes strings in either quote character and
// recurses once per array or object.
juce::Result checkJsonNesting(const char* text, std::size_t end)
{
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < end; ++i)
    {
        const auto c = text[i];
        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '{' || c == '[')
        {
            if (++depth > maxOutsideTextNesting)
                return tooDeep;
        }
        else if ((c == '}' || c == ']') && --depth < 0)
            return juce::Result::fail("JSON brackets do not match");
    }
    return juce::Result::ok();
}

// Skips one tag from its '<' to its '>', honouring quoted attribute values; end
// when it never closes.
std::size_t endOfTag(const char* text, std::size_t at, std::size_t end)
{
    char quote = 0;
    for (auto i = at + 1; i < end; ++i)
    {
        const auto c = text[i];
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i;
    }
    return end;
}

// The framework's XML reader recurses once per element and can loop for ever on
// a processing instruction inside the document; we write neither deep trees nor
// instructions, so both are refused.
juce::Result checkXmlMarkup(const char* text, std::size_t end)
{
    std::size_t i = 0;
    if (startsWith(text, i, end, "\xef\xbb\xbf"))
        i += 3;
    while (i < end && juce::CharacterFunctions::isWhitespace(static_cast<juce::juce_wchar>(text[i])))
        ++i;

    if (startsWith(text, i, end, "<?xml") && end - i > 5 &&
        (text[i + 5] == '?' ||
         juce::CharacterFunctions::isWhitespace(static_cast<juce::juce_wchar>(text[i + 5]))))
    {
        const auto close = find(text, i + 5, end, "?>");
        if (close == end)
            return brokenXml;
        i = close + 2;
    }

    int depth = 0;
    bool seenElement = false;
    while (i < end)
    {
        const auto open = static_cast<const char*>(std::memchr(text + i, '<', end - i));
        if (open == nullptr)
            break;
        i = static_cast<std::size_t>(open - text);

        if (startsWith(text, i, end, "<!--"))
        {
            const auto close = find(text, i + 4, end, "-->");
            if (close == end)
                return brokenXml;
            i = close + 3;
            continue;
        }
        if (startsWith(text, i, end, "<![CDATA["))
        {
            const auto close = find(text, i + 9, end, "]]>");
            if (close == end)
                return brokenXml;
            i = close + 3;
            continue;
        }
        if (startsWith(text, i, end, "<?"))
            return notPlainXml;

        const auto close = endOfTag(text, i, end);
        if (close == end)
            return brokenXml;

        if (startsWith(text, i, end, "<!"))
        {
            // A document type before the root is harmless once it has no internal
            // subset; anywhere else it is not ours.
            if (seenElement || !startsWith(text, i, end, "<!DOCTYPE") ||
                std::memchr(text + i, '[', close - i) != nullptr)
                return notPlainXml;
        }
        else if (startsWith(text, i, end, "</"))
        {
            if (--depth < 0)
                return juce::Result::fail("XML elements do not match");
        }
        else if (text[close - 1] != '/')
        {
            seenElement = true;
            if (++depth > maxOutsideTextNesting)
                return tooDeep;
        }
        else
            seenElement = true;

        i = close + 1;
    }
    return juce::Result::ok();
}
} // namespace

bool isStrictUtf8(const char* utf8, std::size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    for (std::size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        std::uint32_t value = 0, lowest = 0;
        if ((lead & 0xe0) == 0xc0)
            extra = 1, value = lead & 0x1fu, lowest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            extra = 2, value = lead & 0x0fu, lowest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            extra = 3, value = lead & 0x07u, lowest = 0x10000;
        else
            return false;

        if (numBytes - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3fu);
        }
        if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

juce::Result checkOutsideText(const char* utf8, std::size_t numBytes, OutsideTextKind kind,
                              std::size_t maxBytes)
{
    if (utf8 == nullptr)
        return juce::Result::fail("Text is empty");

    const auto length = lengthUpToNul(utf8, numBytes);
    if (length > maxBytes)
        return tooLarge;

    if (!isStrictUtf8(utf8, length) || !juce::CharPointer_UTF8::isValidString(utf8, static_cast<int>(length)))
        return notUtf8;

    return kind == OutsideTextKind::json ? checkJsonNesting(utf8, length) : checkXmlMarkup(utf8, length);
}

juce::Result checkOutsideText(const juce::String& text, OutsideTextKind kind, std::size_t maxBytes)
{
    const auto* utf8 = text.toRawUTF8();
    return checkOutsideText(utf8, std::strlen(utf8), kind, maxBytes);
}

std::unique_ptr<juce::XmlElement> parseOutsideXml(const char* utf8, std::size_t numBytes,
                                                  std::size_t maxBytes)
{
    if (checkOutsideText(utf8, numBytes, OutsideTextKind::xml, maxBytes).failed())
        return {};

    try
    {
        return juce::parseXML(juce::String::fromUTF8(utf8, static_cast<int>(lengthUpToNul(utf8, numBytes))));
    }
    catch (const std::exception&)
    {
        return {};
    }
}

std::unique_ptr<juce::XmlElement> parseOutsideXml(const juce::String& text, std::size_t maxBytes)
{
    const auto* utf8 = text.toRawUTF8();
    return parseOutsideXml(utf8, std::strlen(utf8), maxBytes);
}

juce::var parseOutsideJson(const juce::String& text, std::size_t maxBytes)
{
    if (checkOutsideText(text, OutsideTextKind::json, maxBytes).failed())
        return {};

    try
    {
        juce::var result;
        if (juce::JSON::parse(text, result).failed())
            return {};
        return result;
    }
    catch (const std::exception&)
    {
        return {};
    }
}

} // namespace tarnwhistle
