#include "tests/support/ScopedUpdateCheckSite.h"

namespace tarnwhistle::test
{

ScopedUpdateCheckSite::ScopedUpdateCheckSite(const juce::String& siteAddress, int totalTimeout)
    : previous(UpdateCheckSettings::current())
{
    auto settings = UpdateCheckSettings::defaults();
    settings.siteAddress = siteAddress;
    settings.connectTimeoutMs = 2000;
    settings.totalTimeoutMs = totalTimeout;
    UpdateCheckSettings::replace(settings);
}

ScopedUpdateCheckSite::~ScopedUpdateCheckSite()
{
    UpdateCheckSettings::replace(previous);
}

} // namespace tarnwhistle::test
