/*
 * Opens the support address from the current update-check settings, through a replaceable launcher
 * held in one function-local static.
 */
#include "editor/SupportPage.h"

#include "plugin/UpdateCheckSettings.h"

namespace tarnwhistle
{

namespace
{
SupportPage::Launcher& installedLauncher()
{
    static SupportPage::Launcher launcher;
    return launcher;
}
} // namespace

juce::URL SupportPage::address()
{
    return UpdateCheckSettings::current().supportPageUrl();
}

void SupportPage::open()
{
    const auto url = address();
    // An empty std::function tests false, so with no launcher installed the page opens in the
    // default browser.
    if (const auto& launcher = installedLauncher())
        launcher(url);
    else
        url.launchInDefaultBrowser();
}

SupportPage::Launcher SupportPage::replaceLauncher(Launcher launcher)
{
    auto previous = std::move(installedLauncher());
    installedLauncher() = std::move(launcher);
    return previous;
}

} // namespace tarnwhistle
