// The framework builds its font list when the editor first draws text, from
// every folder fontconfig names, the user's own font folders among them. A
// font folder may hold names that are not UTF-8 (an archive unpacked there,
// fonts copied from another system); the editor must open all the same.
//
// The list is built once per process, so the editor is opened in a process of
// its own: this test program run again for this one test, with the names in
// the font folders of its temporary home before it draws anything.

#include "editor/SkelvaneAudioProcessorEditor.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/OverlongNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tarnwhistle::test
{
namespace
{
constexpr const char* childVariable = "TARNWHISTLE_FONT_FOLDER_CHILD";

void fillFontFolder(const juce::File& folder)
{
    writeOverlongNamedFiles(folder, 3);
    makeOverlongNamedFolder(folder);
    writeRawFile(rawChild(folder, overlongName('f') + ".ttf"));
    writeRawFile(rawChild(folder, std::string(40, '\xc0') + "\xaf.otf"));       // overlong two-byte forms
    writeRawFile(rawChild(folder, "\xe0\x80\xae\xe0\x80\xae\xe0\x80\xaf.ttf")); // overlong three-byte "../"
    writeRawFile(rawChild(folder, "Caf\xe9 Sans.ttf"));                         // Latin-1
}

void openTheEditorOnce()
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    fillFontFolder(home.getChildFile(".fonts"));
    fillFontFolder(home.getChildFile(".local/share/fonts"));

    SkelvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    ASSERT_NE(editor, nullptr);
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_TRUE(image.isValid());
    pumpMessages(100);
    editor.reset();
}
} // namespace

TEST(EditorFonts, opensWhileTheUsersFontFoldersHoldNamesThatAreNotUtf8)
{
    if (std::getenv(childVariable) != nullptr)
    {
        openTheEditorOnce();
        return;
    }

    // The child finds the folders of its own temporary home: the fonts folder
    // under XDG_DATA_HOME is looked for in that home only when it is unset.
    const auto* dataHome = std::getenv("XDG_DATA_HOME");
    const std::string previousDataHome = dataHome != nullptr ? dataHome : "";
    ::unsetenv("XDG_DATA_HOME");
    ::setenv(childVariable, "1", 1);

    juce::ChildProcess child;
    const auto started = child.start(
        juce::StringArray{juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
                          "--gtest_filter=EditorFonts.opensWhileTheUsersFontFoldersHoldNamesThatAreNotUtf8"});

    ::unsetenv(childVariable);
    if (dataHome != nullptr)
        ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);

    ASSERT_TRUE(started);
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE(child.waitForProcessToFinish(120000)) << output;
    EXPECT_EQ(child.getExitCode(), 0u) << output;
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
}

} // namespace tarnwhistle::test
