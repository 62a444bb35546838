// The framework's own file browser, which a file chooser opens where the
// desktop has no dialog of its own, lists a folder the moment it opens: a
// folder an IR pack put names into that are not UTF-8 must list like any other.

#include "tests/support/MessageLoop.h"
#include "tests/support/OverlongNames.h"
#include "tests/support/TemporaryHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>

namespace tarnwhistle::test
{

TEST(FileBrowserList, aFolderOfNamesThatAreNotUtf8ListsEveryEntryAsText)
{
    TemporaryHome home;
    const auto folder = home.folder().getChildFile("Downloaded IRs");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    ASSERT_TRUE(folder.getChildFile("Hall L.wav").replaceWithText("x"));
    writeOverlongNamedFiles(folder, 3);
    makeOverlongNamedFolder(folder);
    ASSERT_TRUE(writeRawFile(rawChild(folder, "x\xc0\xaf..\xc0\xaf..")));
    ASSERT_TRUE(writeRawFile(rawChild(folder, std::string(120, '\x80') + ".wav")));

    juce::TimeSliceThread thread("file browser list");
    thread.startThread();
    juce::WildcardFileFilter everything("*", "*", "everything");
    juce::DirectoryContentsList list(&everything, thread);
    list.setDirectory(folder, true, true);
    ASSERT_TRUE(runMessageLoopUntil([&list] { return !list.isStillLoading(); }, 30000));

    // The three files whose names differ only in bytes that are not UTF-8
    // read alike, and the list keeps one entry per name.
    ASSERT_EQ(list.getNumFiles(), 5);
    juce::StringArray names;
    for (int i = 0; i < list.getNumFiles(); ++i)
    {
        const auto file = list.getFile(i);
        EXPECT_EQ(file.getParentDirectory(), folder) << file.getFullPathName();
        names.add(file.getFileName());
    }
    EXPECT_TRUE(names.contains("Hall L.wav"));
    for (const auto& name : names)
        EXPECT_TRUE(name == "Hall L.wav" || name.containsChar(static_cast<juce::juce_wchar>(0xfffd))) << name;
    thread.stopThread(5000);

    // The browser component lists its folder while it is being built.
    juce::FileBrowserComponent browser(juce::FileBrowserComponent::openMode |
                                           juce::FileBrowserComponent::canSelectFiles,
                                       folder, nullptr, nullptr);
    browser.setSize(600, 400);
    pumpMessages(200);
    EXPECT_EQ(browser.getRoot(), folder);
}

} // namespace tarnwhistle::test
