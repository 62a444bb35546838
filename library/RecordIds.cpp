#include "library/RecordIds.h"

namespace tarnwhistle
{

namespace
{
bool isLowerHex(juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isLowerHexRun(const juce::String& text, int start, int length)
{
    for (int i = start; i < start + length; ++i)
        if (!isLowerHex(text[i]))
            return false;
    return true;
}
} // namespace

juce::String createRecordId()
{
    return juce::Uuid().toDashedString().toLowerCase();
}

bool isRecordId(const juce::String& id)
{
    if (id.length() != 36)
        return false;

    for (int i = 0; i < 36; ++i)
    {
        const auto c = id[i];
        const bool dashPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (dashPosition ? c != '-' : !isLowerHex(c))
            return false;
    }
    return true;
}

bool isLegacySceneId(const juce::String& id)
{
    return id.length() == 19 && id.startsWith("legacy-") && isLowerHexRun(id, 7, 12);
}

std::optional<juce::File> recordChildOf(const juce::File& folder, const juce::String& id,
                                        const juce::String& suffix, bool allowLegacy)
{
    if (!(isRecordId(id) || (allowLegacy && isLegacySceneId(id))))
        return std::nullopt;

    // The id's form already rules out separators and dot names; checking where the
    // path really lands keeps that true whatever the suffix holds.
    const auto child = folder.getChildFile(id + suffix);
    if (child.getParentDirectory() != folder || child.getFileName() != id + suffix)
        return std::nullopt;

    return child;
}

} // namespace tarnwhistle
