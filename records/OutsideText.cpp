#include "records/OutsideText.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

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

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// What the framework's JSON reader skips between tokens in every locale.
bool isJsonSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The framework's JSON reader skips whatever the C library's iswspace takes
// for white space, which depends on the process's locale: under a UTF-8 locale
// U+3000 and the other Unicode spaces count too (and a locale may add control
// characters), so a name followed by one of them before its colon would be a
// member that this walk never saw. Between tokens only printable ASCII and the
// white space above mean anything in every locale, and the framework's writer
// puts nothing else there.
bool isPlainBetweenJsonTokens(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x7f) || isJsonSpace(c);
}

const auto tooManyNames = juce::Result::fail("Text holds too many distinct names");

// The framework's JSON reader gathers a number's integer digits in a signed
// 64-bit value and its exponent in an int, both without a bound. Ours write
// at most 17 significant digits and exponents within a double's range; where
// the walk stands on a number it moves past it and says whether it is one the
// reader takes safely.
juce::Result walkJsonNumber(const char* text, std::size_t& i, std::size_t end)
{
    const auto malformedNumber = juce::Result::fail("JSON number is malformed");
    if (text[i] == '-')
    {
        // The reader skips white space after a minus, then takes the next
        // character as a digit whatever it is.
        ++i;
        while (i < end && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
            ++i;
        if (i == end || !isAsciiDigit(text[i]))
            return malformedNumber;
    }

    int integerDigits = 0;
    for (; i < end && isAsciiDigit(text[i]); ++i)
        if (++integerDigits > 18)
            return juce::Result::fail("JSON number has too many digits");

    if (i < end && text[i] == '.')
        for (++i; i < end && isAsciiDigit(text[i]);)
            ++i;

    if (i < end && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            ++i;
        int exponent = 0;
        for (; i < end && isAsciiDigit(text[i]); ++i)
        {
            exponent = exponent * 10 + (text[i] - '0');
            if (exponent > 400)
                return juce::Result::fail("JSON number's exponent is out of range");
        }
    }
    return juce::Result::ok();
}

// The framework's JSON parser takes strings in either quote character and
// recurses once per array or object. It sets each member of an object after
// looking for its name among those already set; every member has exactly one
// colon outside a string, so those are counted for each open object. Names
// are told apart by their raw text, which counts a name written two ways
// twice: never fewer names than the reader sees.
juce::Result checkJsonText(const char* text, std::size_t end)
{
    int depth = 0;
    char quote = 0;
    // Members so far of each open object; -1 for an array.
    int members[maxOutsideTextNesting + 1] = {};
    // Each item or member but the first of its array or object follows a
    // comma, so commas and opening brackets bound how many values are built.
    int values = 0;
    std::size_t stringStart = 0;
    std::unordered_set<std::string_view> names;
    for (std::size_t i = 0; i < end; ++i)
    {
        const auto c = text[i];
        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
            {
                quote = 0;
                // A string followed by a colon is a member's name.
                auto next = i + 1;
                while (next < end && isJsonSpace(text[next]))
                    ++next;
                if (next < end && text[next] == ':' &&
                    names.emplace(text + stringStart, i - stringStart).second &&
                    names.size() > static_cast<std::size_t>(maxOutsideTextNames))
                    return tooManyNames;
            }
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
            stringStart = i + 1;
            continue;
        }
        if (!isPlainBetweenJsonTokens(c))
            return juce::Result::fail("JSON holds a character between its tokens that is not plain ASCII");
        if ((c == ',' || c == '{' || c == '[') && ++values > maxJsonValues)
            return juce::Result::fail("JSON holds too many values");

        if (c == '{' || c == '[')
        {
            if (++depth > maxOutsideTextNesting)
                return tooDeep;
            members[depth] = c == '{' ? 0 : -1;
        }
        else if ((c == '}' || c == ']') && --depth < 0)
            return juce::Result::fail("JSON brackets do not match");
        else if (c == ':' && depth > 0 && members[depth] >= 0 && ++members[depth] > maxJsonMembersPerObject)
            return juce::Result::fail("JSON object holds too many members");
        else if (c == '-' || isAsciiDigit(c))
        {
            if (const auto number = walkJsonNumber(text, i, end); number.failed())
                return number;
            --i; // the loop steps onto what follows the number
        }
    }
    return juce::Result::ok();
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters the framework's XML reader takes for names, ASCII only: a
// name character it reads differently would put our walk out of step with it.
bool isXmlNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

bool startsWithIgnoringCase(const char* text, std::size_t at, std::size_t end, const char* prefix)
{
    const auto length = std::strlen(prefix);
    if (end - at < length)
        return false;
    for (std::size_t k = 0; k < length; ++k)
        if (juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(text[at + k])) !=
            static_cast<juce::juce_wchar>(prefix[k]))
            return false;
    return true;
}

// Where an entity that starts at the '&' at position at ends (just past its
// ';'), or 0 when it is not one we read. The framework's reader skips ahead
// to any ';' for names it does not know and reads numbers past quotes and
// markup; only the five named entities and well-formed character references
// to real characters are let through, so that it never reads past what we see.
std::size_t endOfEntity(const char* text, std::size_t at, std::size_t end)
{
    for (const auto* named : {"&amp;", "&quot;", "&apos;", "&lt;", "&gt;"})
        if (startsWithIgnoringCase(text, at, end, named))
            return at + std::strlen(named);

    if (!startsWith(text, at, end, "&#"))
        return 0;

    auto i = at + 2;
    const bool hex = i < end && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;

    std::uint32_t value = 0;
    int digits = 0;
    for (; i < end && text[i] != ';'; ++i)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(text[i]));
        if (digit < 0 || (!hex && digit > 9) || ++digits > 7)
            return 0;
        value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
    }
    if (i == end || digits == 0 || value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    return i + 1;
}

const auto malformedXml = juce::Result::fail("XML markup is malformed");

// The framework's reader grows an attribute's string by exactly what each
// reference and each run between references adds, copying it whole every time:
// the work grows with the references times the value's length. Ours stay far
// below this bound (a profile holds a few hundred references in a few
// kilobytes); a crafted megabyte of references would stall the host for seconds.
constexpr std::uint64_t maxAttributeCopyWork = std::uint64_t(1) << 30;

// Walks one start tag from just past its '<' as the framework's reader does:
// a name, then attributes each with '=' and a quoted value, then '>' or "/>".
// Anything else is refused rather than guessed at. Sets opens when the tag
// leaves an element open for children.
// XML allows an attribute once per element. The framework's reader keeps every
// copy: its getters and its value trees read the first, while a tree written
// back keeps the last, so such a state would not come back as it was taken.
const juce::Result repeatedAttribute = juce::Result::fail("XML element names an attribute twice");
const juce::Result tooManyAttributes = juce::Result::fail("XML element holds too many attributes");

struct XmlNames
{
    std::unordered_set<std::string_view> ofThisElement, ofTheText;
    int attributes = 0;

    bool addToText(const char* text, std::size_t start, std::size_t end)
    {
        return !ofTheText.emplace(text + start, end - start).second ||
               ofTheText.size() <= static_cast<std::size_t>(maxOutsideTextNames);
    }
};

juce::Result walkStartTag(const char* text, std::size_t& i, std::size_t end, bool& opens, XmlNames& names)
{
    auto& attributeNames = names.ofThisElement;
    attributeNames.clear();
    const auto nameStart = i;
    while (i < end && isXmlNameChar(text[i]))
        ++i;
    if (i == nameStart)
        return malformedXml;
    if (!names.addToText(text, nameStart, i))
        return tooManyNames;

    for (;;)
    {
        while (i < end && isXmlSpace(text[i]))
            ++i;
        if (i == end)
            return brokenXml;

        if (startsWith(text, i, end, "/>"))
        {
            i += 2;
            opens = false;
            return juce::Result::ok();
        }
        if (text[i] == '>')
        {
            ++i;
            opens = true;
            return juce::Result::ok();
        }
        if (!isXmlNameChar(text[i]))
            return malformedXml;

        const auto attributeStart = i;
        while (i < end && isXmlNameChar(text[i]))
            ++i;
        if (!attributeNames.emplace(text + attributeStart, i - attributeStart).second)
            return repeatedAttribute;
        if (attributeNames.size() > static_cast<std::size_t>(maxXmlAttributesPerElement))
            return tooManyAttributes;
        if (++names.attributes > maxXmlAttributes)
            return juce::Result::fail("XML holds too many attributes");
        if (!names.addToText(text, attributeStart, i))
            return tooManyNames;
        while (i < end && isXmlSpace(text[i]))
            ++i;
        if (i == end || text[i] != '=')
            return malformedXml;
        ++i;
        while (i < end && isXmlSpace(text[i]))
            ++i;
        if (i == end || (text[i] != '"' && text[i] != '\''))
            return malformedXml;

        const auto quote = text[i++];
        const auto valueStart = i;
        std::uint64_t references = 0;
        while (i < end && text[i] != quote)
        {
            if (text[i] == '&')
            {
                const auto after = endOfEntity(text, i, end);
                if (after == 0)
                    return malformedXml;
                ++references;
                i = after;
            }
            else
                ++i;
        }
        if (i == end)
            return brokenXml;
        if (references * (i - valueStart) > maxAttributeCopyWork)
            return juce::Result::fail("XML attribute holds too many references");
        ++i;
    }
}

// The framework's XML reader recurses once per element and can loop for ever on
// a processing instruction inside the document; we write neither deep trees nor
// instructions, so both are refused. The walk follows the reader's own reading
// of tags, attributes and entities, and refuses whatever it would read in a way
// the walk cannot follow.
juce::Result checkXmlMarkup(const char* text, std::size_t end)
{
    std::size_t i = 0;
    if (startsWith(text, i, end, "\xef\xbb\xbf"))
        i += 3;
    while (i < end && isXmlSpace(text[i]))
        ++i;

    if (startsWith(text, i, end, "<?xml") && end - i > 5 && (text[i + 5] == '?' || isXmlSpace(text[i + 5])))
    {
        const auto close = find(text, i + 5, end, "?>");
        if (close == end)
            return brokenXml;
        i = close + 2;
    }

    int depth = 0;
    int elements = 0;
    bool seenElement = false;
    XmlNames names;
    while (i < end)
    {
        const auto c = text[i];
        if (c == '&')
        {
            const auto after = endOfEntity(text, i, end);
            if (after == 0)
                return malformedXml;
            i = after;
            continue;
        }
        if (c != '<')
        {
            ++i;
            continue;
        }

        if (startsWith(text, i, end, "<!--"))
        {
            const auto close = find(text, i + 4, end, "-->");
            if (close == end)
                return brokenXml;
            i = close + 3;
        }
        else if (startsWith(text, i, end, "<![CDATA["))
        {
            const auto close = find(text, i + 9, end, "]]>");
            if (close == end)
                return brokenXml;
            i = close + 3;
        }
        else if (startsWith(text, i, end, "<?"))
            return notPlainXml;
        else if (startsWith(text, i, end, "<!"))
        {
            // A document type before the root is harmless once it declares
            // nothing: the reader ends it at the first '>' that balances its '<'.
            const auto close = find(text, i, end, ">");
            if (seenElement || !startsWith(text, i, end, "<!DOCTYPE") || close == end ||
                std::memchr(text + i + 1, '<', close - i - 1) != nullptr ||
                std::memchr(text + i, '[', close - i) != nullptr)
                return notPlainXml;
            i = close + 1;
        }
        else if (startsWith(text, i, end, "</"))
        {
            // The reader ends a closing tag at its first '>', quotes or not.
            const auto close = find(text, i, end, ">");
            if (close == end)
                return brokenXml;
            if (--depth < 0)
                return juce::Result::fail("XML elements do not match");
            i = close + 1;
        }
        else
        {
            ++i;
            bool opens = false;
            if (++elements > maxXmlElements)
                return juce::Result::fail("XML holds too many elements");
            if (const auto tag = walkStartTag(text, i, end, opens, names); tag.failed())
                return tag;
            seenElement = true;
            if (opens && ++depth > maxOutsideTextNesting)
                return tooDeep;
        }
    }
    return juce::Result::ok();
}
} // namespace

bool isStrictUtf8Path(const juce::String& path)
{
    const auto* bytes = path.toRawUTF8();
    return isStrictUtf8(bytes, std::strlen(bytes)) &&
           !path.containsChar(static_cast<juce::juce_wchar>(0xfffd));
}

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

    return kind == OutsideTextKind::json ? checkJsonText(utf8, length) : checkXmlMarkup(utf8, length);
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

namespace
{
int hexQuad(const char* text, std::size_t at, std::size_t end)
{
    if (end - at < 4)
        return -1;
    int value = 0;
    for (std::size_t k = 0; k < 4; ++k)
    {
        const auto digit =
            juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(text[at + k]));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool isHighSurrogate(int unit)
{
    return unit >= 0xd800 && unit <= 0xdbff;
}

bool isLowSurrogate(int unit)
{
    return unit >= 0xdc00 && unit <= 0xdfff;
}

void appendUtf8(juce::MemoryOutputStream& out, juce::juce_wchar codePoint)
{
    char bytes[4] = {};
    juce::CharPointer_UTF8 writer(bytes);
    writer.write(codePoint);
    out.write(bytes, juce::CharPointer_UTF8::getBytesRequiredFor(codePoint));
}

// The framework's JSON reader turns each \u escape into one character, so the
// two escapes of a character beyond the first plane (which its own writer
// makes) would become two lone surrogates that no UTF-8 writer can keep. The
// pair becomes the character it encodes; a lone surrogate becomes U+FFFD.
juce::String joinSurrogateEscapes(const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto end = std::strlen(utf8);

    juce::MemoryOutputStream out(end + 1);
    bool changed = false;
    std::size_t copiedUpTo = 0;
    for (std::size_t i = 0; i + 1 < end; ++i)
    {
        if (utf8[i] != '\\')
            continue;
        if (utf8[i + 1] != 'u')
        {
            ++i; // an escaped backslash never starts an escape
            continue;
        }

        const auto unit = hexQuad(utf8, i + 2, end);
        if (!isHighSurrogate(unit) && !isLowSurrogate(unit))
            continue;

        out.write(utf8 + copiedUpTo, i - copiedUpTo);
        changed = true;
        const auto next = i + 6 < end && utf8[i + 6] == '\\' && i + 7 < end && utf8[i + 7] == 'u'
                              ? hexQuad(utf8, i + 8, end)
                              : -1;
        if (isHighSurrogate(unit) && isLowSurrogate(next))
        {
            appendUtf8(out,
                       static_cast<juce::juce_wchar>(0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00)));
            i += 11;
        }
        else
        {
            out << "\\ufffd";
            i += 5;
        }
        copiedUpTo = i + 1;
    }

    if (!changed)
        return text;
    out.write(utf8 + copiedUpTo, end - copiedUpTo);
    return out.toUTF8();
}
} // namespace

juce::var parseOutsideJson(const juce::String& text, std::size_t maxBytes)
{
    if (checkOutsideText(text, OutsideTextKind::json, maxBytes).failed())
        return {};

    try
    {
        juce::var result;
        if (juce::JSON::parse(joinSurrogateEscapes(text), result).failed())
            return {};
        return result;
    }
    catch (const std::exception&)
    {
        return {};
    }
}

} // namespace tarnwhistle
