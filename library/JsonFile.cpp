#include "library/JsonFile.h"

namespace tarnwhistle
{

namespace
{
// The framework's parser recurses once per nesting level; a crafted file must not
// be able to exhaust the stack. Nothing we write comes near this depth.
constexpr int maximumNestingDepth = 200;

bool nestsTooDeeply(const juce::String& text)
{
    int depth = 0;
    bool inString = false;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (inString)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                ++p;
            }
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            if (++depth > maximumNestingDepth)
                return true;
        }
        else if (c == '}' || c == ']')
            --depth;
    }
    return false;
}
} // namespace

juce::String toOneLineJson(const juce::var& value)
{
    return juce::JSON::toString(value, true, 15);
}

juce::var parseStoreJson(const juce::String& text)
{
    if (nestsTooDeeply(text))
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

juce::var readJsonFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};
    return parseStoreJson(file.loadFileAsString());
}

bool replaceFileWithText(const juce::File& target, const juce::String& text)
{
    const juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk())
            return false;

        const auto utf8 = text.toUTF8();
        if (!out.write(utf8.getAddress(), utf8.sizeInBytes() - 1))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

bool writeJsonFile(const juce::File& target, const juce::var& value)
{
    return replaceFileWithText(target, toOneLineJson(value));
}

} // namespace tarnwhistle
