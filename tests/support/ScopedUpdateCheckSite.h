#pragma once

#include "plugin/UpdateCheckSettings.h"

namespace tarnwhistle::test
{

/** Points the update check and the support link at a test server, with time
    caps short enough that a stalled reply costs a test little; the settings in
    place before come back at the end of the scope. */
class ScopedUpdateCheckSite
{
public:
    static constexpr int totalTimeoutMs = 1500;
    static constexpr int connectTimeoutMs = 2000;

    explicit ScopedUpdateCheckSite(const juce::String& siteAddress, int totalTimeout = totalTimeoutMs,
                                   int connectTimeout = connectTimeoutMs);
    ~ScopedUpdateCheckSite();

private:
    UpdateCheckSettings previous;
};

} // namespace tarnwhistle::test
