#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tarnwhistle
{

/** The product's support page on the maker's site, opened in the default
    browser. The launch goes through a replaceable function so that tests see
    the address without a browser starting. */
class SupportPage
{
public:
    using Launcher = std::function<void(const juce::URL&)>;

    static juce::URL address();

    /** Opens the page once. Message thread. */
    static void open();

    /** Puts another launcher in place and returns the one it replaces; an empty
        one restores the default browser. Message thread. */
    static Launcher replaceLauncher(Launcher launcher);
};

} // namespace tarnwhistle
