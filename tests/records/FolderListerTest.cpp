/*
 * Checks FolderLister against real files in a temporary home: a listing tells each name's kind
 * and, for a link, what it leads to, and names that are not strict UTF-8 are left out but reported
 * in escaped form. Read and stat failures are injected by scoped guards; a failure mid-read or on
 * an entry marks the listing incomplete instead of quietly shortening it. childOf and isPlainName
 * keep a name inside its folder, and removeTree deletes a tree without following links, refusing
 * one nested deeper than maxRemovalDepth. Each test starts from the fixture's empty "listed"
 * folder.
 */
#include "records/FolderLister.h"
#include "records/EscapedName.h"
#include "tests/support/OverlongNames.h"
#include "tests/support/ScopedFailingReaddir.h"
#include "tests/support/ScopedFailingStat.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwhistle;
using tarnwhistle::test::rawPathExists;

namespace
{
class FolderListerTest : public testing::Test
{
protected:
    test::TemporaryHome home;
    // Uses home, so home must stay declared above it.
    juce::File folder = home.folder().getChildFile("listed");

    // An ASSERT failing in SetUp stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(folder.createDirectory().wasOk()); }

    // Built as bytes, so names that are not valid UTF-8 reach the system calls unchanged.
    std::string raw(const std::string& name) const
    {
        return folder.getFullPathName().toStdString() + "/" + name;
    }

    void writeRaw(const std::string& name) const
    {
        // O_CREAT makes an empty file under the exact byte name; as this helper returns void, a
        // failed ASSERT returns from the helper only, not from the test.
        const int fd = ::open(raw(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }

    // Keyed by name; emplace returns false for a name already present, so a name listed twice
    // fails the check.
    std::map<juce::String, FolderLister::Entry> listed() const
    {
        std::map<juce::String, FolderLister::Entry> byName;
        for (const auto& entry : FolderLister::list(folder).entries)
            EXPECT_TRUE(byName.emplace(entry.name, entry).second) << entry.name;
        return byName;
    }
};

TEST_F(FolderListerTest, reportsWhatEachNameIsAndWhatALinkThereLeadsTo)
{
    const auto outside = home.folder().getChildFile("outside");
    ASSERT_TRUE(outside.createDirectory().wasOk());
    ASSERT_TRUE(outside.getChildFile("real.wav").replaceWithText("x"));
    ASSERT_TRUE(folder.getChildFile("file.wav").replaceWithText("x"));
    ASSERT_TRUE(folder.getChildFile(".hidden").replaceWithText("x"));
    ASSERT_TRUE(folder.getChildFile("sub").createDirectory().wasOk());
    // A named pipe: neither a folder nor a regular file.
    ASSERT_EQ(::mkfifo(folder.getChildFile("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    // Makes "to folder" in the listed folder as a link to outside; the file it is called on is the
    // target.
    ASSERT_TRUE(outside.createSymbolicLink(folder.getChildFile("to folder"), false));
    ASSERT_TRUE(
        outside.getChildFile("real.wav").createSymbolicLink(folder.getChildFile("to file.wav"), false));
    // The target "gone" never exists, so this link is broken.
    ASSERT_TRUE(outside.getChildFile("gone").createSymbolicLink(folder.getChildFile("broken"), false));

    struct Expected
    {
        bool isLink, isFolder, isRegularFile;
    };
    // For links, isFolder and isRegularFile describe what the link leads to: a broken link is
    // neither. Hidden names are listed like any other.
    const std::map<juce::String, Expected> expected = {
        {"file.wav", {false, false, true}}, {".hidden", {false, false, true}},
        {"sub", {false, true, false}},      {"pipe.wav", {false, false, false}},
        {"to folder", {true, true, false}}, {"to file.wav", {true, false, true}},
        {"broken", {true, false, false}},
    };

    const auto entries = listed();
    // Equal sizes mean no extra name, such as a dot entry, slipped into the listing.
    ASSERT_EQ(entries.size(), expected.size());
    for (const auto& [name, want] : expected)
    {
        ASSERT_EQ(entries.count(name), 1u) << name;
        const auto& entry = entries.at(name);
        EXPECT_EQ(entry.isLink, want.isLink) << name;
        EXPECT_EQ(entry.isFolder, want.isFolder) << name;
        EXPECT_EQ(entry.isRegularFile, want.isRegularFile) << name;
        // The entry's file is the path inside the folder, not the link's target.
        EXPECT_EQ(entry.file, folder.getChildFile(name)) << name;
    }

    // outside holds only real.wav, so listing through the link gives one entry.
    EXPECT_EQ(FolderLister::list(folder.getChildFile("to folder")).entries.size(), 1u)
        << "a linked folder is listed through";
    // A regular file, a missing path and a broken link each list as empty and complete.
    for (const auto* notAFolder : {"file.wav", "missing", "broken"})
    {
        const auto listing = FolderLister::list(folder.getChildFile(notAFolder));
        EXPECT_TRUE(listing.entries.empty()) << notAFolder;
        EXPECT_TRUE(listing.complete) << notAFolder << ": nothing there is an empty folder, not an error";
    }
}

TEST_F(FolderListerTest, aReadThatFailsPartWayIsAFailureNotAShorterFolder)
{
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(folder.getChildFile("ir " + juce::String(i) + ".wav").replaceWithText("x"));
    EXPECT_TRUE(FolderLister::list(folder).complete);

    // readdir also returns "." and "..", so six files give eight raw entries; 7 therefore still
    // fails before the end. Since dot entries are not listed, at most entriesBefore names can
    // survive.
    for (const int entriesBefore : {0, 3, 7})
    {
        const test::ScopedFailingReaddir failing(folder, entriesBefore);
        const auto listing = FolderLister::list(folder);
        EXPECT_EQ(failing.failures(), 1) << entriesBefore;
        EXPECT_FALSE(listing.complete) << entriesBefore;
        EXPECT_LE(listing.entries.size(), static_cast<size_t>(entriesBefore)) << entriesBefore;
    }
    // With the guard gone the same folder lists completely again.
    EXPECT_TRUE(FolderLister::list(folder).complete);
    EXPECT_EQ(FolderLister::list(folder).entries.size(), 6u);
}

TEST_F(FolderListerTest, noNameLeadsOutOfItsFolder)
{
    const auto inner = folder.getChildFile("inner");
    ASSERT_TRUE(inner.createDirectory().wasOk());
    ASSERT_TRUE(inner.getChildFile("kept.txt").replaceWithText("x"));
    ASSERT_TRUE(folder.getChildFile("beside.txt").replaceWithText("x"));

    // The empty name, dot names and any name holding a slash give a default File and are not
    // plain.
    for (const auto* name : {"", ".", "..", "a/b", "../beside.txt", "/"})
    {
        EXPECT_EQ(FolderLister::childOf(inner, name), juce::File()) << name;
        EXPECT_FALSE(FolderLister::isPlainName(name)) << name;
    }

    // A path ending in "." or ".." names a folder above the one it seems to be in.
    for (const auto* dots : {".", ".."})
    {
        // Made without path checks, so the trailing dots stay in the path given to removeTree,
        // which refuses both.
        const auto target = juce::File::createFileWithoutCheckingPath(inner.getFullPathName() + "/" + dots);
        EXPECT_FALSE(FolderLister::removeTree(target)) << dots;
    }
    // Both files still there show that nothing was removed.
    EXPECT_TRUE(inner.getChildFile("kept.txt").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("beside.txt").existsAsFile());
}

TEST_F(FolderListerTest, leavesOutEveryNameThatIsNotStrictUtf8AndKeepsTheRest)
{
    const std::pair<const char*, std::string> badNames[] = {
        {"overlong four-byte forms", test::overlongName('4', 3)},
        {"overlong two-byte slash", "a\xc0\xaf"
                                    "b"},
        {"lone continuation byte", "a\x80"
                                   "b.wav"},
        {"cut-off sequence at the end", "hall\xe2\x82"},
        {"surrogate half", "\xed\xa0\x80.wav"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
        {"byte never in UTF-8", "\xff\xfe"},
        {"Latin-1 text", "Caf\xe9.wav"},
    };
    for (const auto& [what, name] : badNames)
        writeRaw(name);
    // Valid two-byte and four-byte UTF-8 names, which must be kept.
    writeRaw("Caf\xc3\xa9.wav");
    writeRaw("\xf0\x9f\x8e\xb9 keys.wav");

    const auto entries = listed();
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.count(juce::String(juce::CharPointer_UTF8("Caf\xc3\xa9.wav"))), 1u);
    EXPECT_EQ(entries.count(juce::String(juce::CharPointer_UTF8("\xf0\x9f\x8e\xb9 keys.wav"))), 1u);
    // Listing leaves out the bad names but removes none of them.
    for (const auto& [what, name] : badNames)
        EXPECT_TRUE(rawPathExists(raw(name))) << what << ": listing touches nothing";

    // No text names them, so nothing of ours is missing; they are still told.
    const auto listing = FolderLister::list(folder);
    // Leaving a name out does not make the listing incomplete.
    EXPECT_TRUE(listing.complete);
    std::map<juce::String, int> leftOut;
    for (const auto& name : listing.leftOut)
        leftOut.emplace(name.name, name.error);
    EXPECT_EQ(leftOut.size(), std::size(badNames));
    for (const auto& [what, name] : badNames)
    {
        // Left-out names are reported in escapedName form, so they are looked up by the escaped
        // bytes; error 0 marks a name left out for its bytes, not for a failed call.
        const auto escaped = escapedName(name.data(), name.size());
        ASSERT_EQ(leftOut.count(escaped), 1u) << what;
        EXPECT_EQ(leftOut.at(escaped), 0) << what;
    }
}

TEST_F(FolderListerTest, anEntryThatCannotBeLookedAtMakesTheListingIncomplete)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(folder.getChildFile("ir " + juce::String(i) + ".wav").replaceWithText("x"));
    ASSERT_TRUE(folder.getChildFile("sub").createDirectory().wasOk());

    struct Case
    {
        const char* name;
        int error;
        bool complete;
    };
    // EACCES and ENOMEM leave the listing incomplete and put the entry in leftOut with its errno;
    // ENOENT counts as the entry having gone, so nothing is reported.
    const Case cases[] = {
        {"ir 1.wav", EACCES, false}, // a folder that can be read but not searched
        {"sub", ENOMEM, false},
        {"ir 2.wav", ENOENT, true}, // removed since the folder was read: no longer in it
    };
    for (const auto& [name, error, complete] : cases)
    {
        const test::ScopedFailingStat failing(folder.getChildFile(name), error);
        const auto listing = FolderLister::list(folder);
        EXPECT_EQ(failing.failures(), 1) << name;
        EXPECT_EQ(listing.complete, complete) << name;
        // A failed look at one entry does not set the folder's own read error.
        EXPECT_EQ(listing.error, 0) << name << ": the folder itself read to its end";
        // Three files and sub make four names; the one whose stat fails is dropped, leaving three.
        EXPECT_EQ(listing.entries.size(), 3u) << name;
        for (const auto& entry : listing.entries)
            EXPECT_NE(entry.name, name);
        if (complete)
        {
            EXPECT_TRUE(listing.leftOut.empty()) << name;
            continue;
        }
        ASSERT_EQ(listing.leftOut.size(), 1u) << name;
        EXPECT_EQ(listing.leftOut[0].name, name);
        EXPECT_EQ(listing.leftOut[0].error, error) << name;
    }
    EXPECT_TRUE(FolderLister::list(folder).complete);
}

TEST_F(FolderListerTest, aNameStaysOneNameInsideItsFolder)
{
    // getChildFile would take "~x" for the home folder of a user called x.
    for (const auto* name : {"~", "~root", "..."})
    {
        // childOf both makes the file and checks it, so the name must keep its parent and its
        // exact file name.
        ASSERT_TRUE(FolderLister::childOf(folder, name).replaceWithText("x")) << name;
        EXPECT_EQ(FolderLister::childOf(folder, name).getParentDirectory(), folder) << name;
        EXPECT_EQ(FolderLister::childOf(folder, name).getFileName(), name);
    }
    // The three names are listed as three files inside the folder.
    EXPECT_EQ(listed().size(), 3u);
    for (const auto& [name, entry] : listed())
        EXPECT_EQ(entry.file.getParentDirectory(), folder) << name;
}

TEST_F(FolderListerTest, removesAWholeTreeWhateverItsNamesWithoutFollowingLinks)
{
    const auto outside = home.folder().getChildFile("outside");
    ASSERT_TRUE(outside.getChildFile("keep").createDirectory().wasOk());
    ASSERT_TRUE(outside.getChildFile("keep/kept.txt").replaceWithText("not ours"));

    const auto tree = folder.getChildFile("tree");
    ASSERT_TRUE(tree.getChildFile("a/b").createDirectory().wasOk());
    ASSERT_TRUE(tree.getChildFile("a/b/c.txt").replaceWithText("x"));
    test::writeOverlongNamedFiles(tree);
    test::makeOverlongNamedFolder(tree.getChildFile("a"));
    // A link to a folder outside: removal must delete the link, not descend through it.
    ASSERT_TRUE(outside.createSymbolicLink(tree.getChildFile("a/out"), false));
    ASSERT_TRUE(
        outside.getChildFile("keep/kept.txt").createSymbolicLink(tree.getChildFile("file link"), false));
    ASSERT_EQ(::mkfifo(tree.getChildFile("pipe").getFullPathName().toRawUTF8(), 0600), 0);

    // The whole tree goes, yet the file behind the file link keeps its text.
    EXPECT_TRUE(FolderLister::removeTree(tree));
    EXPECT_FALSE(rawPathExists(tree.getFullPathName().toStdString()));
    EXPECT_EQ(outside.getChildFile("keep/kept.txt").loadFileAsString(), "not ours");

    // A link given as the tree goes itself; what it points to stays.
    const auto link = folder.getChildFile("link");
    ASSERT_TRUE(outside.createSymbolicLink(link, false));
    EXPECT_TRUE(FolderLister::removeTree(link));
    EXPECT_FALSE(link.isSymbolicLink());
    EXPECT_TRUE(outside.getChildFile("keep/kept.txt").existsAsFile());

    // A missing path counts as removed, and a single plain file can be removed too.
    EXPECT_TRUE(FolderLister::removeTree(folder.getChildFile("missing"))) << "nothing there is nothing left";
    ASSERT_TRUE(folder.getChildFile("plain.txt").replaceWithText("x"));
    EXPECT_TRUE(FolderLister::removeTree(folder.getChildFile("plain.txt")));
    EXPECT_FALSE(folder.getChildFile("plain.txt").exists());
}

TEST_F(FolderListerTest, aTreeNestedBeyondTheDepthCapIsLeftAndReported)
{
    // Builds levels nested "d" folders below top, with a leaf file in the deepest one.
    const auto nest = [](const juce::File& top, int levels)
    {
        auto deepest = top;
        for (int i = 0; i < levels; ++i)
            deepest = deepest.getChildFile("d");
        EXPECT_TRUE(deepest.createDirectory().wasOk());
        EXPECT_TRUE(deepest.getChildFile("leaf.txt").replaceWithText("x"));
    };

    // The top folder counts as the first level.
    const auto fits = folder.getChildFile("fits");
    // The top folder plus maxRemovalDepth - 1 "d" folders is exactly maxRemovalDepth levels, the
    // most allowed.
    nest(fits, FolderLister::maxRemovalDepth - 1);
    EXPECT_TRUE(FolderLister::removeTree(fits));
    EXPECT_FALSE(fits.exists());

    const auto tooDeep = folder.getChildFile("too deep");
    // One level more exceeds the cap: removeTree returns false and the top folder stays.
    nest(tooDeep, FolderLister::maxRemovalDepth);
    EXPECT_FALSE(FolderLister::removeTree(tooDeep));
    EXPECT_TRUE(tooDeep.isDirectory());
}

} // namespace
