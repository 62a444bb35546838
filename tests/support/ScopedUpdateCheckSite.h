#pragma once

#include "plugin/UpdateCheckSettings.h"

namespace tarnwhistle::test
{

/** Points the update check and the support link at a test server; the
    settings in place before come back at the end of the scope. A reply that is
    meant to arrive gets a time cap no loaded machine reaches; a test whose
    reply stalls on purpose passes stallTimeoutMs, so the stall costs it little. */
class ScopedUpdateCheckSite
{
public:
    static constexpr int totalTimeoutMs = 30000;
    static constexpr int stallTimeoutMs = 1500;
    static constexpr int connectTimeoutMs = 2000;

    explicit ScopedUpdateCheckSite(const juce::String& siteAddress, int totalTimeout = totalTimeoutMs,
                                   int connectTimeout = connectTimeoutMs);
    ~ScopedUpdateCheckSite();

private:
    UpdateCheckSettings previous;
};

} // namespace tarnwhistle::test
