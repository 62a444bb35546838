#include "tests/support/TemporaryHome.h"

#include "records/FolderLister.h"

#include <cstdlib>
#include <string>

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

    // mkdtemp rather than the framework's temp folder, which lives under HOME.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tarnwhistle-home-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    home = juce::File(juce::String(pattern));
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    restore("HOME", hadHome, previousHome);
    restore("XDG_CONFIG_HOME", hadConfig, previousConfig);
    // A test may leave names behind that the framework's recursive delete cannot list.
    FolderLister::removeTree(home);
}

} // namespace tarnwhistle::test
