#include "library/FeatureFingerprint.h"

namespace tarnwhistle
{

juce::String computeFeatureFingerprint(const LibraryEntry& entry)
{
    const auto& profile = entry.profile;
    auto text = (entry.family.isNotEmpty() ? entry.family : profile.familyName).toLowerCase();

    // Single precision throughout; roundToInt takes an exact half to the even
    // neighbour, so 12.5 ms of predelay is step 2.
    const float steps[] = {profile.predelayMs / 5.0f,       profile.decaySeconds * 4.0f,
                           (profile.clarity + 1.0f) * 8.0f, profile.width * 12.0f,
                           profile.damping * 12.0f,         profile.density * 12.0f};

    for (const auto step : steps)
        text << "_" << juce::roundToInt(step);

    return text;
}

} // namespace tarnwhistle
