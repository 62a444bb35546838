#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle::test
{

/** Points HOME and XDG_CONFIG_HOME at a new empty folder for its lifetime,
    and XDG_RUNTIME_DIR at a private folder inside it, and puts the previous
    values back afterwards. */
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const juce::File& folder() const noexcept { return home; }

private:
    juce::File home;
    juce::String previousHome, previousConfig, previousRuntime;
    bool hadHome = false, hadConfig = false, hadRuntime = false;
};

} // namespace tarnwhistle::test
