/*
 * Swaps the process-wide update-check settings for a test server's, and puts the saved ones back
 * on destruction.
 */
#include "tests/support/ScopedUpdateCheckSite.h"

namespace tarnwhistle::test
{

ScopedUpdateCheckSite::ScopedUpdateCheckSite(const juce::String& siteAddress, int totalTimeout,
                                             int connectTimeout)
    : previous(UpdateCheckSettings::current())
{
    // Begins from the defaults rather than the settings in place, so nothing an outer scope
    // changed carries in.
    auto settings = UpdateCheckSettings::defaults();
    settings.siteAddress = siteAddress;
    settings.connectTimeoutMs = connectTimeout;
    settings.totalTimeoutMs = totalTimeout;
    UpdateCheckSettings::replace(settings);
}

ScopedUpdateCheckSite::~ScopedUpdateCheckSite()
{
    UpdateCheckSettings::replace(previous);
}

} // namespace tarnwhistle::test
