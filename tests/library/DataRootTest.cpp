/*
 * Tests the data root on disk: the ensure steps that make the store folders and report which one
 * failed, the one-time copy of an older data folder into the root on a store's first operation,
 * and small helpers for sorting, display names, record ids and time text. Tests on fixtures use
 * their root, home folder and store. The older-folder tests add a prepared older folder and a
 * check that it arrived whole. Scoped helpers hook mkdir, open, readdir and stat for named paths,
 * so races, unreadable items and the note that names them can be checked. The case loops in the
 * folder tests reset the affected folders before each case, so cases do not see each other's
 * files.
 */
#include "library/CharacterStore.h"
#include "library/DataDirectories.h"
#include "library/LegacyDataMigration.h"
#include "library/NewestFirst.h"
#include "library/RecordIds.h"
#include "library/SceneStore.h"
#include "library/StoreDisplayNames.h"
#include "library/StoreTime.h"
#include "records/FolderLister.h"
#include "tests/library/OlderDataFolderFixture.h"
#include "tests/support/OverlongNames.h"
#include "tests/support/ScopedActionBeforeMkdir.h"
#include "tests/support/ScopedFailingOpen.h"
#include "tests/support/ScopedFailingReaddir.h"
#include "tests/support/ScopedFailingStat.h"

#include <functional>
#include <map>
#include <string>

#include <sys/stat.h>

namespace tarnwhistle::test
{
namespace
{

// Adds nothing to LibraryFixture; it only gives the plain data-root tests their own suite name.
class DataRoot : public LibraryFixture
{
};

TEST_F(DataRoot, ensureStepsCreateTheirFoldersAndNothingIsTouchedBefore)
{
    EXPECT_FALSE(root.exists()) << "constructing a store must touch no file";

    // Each ensure step makes the whole path it needs: the library step leaves Library/Entries in
    // place, and the scenes and characters steps each make their own folder under the root.
    EXPECT_TRUE(ensureLibraryDirectories(root).wasOk());
    EXPECT_TRUE(root.getChildFile("Library/Entries").isDirectory());
    EXPECT_TRUE(ensureScenesDirectory(root).wasOk());
    EXPECT_TRUE(root.getChildFile("Scenes").isDirectory());
    EXPECT_TRUE(ensureCharactersDirectory(root).wasOk());
    EXPECT_TRUE(root.getChildFile("Characters").isDirectory());

    // Running again over existing folders is no failure.
    EXPECT_TRUE(ensureLibraryDirectories(root).wasOk());
}

TEST_F(DataRoot, ensureStepsReportTheFolderThatCouldNotBeCreated)
{
    using Step = std::function<juce::Result(const juce::File&)>;
    // Each case turns one path into a plain file, runs the step that must create a folder at or
    // under it, and checks the message naming the folder that failed.
    struct Case
    {
        const char* blockedPath; // made a plain file so no folder can be created there
        Step step;
        const char* failure;
    };
    // An empty blocked path makes the root itself the file, so every step fails at the data
    // directory before its own folder. The Library and Library/Entries cases show that the library
    // step reports the exact level that failed.
    const Case cases[] = {
        {"", ensureLibraryDirectories, "Could not create Tarnwhistle data directory"},
        {"", ensureScenesDirectory, "Could not create Tarnwhistle data directory"},
        {"", ensureCharactersDirectory, "Could not create Tarnwhistle data directory"},
        {"Library", ensureLibraryDirectories, "Could not create Library directory"},
        {"Library/Entries", ensureLibraryDirectories, "Could not create Library/Entries directory"},
        {"Scenes", ensureScenesDirectory, "Could not create Scenes directory"},
        {"Characters", ensureCharactersDirectory, "Could not create Characters directory"},
    };

    for (const auto& c : cases)
    {
        // Removing the root's parent clears the file planted by the previous case, so each case
        // sees only its own blocker.
        root.getParentDirectory().deleteRecursively();
        const auto blocked = juce::String(c.blockedPath).isEmpty() ? root : root.getChildFile(c.blockedPath);
        // The parent must exist for replaceWithText to create the blocking file.
        blocked.getParentDirectory().createDirectory();
        ASSERT_TRUE(blocked.replaceWithText("not a folder"));

        const auto result = c.step(root);
        EXPECT_EQ(result.getErrorMessage(), c.failure) << c.blockedPath;
    }
}

TEST_F(DataRoot, aFolderAnotherProcessMakesAtTheSameMomentIsAFolderMade)
{
    // Two hosts start together: the other one makes each folder between this
    // one's look for it and its own attempt to make it.
    using Step = std::function<juce::Result(const juce::File&)>;
    const auto target = home.folder().getChildFile("exports/room.tarndna");
    // Wraps ensureTargetDirectory into the Step shape. The root argument is ignored because the
    // export folder comes from the target's parent.
    const auto toTheExport = [target](const juce::File&) { return ensureTargetDirectory(target); };
    struct Case
    {
        juce::File folder;
        Step step;
    };
    // The first case races on the root itself, reached through the characters step; the others
    // race on each store folder and on the export folder.
    const Case cases[] = {
        {root, ensureCharactersDirectory},
        {root.getChildFile("Library"), ensureLibraryDirectories},
        {root.getChildFile("Library/Entries"), ensureLibraryDirectories},
        {root.getChildFile("Scenes"), ensureScenesDirectory},
        {root.getChildFile("Characters"), ensureCharactersDirectory},
        {target.getParentDirectory(), toTheExport},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder.getFullPathName());
        // Both trees are removed, so the step has to create the raced folder again and the hook
        // gets its chance to fire.
        ASSERT_TRUE(FolderLister::removeTree(root.getParentDirectory()));
        ASSERT_TRUE(FolderLister::removeTree(target.getParentDirectory()));
        bool madeByTheOther = false;
        {
            // The hook makes the folder just before the step's own mkdir of it, so that mkdir
            // finds the folder already there; the step must still report success.
            const ScopedActionBeforeMkdir otherHost(
                c.folder,
                [&] { madeByTheOther = ::mkdir(c.folder.getFullPathName().toRawUTF8(), 0755) == 0; });
            const auto result = c.step(root);
            EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
        }
        // Confirms the hook fired, so the success above came through the raced path and not an
        // ordinary create.
        EXPECT_TRUE(madeByTheOther);
        EXPECT_TRUE(c.folder.isDirectory());
    }
}

TEST_F(DataRoot, firstStoreFailureEndsTheOperation)
{
    // A file where the root should be makes every store's first folder step fail.
    root.getParentDirectory().createDirectory();
    ASSERT_TRUE(root.replaceWithText("not a folder"));

    // Starts as ok, so the check below proves that listEntries wrote the failure into it.
    auto listed = juce::Result::ok();
    EXPECT_TRUE(store.listEntries(true, &listed).isEmpty());
    EXPECT_EQ(listed.getErrorMessage(), "Could not create Tarnwhistle data directory");
    // A load gives no value rather than an error result, while the capture reports the same root
    // failure as the list.
    EXPECT_FALSE(store.loadEntry(createRecordId()).has_value());
    EXPECT_EQ(store.captureEntry(hallEntry(), {}, nullptr, nullptr).getErrorMessage(),
              "Could not create Tarnwhistle data directory");

    // The other lists tell their callers the same.
    SceneStore scenes(root);
    EXPECT_TRUE(scenes.listScenes(&listed).isEmpty());
    EXPECT_EQ(listed.getErrorMessage(), "Could not create Tarnwhistle data directory");
    EXPECT_TRUE(CharacterStore(root).listCharacters(&listed).isEmpty());
    EXPECT_EQ(listed.getErrorMessage(), "Could not create Tarnwhistle data directory");
}

TEST_F(DataRoot, targetDirectoryIsCreatedForAnExport)
{
    // Two missing levels under exports show that ensureTargetDirectory makes every folder on the
    // way to the target's parent.
    const auto target = home.folder().getChildFile("exports/deep/room.tarndna");
    EXPECT_TRUE(ensureTargetDirectory(target).wasOk());
    EXPECT_TRUE(target.getParentDirectory().isDirectory());

    const auto blocker = home.folder().getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    // With a plain file where a folder of the path must go, the message is the export one, not the
    // data-directory one.
    EXPECT_EQ(ensureTargetDirectory(blocker.getChildFile("sub/room.tarndna")).getErrorMessage(),
              "Could not create target directory");
    EXPECT_FALSE(legacy.exists());
}

TEST_F(OlderDataFolder, isCopiedByTheFirstStoreOperationOfAnyKindAndOnlyOnce)
{
    // One operation from each store; any one of them alone must set off the copy.
    const std::function<void()> firstOperations[] = {
        [this] { store.listEntries(false); },
        [this] { SceneStore(root).listScenes(); },
        [this] { CharacterStore(root).listCharacters(); },
    };

    for (const auto& operation : firstOperations)
    {
        // Deleting the root and the leftover later.txt resets the state, so each operation starts
        // from a root not yet taken.
        root.deleteRecursively();
        legacy.getChildFile("later.txt").deleteFile();

        operation();
        expectMigrated();

        // Once the root is in use, later changes to the older folder stay there.
        ASSERT_TRUE(legacy.getChildFile("later.txt").replaceWithText("later"));
        // A second operation on the taken root must not copy later.txt, so the copy happens once
        // per root, not once per call.
        store.listEntries(false);
        EXPECT_FALSE(root.getChildFile("later.txt").exists());
    }

    // After the three rounds, the root holds the older folder's single entry under its old name.
    const auto entries = store.listEntries(false);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, "Old Hall");
}

TEST_F(OlderDataFolder, isCopiedWithoutItsPipes)
{
    // Opening a pipe to copy it would block the host's thread for good.
    const auto pipe =
        legacy.getChildFile("Library/Entries").getChildFile(legacyEntryId).getChildFile("history.jsonl");
    // One pipe sits inside an entry folder and one at the top level, so both the deep and the
    // shallow parts of the walk must skip them.
    ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ(mkfifo(legacy.getChildFile("stray.wav").getFullPathName().toRawUTF8(), 0600), 0);

    store.listEntries(false);

    // The migration still counts as done; only the pipes are missing from the copy.
    expectMigrated();
    EXPECT_FALSE(root.getChildFile("stray.wav").exists());
    EXPECT_FALSE(root.getChildFile("Library/Entries")
                     .getChildFile(legacyEntryId)
                     .getChildFile("history.jsonl")
                     .exists());
}

TEST_F(OlderDataFolder, isCopiedWithoutFollowingLinks)
{
    // A real folder and a real file outside the older folder give the links something to point at,
    // so a copy that followed them would bring in foreign content.
    const auto outside = home.folder().getChildFile("elsewhere");
    ASSERT_TRUE(outside.getChildFile("Library").createDirectory().wasOk());
    ASSERT_TRUE(outside.getChildFile("secret.txt").replaceWithText("not the plug-in's"));

    const auto entry = juce::String("Library/Entries/") + legacyEntryId;
    const std::pair<juce::String, juce::File> links[] = {
        {entry + "/up", legacy},                                   // two links to ancestors:
        {"Scenes/back", legacy.getChildFile("Library")},           // a copy that follows them never ends
        {"elsewhere", outside},                                    // a folder outside
        {"Scenes/secret.txt", outside.getChildFile("secret.txt")}, // a file outside
    };
    for (const auto& [name, target] : links)
        ASSERT_TRUE(target.createSymbolicLink(legacy.getChildFile(name), false)) << name;

    store.listEntries(false);

    expectMigrated();
    for (const auto& [name, target] : links)
    {
        const auto copied = root.getChildFile(name);
        // isSymbolicLink is checked as well because exists() is false for a link whose target is
        // missing, so a copied dangling link would otherwise pass.
        EXPECT_FALSE(copied.exists() || copied.isSymbolicLink()) << name;
    }
    // A recursive search by name catches the outside file however deep a followed link would have
    // put it.
    EXPECT_TRUE(root.findChildFiles(juce::File::findFiles, true, "secret.txt").isEmpty());
    // Still one entry: the ancestor link did not duplicate the entry folder.
    EXPECT_EQ(store.listEntries(false).size(), 1);
}

TEST_F(OlderDataFolder, isCopiedIntoARootHoldingOnlyAnUnrelatedFile)
{
    // The root already exists and holds a user file; that alone does not mark it as taken.
    ASSERT_TRUE(root.createDirectory().wasOk());
    ASSERT_TRUE(root.getChildFile("unrelated.txt").replaceWithText("mine"));

    store.listEntries(false);

    expectMigrated();
    // The copy merges into the existing root and keeps what was already there.
    EXPECT_EQ(root.getChildFile("unrelated.txt").loadFileAsString(), "mine");
}

TEST_F(OlderDataFolder, isNotCopiedIntoARootHoldingPresets)
{
    // An existing Presets folder marks the root as in use, so the older folder is not copied.
    ASSERT_TRUE(root.getChildFile("Presets").createDirectory().wasOk());

    store.listEntries(false);

    EXPECT_FALSE(root.getChildFile("settings.txt").exists());
    EXPECT_FALSE(root.getChildFile("Scenes").exists());
    // The untouched root lists nothing, so the older entry was not brought in.
    EXPECT_TRUE(store.listEntries(true).isEmpty());
}

TEST_F(OlderDataFolder, anInterruptedCopyIsRedone)
{
    // A leftover staging folder inside the root, holding a stale file, stands for a copy that
    // stopped part way.
    const auto partial = root.getChildFile(legacyCopyFolderName);
    ASSERT_TRUE(partial.getChildFile("Library").createDirectory().wasOk());
    ASSERT_TRUE(partial.getChildFile("stale.txt").replaceWithText("half-copied"));

    store.listEntries(false);

    expectMigrated();
    // The partial contents are dropped and the copy starts afresh, so stale.txt never reaches the
    // root.
    EXPECT_FALSE(root.getChildFile("stale.txt").exists());
}

TEST_F(OlderDataFolder, whatCannotBeCopiedIsNamedInANoteAndTheRestIsUsedAtOnce)
{
    ASSERT_TRUE(legacy.getChildFile("Scenes/b.tarnscene").replaceWithText("{}"));
    ASSERT_TRUE(legacy.getChildFile("Scenes/c.tarnscene").replaceWithText("{}"));
    ASSERT_TRUE(legacy.getChildFile("Old IRs").createDirectory().wasOk());
    ASSERT_TRUE(legacy.getChildFile("Mixes").createDirectory().wasOk());
    // Six files in each of two extra folders give the injected faults items to block and a listing
    // to cut short.
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE(legacy.getChildFile("Old IRs/ir " + juce::String(i) + ".wav").replaceWithText("old"));
        ASSERT_TRUE(legacy.getChildFile("Mixes/mix " + juce::String(i) + ".txt").replaceWithText("old"));
    }
    const auto before = treeSnapshot(legacy);
    // Guards that the snapshot saw the tree built above before it is compared after the copy.
    ASSERT_GT(before.size(), 8u);

    struct Case
    {
        const char* unopenable; // below the older folder
        const char* notCopied;
        const char* noteLine;
    };
    // The first case blocks one file and the second a whole folder. Each has its own note line,
    // and a folder's line ends with a slash.
    const Case cases[] = {
        {"Scenes/b.tarnscene", "Scenes/b.tarnscene",
         "Scenes/b.tarnscene: could not be opened (Permission denied)"},
        {"Old IRs", "Old IRs/ir 0.wav", "Old IRs/: could not be opened (Permission denied)"},
    };
    for (const auto& [unopenable, notCopied, noteLine] : cases)
    {
        // The root is removed each round, so the copy runs again under the current faults.
        FolderLister::removeTree(root);
        {
            // The three faults are scoped to this block, so the checks after it run while the
            // older folder reads normally again.
            const ScopedFailingOpen cannotOpen(legacy.getChildFile(unopenable));
            const ScopedFailingReaddir cutShort(legacy.getChildFile("Mixes"), 4);
            const ScopedFailingStat cannotLook(legacy.getChildFile("Scenes/c.tarnscene"));

            // Every store works from the first operation on.
            SceneRecord scene;
            scene.name = "Chorus";
            scene.stateBlob = juce::MemoryBlock("state", 5);
            // A scene save, an entry list and a character save go through different stores,
            // showing that each store works on the partial copy at once.
            const auto saved = SceneStore(root).saveScene(scene);
            ASSERT_TRUE(saved.wasOk()) << unopenable << ": " << saved.getErrorMessage();
            EXPECT_TRUE(SceneStore(root).findSceneByName("Chorus").has_value()) << unopenable;
            const auto entries = store.listEntries(false);
            ASSERT_EQ(entries.size(), 1) << unopenable;
            EXPECT_EQ(entries[0].name, "Old Hall") << unopenable;
            CharacterRow character;
            character.characterId = createRecordId();
            character.name = "Dark Hall";
            character.family = "hall";
            ASSERT_TRUE(CharacterStore(root).saveCharacter(character).wasOk()) << unopenable;
            EXPECT_EQ(CharacterStore(root).listCharacters().size(), 1) << unopenable;

            // The copy is made once: no later operation reads the older tree.
            // Its folders are read twice, once to measure what the copy needs.
            const auto failedOpens = cannotOpen.failures();
            const auto failedReads = cutShort.failures();
            const auto failedLooks = cannotLook.failures();
            // A file is opened once, by the copy. A folder is opened twice, once to measure and
            // once to copy. So the Scenes/b.tarnscene case expects 1 and the Old IRs case expects
            // 2.
            EXPECT_EQ(failedOpens, juce::String(unopenable).contains("/") ? 1 : 2) << unopenable;
            // Mixes and c.tarnscene are each hit on the measuring pass and on the copying pass,
            // giving two failures each.
            EXPECT_EQ(failedReads, 2) << unopenable;
            EXPECT_EQ(failedLooks, 2) << unopenable;
            SceneStore(root).listScenes();
            store.listEntries(true);
            CharacterStore(root).listCharacters();
            // Counts that stay the same after three more operations prove that no later call walks
            // the older tree again.
            EXPECT_EQ(cannotOpen.failures(), failedOpens) << unopenable;
            EXPECT_EQ(cutShort.failures(), failedReads) << unopenable;
            EXPECT_EQ(cannotLook.failures(), failedLooks) << unopenable;
        }

        expectMigrated();
        EXPECT_FALSE(root.getChildFile(notCopied).exists()) << unopenable;
        if (juce::String(unopenable) == "Old IRs")
        {
            EXPECT_FALSE(root.getChildFile(unopenable).exists())
                << "no empty copy of a folder that could not be opened";
        }
        EXPECT_FALSE(root.getChildFile("Scenes/c.tarnscene").exists()) << unopenable;
        // Fewer than six Mixes files arrive, because the folder's listing failed before its end.
        EXPECT_LT(root.getChildFile("Mixes").getNumberOfChildFiles(juce::File::findFiles), 6) << unopenable;

        // The note lives in the root under legacyCopyNoteFileName and names the older folder's
        // full path.
        const auto note = root.getChildFile(legacyCopyNoteFileName).loadFileAsString();
        EXPECT_TRUE(note.contains(legacy.getFullPathName())) << note;
        // Each expected line is searched for after a newline, so it must start a line of its own.
        // The text in brackets is the system's error message for that failure.
        for (const auto* line : {noteLine, "Mixes/: could not be read to its end (Input/output error)",
                                 "Scenes/c.tarnscene: could not be looked at (Permission denied)"})
            EXPECT_TRUE(note.contains(juce::String("\n") + line)) << line << "\n in:\n" << note;
        EXPECT_EQ(treeSnapshot(legacy), before) << unopenable << ": the older folder stays whole";

        // Once the older folder reads again, still nothing is copied: the note
        // is what the user goes by.
        store.listEntries(false);
        // With the faults gone, a further operation still copies nothing, because the faulty copy
        // already took the root.
        EXPECT_FALSE(root.getChildFile("Scenes/c.tarnscene").exists()) << unopenable;
    }
}

TEST_F(OlderDataFolder, aNameThatIsNotUtf8IsNamedInTheNoteWithItsBytesEscaped)
{
    // The names are built from raw bytes through rawChild, writeRawFile and ::mkdir rather than
    // through juce::File paths.
    ASSERT_TRUE(writeRawFile(rawChild(legacy.getChildFile("Scenes"), "Caf\xe9.tarnscene")));
    const auto folder = rawChild(legacy, "old\xc0\xaf");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(writeRawFile(folder + "/inside.txt"));
    const auto before = treeSnapshot(legacy);
    ASSERT_GT(before.size(), 8u);

    // listScenes returns empty, so the badly named scene file does not appear among the scenes.
    ASSERT_TRUE(SceneStore(root).listScenes().isEmpty());

    expectMigrated();
    const auto note = root.getChildFile(legacyCopyNoteFileName).loadFileAsString();
    // Each bad byte is escaped as a backslash, an x and two upper-case hex digits, and a folder's
    // line ends with a slash.
    for (const auto* line : {"Scenes/Caf\\xE9.tarnscene: its name is not valid UTF-8",
                             "old\\xC0\\xAF/: its name is not valid UTF-8"})
        EXPECT_TRUE(note.contains(juce::String("\n") + line)) << line << "\n in:\n" << note;
    EXPECT_EQ(treeSnapshot(legacy), before);
}

TEST_F(OlderDataFolder, isCopiedOnceEvenWhenNoStoreFolderFollowsTheCopy)
{
    // A run can stop between the copy and the store folder its operation makes;
    // the copy itself must mark the root as taken.
    ASSERT_TRUE(FolderLister::removeTree(legacy));
    // The older folder is rebuilt with one file and no store folders, so the copy brings in
    // nothing that a store would make.
    ASSERT_TRUE(legacy.createDirectory().wasOk());
    ASSERT_TRUE(legacy.getChildFile("settings.txt").replaceWithText("old settings"));

    // Calling migrateLegacyDataDirectory directly skips the store step that would make a folder,
    // so only the copy itself can mark the root as taken.
    ASSERT_TRUE(migrateLegacyDataDirectory(root).wasOk());
    EXPECT_EQ(root.getChildFile("settings.txt").loadFileAsString(), "old settings");

    ASSERT_TRUE(legacy.getChildFile("later.txt").replaceWithText("later"));
    ASSERT_TRUE(migrateLegacyDataDirectory(root).wasOk());
    EXPECT_FALSE(root.getChildFile("later.txt").exists());
}

TEST_F(OlderDataFolder, everythingCopiedLeavesNoNote)
{
    store.listEntries(false);

    expectMigrated();
    // The note is written only when something was left out.
    EXPECT_FALSE(root.getChildFile(legacyCopyNoteFileName).exists());
}

TEST_F(OlderDataFolder, aCompleteCopyInterruptedWhileMovingInIsFinished)
{
    // The last run had moved Library into the root when it stopped.
    const auto complete = root.getSiblingFile("Tarnwhistle.migrated");
    // A complete copy sits beside the root under the finished-copy name, with Library already
    // moved into the root.
    ASSERT_TRUE(legacy.copyDirectoryTo(complete));
    ASSERT_TRUE(root.createDirectory().wasOk());
    ASSERT_TRUE(complete.getChildFile("Library").moveFileTo(root.getChildFile("Library")));

    // After the next operation, the root passes the same migrated check as an uninterrupted copy.
    store.listEntries(false);

    expectMigrated();
}

/** A link at one of the copy's own names, to a folder of the user's that looks
    like a data folder. */
class LinkAtACopyName : public LibraryFixture
{
protected:
    // song.wav and Scenes/mix.txt in this folder are the markers checked afterwards to prove that
    // nothing in it was moved, added or replaced.
    juce::File project = home.folder().getChildFile("Music/MyProject");

    void SetUp() override
    {
        LibraryFixture::SetUp();
        // Only the root's parent is made; the root itself is left for the store to create.
        ASSERT_TRUE(root.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(project.getChildFile("Scenes").createDirectory().wasOk());
        ASSERT_TRUE(project.getChildFile("Scenes/mix.txt").replaceWithText("mix notes"));
        ASSERT_TRUE(project.getChildFile("song.wav").replaceWithText("mine"));
    }

    // Saving a scene runs a store's first-operation path while a link sits at one of the copy
    // names.
    void saveAScene() const
    {
        SceneRecord scene;
        scene.name = "Chorus";
        scene.stateBlob = juce::MemoryBlock("state", 5);
        ASSERT_TRUE(SceneStore(root).saveScene(scene).wasOk());
    }

    void expectProjectUntouchedAndRootOurs(const juce::String& what) const
    {
        EXPECT_EQ(project.getChildFile("song.wav").loadFileAsString(), "mine") << what;
        EXPECT_EQ(project.getChildFile("Scenes/mix.txt").loadFileAsString(), "mix notes") << what;
        // Exactly one child, mix.txt, means the saved scene did not land in the project's Scenes
        // through the link.
        EXPECT_EQ(project.getChildFile("Scenes").getNumberOfChildFiles(juce::File::findFilesAndDirectories),
                  1)
            << what << ": the scene went into the data folder";

        // The root must be a real folder of its own, neither the link nor a link to the project.
        EXPECT_FALSE(root.isSymbolicLink()) << what;
        EXPECT_TRUE(root.isDirectory()) << what;
        EXPECT_FALSE(root.getChildFile("song.wav").exists()) << what;
        EXPECT_EQ(SceneStore(root).listScenes().size(), 1) << what;
    }
};

TEST_F(LinkAtACopyName, atTheFinishedCopyNameIsNoFinishedCopy)
{
    const auto link = root.getSiblingFile("Tarnwhistle.migrated");
    // Runs once with no root and once with a root already in use that holds only Characters.
    for (const bool rootInUse : {false, true})
    {
        const auto what = rootInUse ? "data folder present" : "data folder absent";
        // Not the framework's delete: with the fault, the root is that link.
        FolderLister::removeTree(root);
        if (rootInUse)
        {
            ASSERT_TRUE(root.getChildFile("Characters").createDirectory().wasOk());
        }
        // The true argument replaces the previous round's link at the same place.
        ASSERT_TRUE(project.createSymbolicLink(link, true));

        saveAScene();

        expectProjectUntouchedAndRootOurs(what);
        // The link itself stays, still pointing at the project.
        EXPECT_TRUE(link.isSymbolicLink()) << what;
        EXPECT_EQ(link.getLinkedTarget(), project) << what;
    }
}

TEST_F(LinkAtACopyName, atAStagingNameIsLeftAloneWhileTheOlderFolderIsCopied)
{
    ASSERT_TRUE(legacy.getChildFile("Scenes").createDirectory().wasOk());
    ASSERT_TRUE(legacy.getChildFile("settings.txt").replaceWithText("old settings"));
    // The link takes a sibling name of the staging form while an older folder waits to be copied.
    const auto link = root.getSiblingFile("Tarnwhistle.MIGRATING-7-0badc0de");
    ASSERT_TRUE(project.createSymbolicLink(link, false));

    saveAScene();

    expectProjectUntouchedAndRootOurs("staging name");
    // The older folder was still copied into the real root despite the link at the staging name.
    EXPECT_EQ(root.getChildFile("settings.txt").loadFileAsString(), "old settings");
    EXPECT_TRUE(link.isSymbolicLink());
    EXPECT_EQ(link.getLinkedTarget(), project);
}

TEST(NewestFirst, laterUpdateFirstThenNamesInNaturalOrderIgnoringCase)
{
    const auto names = [](const auto& records)
    {
        juce::StringArray result;
        for (const auto& record : records)
            result.add(record.name);
        return result;
    };
    // Newest (300) comes first. The two entries at 200 go in natural order ignoring case, so room
    // 2 comes before Room 10 since 2 < 10. Oldest (100) comes last.
    const juce::StringArray expected{"Newest", "room 2", "Room 10", "Oldest"};

    juce::Array<LibraryEntry> entries;
    juce::Array<SceneSummary> scenes;
    juce::Array<CharacterRow> characters;
    // The tied items are given with Room 10 first, so the sort, not the insertion order, must put
    // room 2 ahead.
    const std::pair<const char*, juce::int64> items[] = {
        {"Oldest", 100}, {"Room 10", 200}, {"Newest", 300}, {"room 2", 200}};
    for (const auto& [name, updated] : items)
    {
        LibraryEntry entry;
        entry.name = name;
        entry.updatedAt = updated;
        entries.add(entry);
        SceneSummary scene;
        scene.name = name;
        scene.updatedAt = updated;
        scenes.add(scene);
        CharacterRow character;
        character.name = name;
        character.updatedAt = updated;
        characters.add(character);
    }

    // sortNewestFirst orders all three record types by the same rule.
    sortNewestFirst(entries);
    sortNewestFirst(scenes);
    sortNewestFirst(characters);
    EXPECT_EQ(names(entries), expected);
    EXPECT_EQ(names(scenes), expected);
    EXPECT_EQ(names(characters), expected);
}

TEST(StoreDisplayNames, sceneAndCharacterNames)
{
    // A name made only of removed characters and spaces falls back to Untitled Scene. Removing :
    // and # and trimming turns "  Live: Vocal #2  " into "Live Vocal 2". 200 characters are cut to
    // 128.
    EXPECT_EQ(sceneDisplayName("  \"#@,;:<>*^|?\\/  "), "Untitled Scene");
    EXPECT_EQ(sceneDisplayName("  Live: Vocal #2  "), "Live Vocal 2");
    EXPECT_EQ(sceneDisplayName(juce::String::repeatedString("a", 200)).length(), 128);

    // "dark_plate.wav" loses its extension, its underscore becomes a space and each word is
    // capitalised. A blank name falls back to the family, and with no family to Imported
    // Character.
    EXPECT_EQ(characterDisplayName("dark_plate.wav", "Hall"), "Dark Plate");
    EXPECT_EQ(characterDisplayName("  ", "Hall"), "Hall");
    EXPECT_EQ(characterDisplayName("", ""), "Imported Character");
}

TEST(RecordIds, freshIdsAreLowerCaseDashedUuids)
{
    const auto a = createRecordId();
    const auto b = createRecordId();
    EXPECT_TRUE(isRecordId(a)) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a.toLowerCase());
    // Index 14 is the first character of the third group and 19 the first of the fourth, in the
    // 8-4-4-4-12 dashed form.
    EXPECT_EQ(a[14], '4') << "version 4";
    EXPECT_TRUE(juce::String("89ab").containsChar(a[19])) << "RFC 4122 variant";

    // Refused: empty and dot names, one hex digit short, upper case, a slash in place of a dash, a
    // trailing space, and the legacy scene form.
    const char* notIds[] = {"",
                            ".",
                            "..",
                            "0b5e4c1a-2f3d-4e5f-8a9b-0c1d2e3f4a5",
                            "0B5E4C1A-2F3D-4E5F-8A9B-0C1D2E3F4A5B",
                            "0b5e4c1a/2f3d-4e5f-8a9b-0c1d2e3f4a5b",
                            "0b5e4c1a-2f3d-4e5f-8a9b-0c1d2e3f4a5b ",
                            "legacy-0123456789ab"};
    for (const auto* id : notIds)
        EXPECT_FALSE(isRecordId(id)) << id;

    // A legacy scene id is legacy- followed by exactly twelve lower-case hex digits; eleven
    // digits, upper case and path text are all refused.
    EXPECT_TRUE(isLegacySceneId("legacy-0123456789ab"));
    EXPECT_FALSE(isLegacySceneId("legacy-0123456789a"));
    EXPECT_FALSE(isLegacySceneId("legacy-0123456789AB"));
    EXPECT_FALSE(isLegacySceneId("legacy-../../etc/x"));
}

TEST(StoreTime, timesAreIsoTextWithMillisecondsAndOffset)
{
    // Fixing the zone one hour east makes timeToText write +01:00.
    useZoneOneHourEastOfUtc();
    EXPECT_EQ(timeToText(1741940813589), "2025-03-14T09:26:53.589+01:00");
    EXPECT_EQ(timeFromText("2025-03-14T09:26:53.589+01:00"), 1741940813589);
    // The Z form, one hour earlier on the clock, gives the same millisecond count, so the offset
    // is applied when reading.
    EXPECT_EQ(timeFromText("2025-03-14T08:26:53.589Z"), 1741940813589);

    // Zero and negative times are written as empty text, and empty or unreadable text reads back
    // as zero, so zero stands for no time.
    EXPECT_EQ(timeToText(0), "");
    EXPECT_EQ(timeToText(-5), "");
    EXPECT_EQ(timeFromText(""), 0);
    EXPECT_EQ(timeFromText("yesterday"), 0);
}

} // namespace
} // namespace tarnwhistle::test
