#include "library/JsonFile.h"

#include "library/CheckedFileWrites.h"
#include "records/OutsideText.h"
#include "records/RegularFile.h"

#include <cstring>

namespace tarnwhistle
{

juce::String toOneLineJson(const juce::var& value)
{
    return juce::JSON::toString(value, true, 15);
}

juce::var parseStoreJson(const juce::String& text)
{
    // The gate's nesting limit keeps the framework's recursive parser off the
    // end of the stack; its JSON::parse form takes only an object or an array.
    return parseOutsideJson(text, maxStoreTextBytes);
}

std::optional<juce::String> readStoreText(const juce::File& file, juce::int64 maxBytes)
{
    const auto bytes = readRegularFileBytes(file, maxBytes);
    if (!bytes.has_value())
        return std::nullopt;

    auto* data = static_cast<const char*>(bytes->getData());
    auto size = bytes->getSize();
    if (size >= 3 && std::memcmp(data, "\xef\xbb\xbf", 3) == 0)
        data += 3, size -= 3;

    if (!isStrictUtf8(data, size))
        return std::nullopt;
    return juce::String::fromUTF8(data, static_cast<int>(size));
}

juce::var readJsonFile(const juce::File& file)
{
    const auto text = readStoreText(file, static_cast<juce::int64>(maxStoreTextBytes));
    return text.has_value() ? parseStoreJson(*text) : juce::var();
}

bool replaceFileWithText(const juce::File& target, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return replaceFileWithBytes(target, utf8, std::strlen(utf8));
}

bool writeJsonFile(const juce::File& target, const juce::var& value)
{
    return replaceFileWithText(target, toOneLineJson(value));
}

bool writeReadableJsonFile(const juce::File& target, const juce::var& value)
{
    // Measured on the text itself: escaping can make it several times longer
    // than the values it holds.
    const auto text = toOneLineJson(value);
    if (checkOutsideText(text, OutsideTextKind::json, maxStoreTextBytes).failed())
        return false;
    return replaceFileWithText(target, text);
}

} // namespace tarnwhistle
