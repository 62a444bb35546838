#include "tests/support/TemporaryHome.h"

#include "records/FolderLister.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle::test
{

namespace
{
void restore(const char* name, bool had, const juce::String& value)
{
    if (had)
        setenv(name, value.toRawUTF8(), 1);
    else
        unsetenv(name);
}
} // namespace

TemporaryHome::TemporaryHome()
{
    if (const auto* value = std::getenv("HOME"))
    {
        hadHome = true;
        previousHome = value;
    }
    if (const auto* value = std::getenv("XDG_CONFIG_HOME"))
    {
        hadConfig = true;
        previousConfig = value;
    }
    if (const auto* value = std::getenv("XDG_RUNTIME_DIR"))
    {
        hadRuntime = true;
        previousRuntime = value;
    }

    // mkdtemp rather than the framework's temp folder, which lives under HOME.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tarnwhistle-home-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    home = juce::File(juce::String(pattern));
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    // What the plug-in keeps for this machine alone (the first-use copy's lock)
    // stays in the temporary folder too.
    const auto runtime = home.getChildFile(".run");
    if (::mkdir(runtime.getFullPathName().toRawUTF8(), 0700) != 0)
        std::abort();
    setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    restore("HOME", hadHome, previousHome);
    restore("XDG_CONFIG_HOME", hadConfig, previousConfig);
    restore("XDG_RUNTIME_DIR", hadRuntime, previousRuntime);
    // A test may leave names behind that the framework's recursive delete cannot list.
    FolderLister::removeTree(home);
}

} // namespace tarnwhistle::test
