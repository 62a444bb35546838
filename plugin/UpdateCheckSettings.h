#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle
{

/** Where the update check asks and how long and how much it is willing to read.
    The site comes from the build; tests replace the whole set to talk to a
    server of their own with short time caps. */
struct UpdateCheckSettings
{
    /** Scheme and host of the maker's web site, without a trailing slash. */
    juce::String siteAddress;
    int connectTimeoutMs = 3500;
    /** From the start of the request to the last byte; a reply still coming
        after this is given up. */
    int totalTimeoutMs = 10000;
    int maxBodyBytes = 256 * 1024;
    int maxRedirects = 4;

    juce::URL productsListUrl() const;
    juce::URL supportPageUrl() const;

    /** The build's site with the time and size caps above. */
    static UpdateCheckSettings defaults();
    /** What new requests and the support link use now. */
    static UpdateCheckSettings current();
    static void replace(const UpdateCheckSettings& settings);
};

} // namespace tarnwhistle
