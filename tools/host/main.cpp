// Command-line VST3 host: loads a built Tarnwhistle.vst3 through the framework's
// own VST3 hosting, exercises it the way a host would and exits non-zero when
// anything is wrong.

#include "tools/host/HostChecks.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tarnwhistle_host <path to Tarnwhistle.vst3>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    using namespace tarnwhistle::host;

    Report report;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(argv[1]));
    auto plugin = loadBundle(bundle, report);

    if (plugin != nullptr)
    {
        checkIdentity(*plugin, report);
        checkParameters(*plugin, report);
        checkBusLayouts(*plugin, report);
        checkTail(*plugin, report);
        checkProcessing(*plugin, report);
        checkStateRoundTrip(*plugin, report);
        plugin.reset();

        for (int seed = 1; seed <= 6; ++seed)
            checkStateRestorationFromRandomValues(bundle, seed, report);
    }

    std::cout << report.passes() << " passed, " << report.failures() << " failed" << std::endl;
    return report.failures() == 0 ? 0 : 1;
}
