/*
 * Keeps one process-wide set of update-check settings, starting from the build's defaults, and
 * derives the products-list and support-page addresses from its site. current copies the set out
 * and replace overwrites it, both under the same mutex, so a request thread never sees a
 * half-written set.
 */
#include "plugin/UpdateCheckSettings.h"

#include <mutex>

#ifndef TARNWHISTLE_MAKER_SITE
#define TARNWHISTLE_MAKER_SITE "https://velmoraudio.com"
#endif

namespace tarnwhistle
{

namespace
{
std::mutex& settingsLock()
{
    static std::mutex lock;
    return lock;
}

UpdateCheckSettings& storedSettings()
{
    // Built on first use, which the language makes safe across threads; after that it is read and
    // written only under settingsLock.
    static UpdateCheckSettings settings = UpdateCheckSettings::defaults();
    return settings;
}

juce::URL underSite(const juce::String& siteAddress, const char* path)
{
    auto site = siteAddress.trim();
    // Every trailing slash is dropped, so a site given as "site/" or "site//" still gets exactly
    // one slash before the path.
    while (site.endsWithChar('/'))
        site = site.dropLastCharacters(1);
    return juce::URL(site + path);
}
} // namespace

juce::URL UpdateCheckSettings::productsListUrl() const
{
    return underSite(siteAddress, "/products.json");
}

juce::URL UpdateCheckSettings::supportPageUrl() const
{
    return underSite(siteAddress, "/support/Tarnwhistle/");
}

UpdateCheckSettings UpdateCheckSettings::defaults()
{
    UpdateCheckSettings settings;
    settings.siteAddress = TARNWHISTLE_MAKER_SITE;
    return settings;
}

UpdateCheckSettings UpdateCheckSettings::current()
{
    const std::lock_guard<std::mutex> lock(settingsLock());
    return storedSettings();
}

void UpdateCheckSettings::replace(const UpdateCheckSettings& settings)
{
    const std::lock_guard<std::mutex> lock(settingsLock());
    storedSettings() = settings;
}

} // namespace tarnwhistle
