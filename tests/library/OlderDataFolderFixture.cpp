/*
 * Test helpers for the first-use copy of an older data folder. Folder snapshots come from one nftw
 * walk keyed by raw byte paths relative to the top, so names that are not UTF-8 compare like any
 * other; fileBytes and the mark filters trim those snapshots for comparison. Inode flags are set
 * through the FS_IOC_GETFLAGS and FS_IOC_SETFLAGS ioctls. Each runner hands a body to a
 * ChildProcesses child, with a mount namespace, frozen clocks or nothing else of its own, and
 * returns the child's exit code. OlderDataFolder::SetUp builds the older folder that
 * expectMigrated then looks for in root.
 */
#include "tests/library/OlderDataFolderFixture.h"

#include "records/FolderLister.h"
#include "tests/support/ChildProcesses.h"

#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <ftw.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{
// nftw takes a plain function pointer, so the callback cannot capture; the walk's inputs reach it
// through these statics, set before the call and reset after, so walks must not overlap. The walk
// keeps up to 16 folders open and, with FTW_PHYS, reports links as links instead of following
// them.
std::map<std::string, std::string> walk(const juce::File& top, bool filesOnly)
{
    static std::map<std::string, std::string>* snapshot = nullptr;
    static std::size_t prefix = 0;
    static bool onlyFiles = false;
    std::map<std::string, std::string> taken;
    snapshot = &taken;
    // The length of top's path, cut from each visited path so keys are relative: with top "/d",
    // "/d/a/x" becomes "/a/x" and top itself becomes "".
    prefix = top.getFullPathName().toStdString().size();
    onlyFiles = filesOnly;
    ::nftw(
        top.getFullPathName().toRawUTF8(),
        [](const char* path, const struct stat* info, int, FTW*)
        {
            if (onlyFiles && !S_ISREG(info->st_mode))
                return 0;
            auto& seen = (*snapshot)[std::string(path).substr(prefix)];
            // The value is the mode and a colon, then the size and a colon in a full snapshot,
            // then a regular file's bytes; fileBytes relies on the mode being the only field
            // before the bytes in the files-only form.
            seen = std::to_string(info->st_mode) + ":";
            if (!onlyFiles)
                seen += std::to_string(info->st_size) + ":";
            // By its raw name: no text names a file whose name is not UTF-8.
            if (S_ISREG(info->st_mode))
            {
                std::ifstream in(path, std::ios::binary);
                seen.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            return 0;
        },
        16, FTW_PHYS);
    snapshot = nullptr;
    return taken;
}
} // namespace

std::map<std::string, std::string> treeSnapshot(const juce::File& top)
{
    return walk(top, false);
}

std::map<std::string, std::string> regularFiles(const juce::File& top)
{
    return walk(top, true);
}

std::map<std::string, std::string> fileBytes(const juce::File& top)
{
    auto files = regularFiles(top);
    for (auto& [path, snapshot] : files)
        snapshot.erase(0, snapshot.find(':') + 1);
    return files;
}

juce::StringArray namesBesidesTheMarks(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : FolderLister::list(folder).entries)
        if (entry.name != legacyCopyLockName && entry.name != legacyCopyDueName &&
            entry.name != legacyCopyInName)
            names.add(entry.name);
    return names;
}

std::map<std::string, std::string> filesBesidesTheMarks(const juce::File& root)
{
    auto files = regularFiles(root);
    for (const auto* mark : {legacyCopyLockName, legacyCopyDueName, legacyCopyInName})
        files.erase(std::string("/") + mark);
    return files;
}

namespace
{
bool setFlag(const juce::File& item, int flag, bool on)
{
    // O_NONBLOCK keeps the open from waiting when the item is a pipe; read-only is enough for the
    // flag ioctls and also opens a folder.
    const auto fd = ::open(item.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    // A read-modify-write keeps the item's other flags; set turns false at the first failing step,
    // and the later ioctl is then skipped.
    bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag : flags & ~flag;
    set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return set;
}
} // namespace

bool setImmutable(const juce::File& item, bool immutable)
{
    return setFlag(item, FS_IMMUTABLE_FL, immutable);
}

bool setAppendOnly(const juce::File& item, bool appendOnly)
{
    return setFlag(item, FS_APPEND_FL, appendOnly);
}

int onADiskOfItsOwn(const juce::File& root, const juce::File& mountPoint, const std::function<bool()>& mount,
                    const std::function<int(const juce::File& dataFolder)>& body,
                    const std::function<void()>& release)
{
    ChildProcesses child;
    child.start(
        [&]
        {
            // A mount namespace of the child's own, with / made recursively private, keeps the
            // disk that mount() puts in place from being seen outside the child.
            if (!mountPoint.createDirectory().wasOk() || ::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mount())
                return cannotMount;
            const auto onTheDisk = mountPoint.getChildFile("Tarnwhistle");
            // createSymbolicLink puts a link at root pointing to the folder on the disk, with
            // overwriting off; body runs only when the folder, root's parent and that link are all
            // made.
            const auto code = onTheDisk.createDirectory().wasOk() &&
                                      root.getParentDirectory().createDirectory().wasOk() &&
                                      onTheDisk.createSymbolicLink(root, false)
                                  ? body(onTheDisk)
                                  : cannotLink;
            // Runs whatever body returned and before the child ends, so a disk driven by a process
            // of its own is let go inside the child.
            if (release)
                release();
            return code;
        });
    child.go();
    return child.wait().front();
}

FrozenMoment aMinuteFromNow()
{
    auto later = FrozenMoment::now();
    // Whole seconds rounded down and then one more, so the moment lies past the wait: 1500 ms
    // gives 2 s, 60000 ms gives 61 s. Both clocks move, so whichever one the code reads shows the
    // wait as over.
    const auto wait = legacyCopyRetryMilliseconds / 1000 + 1;
    later.realtimeSeconds += wait;
    later.monotonicSeconds += wait;
    return later;
}

int aLoadOfItsOwn(const std::function<int()>& body)
{
    ChildProcesses child;
    child.start(body);
    child.go();
    return child.wait().front();
}

int aMinuteLater(const std::function<int()>& body)
{
    // Taken before the child starts, so the moment counts from the parent's clock.
    const auto later = aMinuteFromNow();
    ChildProcesses child;
    child.start(
        [&]
        {
            freezeClocksAt(later);
            return body();
        });
    child.go();
    return child.wait().front();
}

void OlderDataFolder::SetUp()
{
    LibraryFixture::SetUp();
    // One entry whose dna.json names it "Old Hall", one scene and a loose settings.txt: what
    // expectMigrated then looks for in root.
    const auto entry = legacy.getChildFile("Library/Entries").getChildFile(legacyEntryId);
    ASSERT_TRUE(entry.createDirectory().wasOk());
    ASSERT_TRUE(entry.getChildFile("dna.json")
                    .replaceWithText("{\"dna_id\": \"" + legacyEntryId + "\", \"name\": \"Old Hall\"}"));
    ASSERT_TRUE(legacy.getChildFile("Scenes").createDirectory().wasOk());
    ASSERT_TRUE(legacy.getChildFile("Scenes/a.tarnscene").replaceWithText("{}"));
    ASSERT_TRUE(legacy.getChildFile("settings.txt").replaceWithText("old settings"));
}

void OlderDataFolder::expectMigrated() const
{
    EXPECT_TRUE(root.getChildFile("Library/Entries")
                    .getChildFile(legacyEntryId)
                    .getChildFile("dna.json")
                    .existsAsFile());
    EXPECT_TRUE(root.getChildFile("Scenes/a.tarnscene").existsAsFile());
    EXPECT_EQ(root.getChildFile("settings.txt").loadFileAsString(), "old settings");
    EXPECT_TRUE(legacy.getChildFile("settings.txt").existsAsFile()) << "the older folder stays";
    expectNoCopyInTheWay();
}

void OlderDataFolder::expectNoCopyInTheWay() const
{
    // Checked by raw path string, so a leftover is found whatever names it holds; a ".migrated"
    // folder beside root is checked too.
    for (const auto& own : {thisMachinesCopyFolderName(), std::string(legacyCopyFolderName),
                            std::string(legacyCopyWholeFolderName)})
        EXPECT_FALSE(rawPathExists(root.getFullPathName().toStdString() + "/" + own)) << own;
    EXPECT_FALSE(rawPathExists(root.getFullPathName().toStdString() + ".migrated"));
}

} // namespace tarnwhistle::test
