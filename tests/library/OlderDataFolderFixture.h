#pragma once

#include "library/LegacyDataMigration.h"
#include "library/RecordIds.h"
#include "library/SceneStore.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/FrozenClock.h"
#include "tests/support/OverlongNames.h"

#include <functional>
#include <map>
#include <string>

#include <sys/stat.h>

namespace tarnwhistle::test
{

/** Every name below top (raw bytes, links not followed), relative to it, with
    its kind, mode and contents: what "left as it was" means for a folder. */
std::map<std::string, std::string> treeSnapshot(const juce::File& top);

/** The same for the regular files below top alone: their modes and contents,
    to compare a copy with what it was made from. */
std::map<std::string, std::string> regularFiles(const juce::File& top);

/** The bytes of the regular files below top alone, whatever modes a disk
    gave them. */
std::map<std::string, std::string> fileBytes(const juce::File& top);

/** The names a folder holds, but for the lock file and the marks the copy
    keeps in a data folder (due, and in): what "nothing is left" means there. */
juce::StringArray namesBesidesTheMarks(const juce::File& folder);

/** regularFiles of a data folder, but for the copy's lock file and marks. */
std::map<std::string, std::string> filesBesidesTheMarks(const juce::File& root);

/** Runs body in a child process, as a load of the plug-in of its own (which
    keeps its own last failure of the copy); the child's exit code is body's
    result. */
int aLoadOfItsOwn(const std::function<int()>& body);

/** A little over the copy's retry wait from now. */
FrozenMoment aMinuteFromNow();

/** Runs body in a child process whose clocks read aMinuteFromNow, as a store
    operation a minute on would; the child's exit code is body's result. */
int aMinuteLater(const std::function<int()>& body);

/** Sets or clears the immutable flag (chattr's i), or the append-only one
    (a: a folder takes new items but lets none go); false where the disk keeps
    no such flag. */
bool setImmutable(const juce::File& item, bool immutable);
bool setAppendOnly(const juce::File& item, bool appendOnly);

/** What onADiskOfItsOwn gives when this machine lets no test mount a disk of
    its own, and when the data folder could not be linked to the disk. */
inline constexpr int cannotMount = 77;
inline constexpr int cannotLink = 76;

/** Runs body in a child process with mounts of its own, once mount (run there)
    has put a disk at mountPoint, with the data folder root a link to a folder
    "Tarnwhistle" on it, which body is handed; release, when given, runs after
    body, for a disk whose driver is a process of its own. Nothing of the disk
    outlives the child. The child's exit code is body's result, cannotMount
    or cannotLink. */
int onADiskOfItsOwn(const juce::File& root, const juce::File& mountPoint, const std::function<bool()>& mount,
                    const std::function<int(const juce::File& dataFolder)>& body,
                    const std::function<void()>& release = {});

/** An older data folder holding one library entry, one scene and a loose file. */
class OlderDataFolder : public LibraryFixture
{
protected:
    juce::String legacyEntryId = createRecordId();

    void SetUp() override;

    void expectMigrated() const;

    /** Nothing of the copy's own is left in the root or beside it. */
    void expectNoCopyInTheWay() const;
};

/** What the IR Library says while the copy waits for room. */
inline const juce::String noSpace = "The older data folder is not copied yet: No space left on device";

/** The older data folder, with what tests of the first-use copy do with it. */
class FirstUseCopy : public OlderDataFolder
{
protected:
    /** Why the copy is not in yet, as the IR Library says it; empty once it is. */
    juce::String copyDue() const { return legacyCopyDueLine(root); }

    /** A store operation that writes no file: what it came to. */
    juce::Result listTheLibrary() const
    {
        auto outcome = juce::Result::fail("not listed");
        store.listEntries(false, &outcome);
        return outcome;
    }

    /** The names of the library's entries, sorted. */
    juce::String entryNames() const
    {
        juce::StringArray names;
        for (const auto& entry : store.listEntries(true))
            names.add(entry.name);
        names.sort(false);
        return names.joinIntoString(", ");
    }

    juce::Result saveAScene() const
    {
        SceneRecord scene;
        scene.name = "Chorus";
        scene.stateBlob = juce::MemoryBlock("state", 5);
        return SceneStore(root).saveScene(scene);
    }

    static bool writeText(const juce::File& file, const juce::String& text)
    {
        return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText(text);
    }

    /** Files of varied sizes and bytes in a folder of the older data folder. */
    void addFiles(const juce::String& folder, int count, int bytes) const
    {
        ASSERT_TRUE(legacy.getChildFile(folder).createDirectory().wasOk());
        juce::Random random(count);
        for (int i = 0; i < count; ++i)
        {
            juce::MemoryBlock data(static_cast<size_t>(bytes + 37 * i));
            random.fillBitsRandomly(data.getData(), data.getSize());
            ASSERT_TRUE(legacy.getChildFile(folder)
                            .getChildFile("ir " + juce::String(i) + ".wav")
                            .replaceWithData(data.getData(), data.getSize()));
        }
    }

    /** The note's lines that name what stayed behind. */
    juce::StringArray noteLines(const juce::String& noteName = legacyCopyNoteFileName) const
    {
        const auto text = root.getChildFile(noteName).loadFileAsString();
        juce::StringArray lines;
        lines.addLines(text.fromFirstOccurrenceOf("written \\x5C.\n\n", false, false));
        lines.removeEmptyStrings();
        return lines;
    }

    /** Every file of the older folder is in the copy, with the same bytes and mode. */
    void expectEveryFileArrivedWhole(const juce::File& copy) const
    {
        const auto copied = regularFiles(copy);
        for (const auto& [path, contents] : regularFiles(legacy))
        {
            const auto found = copied.find(path);
            ASSERT_NE(found, copied.end()) << path;
            EXPECT_EQ(found->second, contents) << path;
        }
    }

    /** The same on a disk that keeps no modes: every file's bytes. */
    void expectEveryFilesBytesArrived(const juce::File& copy) const
    {
        const auto copied = fileBytes(copy);
        for (const auto& [path, contents] : fileBytes(legacy))
            EXPECT_EQ(copied.count(path) == 1 ? copied.at(path) : "(missing)", contents) << path;
    }

    void makePipe(const std::string& name) const
    {
        ASSERT_EQ(::mkfifo(rawChild(legacy, name).c_str(), 0600), 0) << name;
    }
};

} // namespace tarnwhistle::test
