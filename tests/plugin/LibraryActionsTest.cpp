/*
 * Drives the processor's library actions (activate, delete, rename, approve, archive, favourite,
 * history append and export) against entries stored through the fixture. Each test checks the
 * returned result and its message, the status line, the active entry and how the fixture's change
 * counters moved. The LibraryActions fixture adds a call that stores and activates an entry, and a
 * snapshot of every parameter. setImmutable uses the Linux inode-flag ioctls to make a file
 * undeletable or unwritable, so a test can force a disk write to stop half-way; when the flag
 * cannot be set, the test skips. Several tests edit an entry's dna.json on disk with readJsonFile
 * and writeJsonFile before acting, so the processor reads a manifest it did not write.
 */
#include "library/JsonFile.h"
#include "tests/plugin/ActionsFixture.h"
#include "tests/support/OverlongNames.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>

using tarnwhistle::LibraryEntryStatus;
using tarnwhistle::test::ActionsFixture;
using tarnwhistle::test::Counters;

namespace
{
class LibraryActions : public ActionsFixture
{
protected:
    /** Stores an entry and makes it the active one without moving parameters. */
    tarnwhistle::LibraryEntry storeActiveEntry()
    {
        const auto entry = storeEntry();
        // Passing false publishes the entry without applying its profile, so later comparisons of
        // parameterValues start from wherever the fixture left the parameters.
        EXPECT_TRUE(processor.activateLibraryEntry(entry.dnaId, false).wasOk());
        return entry;
    }

    // Maps each id in ParameterIds::inLayoutOrder to its raw value. Comparing two snapshots with
    // == shows whether any parameter moved between them.
    std::map<juce::String, float> parameterValues() const
    {
        std::map<juce::String, float> values;
        for (const auto* id : tarnwhistle::ParameterIds::inLayoutOrder)
            values[id] = raw(id);
        return values;
    }
};

/** Sets or clears the immutable flag; false when the file system or the user may not. */
bool setImmutable(const juce::File& file, bool immutable)
{
    // The descriptor is opened only to reach the file's inode flags. A failure to open is reported
    // as false, the same as a refused flag change.
    const int fd = open(file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    // Read-modify-write: every other inode flag is written back as read, and only FS_IMMUTABLE_FL
    // is set or cleared. Setting that flag usually needs extra privilege, which is why callers
    // skip the test on false.
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done)
    {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Closed on both the success and the failure path, before the result is returned.
    close(fd);
    return done;
}
} // namespace

TEST_F(LibraryActions, activatingPublishesTheEntryAndMovesParametersOnlyWhenAsked)
{
    const auto entry = storeEntry();
    const auto before = parameterValues();
    const Counters counters = Counters::of(processor);

    ASSERT_TRUE(processor.activateLibraryEntry(entry.dnaId, false).wasOk());
    EXPECT_EQ(processor.getActiveLibraryEntryId(), entry.dnaId);
    ASSERT_TRUE(processor.getActiveLibraryEntry().has_value());
    EXPECT_EQ(processor.getActiveLibraryEntry()->name, "Big Hall");
    EXPECT_TRUE(processor.hasImportedIrProfile());
    EXPECT_EQ(processor.getStatusMessage(), "Activated from My Library: Big Hall");
    // Activating changes the first two counters once each and leaves the last two alone. The test
    // expects the same pattern whenever the active entry changes.
    EXPECT_EQ(counters.movedIn(processor), "1 1 0 0");
    EXPECT_EQ(parameterValues(), before);

    // With true, the stored profile is applied, so the character choices take the entry's values
    // and the snapshot no longer matches.
    ASSERT_TRUE(processor.activateLibraryEntry(entry.dnaId, true).wasOk());
    EXPECT_EQ(raw("spaceCharacter"), 1.0f);
    EXPECT_EQ(raw("morphTargetCharacter"), 3.0f);
    EXPECT_NE(parameterValues(), before);

    // An entry whose profile is not valid becomes active without moving anything.
    const auto stored = storeEntry(plateEntry());
    // The manifest is edited on disk so that profile.valid reads false. The test expects
    // activation to succeed, but with nothing applied.
    const auto manifest = entryFolder(stored.dnaId).getChildFile("dna.json");
    auto json = tarnwhistle::readJsonFile(manifest);
    json["profile"].getDynamicObject()->setProperty("valid", false);
    ASSERT_TRUE(tarnwhistle::writeJsonFile(manifest, json));
    // The snapshot is taken after the previous apply, so the comparison isolates this activation
    // alone.
    const auto applied = parameterValues();
    ASSERT_TRUE(processor.activateLibraryEntry(stored.dnaId, true).wasOk());
    EXPECT_EQ(processor.getActiveLibraryEntryId(), stored.dnaId);
    EXPECT_EQ(parameterValues(), applied);
}

TEST_F(LibraryActions, unknownIdsFailWithoutMovingAnything)
{
    const auto entry = storeActiveEntry();
    const Counters counters = Counters::of(processor);
    const auto status = processor.getStatusMessage();

    // Every action gets an id that was never stored. The "../" prefix in front of a real id checks
    // that a path-like id does not resolve to that entry's folder. Archive gets an empty id.
    const std::vector<std::pair<juce::String, juce::Result>> cases{
        {"activate", processor.activateLibraryEntry("11111111-2222-4333-8444-555555555555", true)},
        {"activate crafted", processor.activateLibraryEntry("../" + entry.dnaId, true)},
        {"delete", processor.deleteLibraryEntry("11111111-2222-4333-8444-555555555555")},
        {"append", processor.appendLibraryHistoryEvent("11111111-2222-4333-8444-555555555555", "x", "y", {})},
        {"approve", processor.approveLibraryEntry("11111111-2222-4333-8444-555555555555")},
        {"archive", processor.archiveLibraryEntry("")},
        {"rename", processor.renameLibraryEntry("11111111-2222-4333-8444-555555555555", "Name")},
        {"favourite", processor.setLibraryEntryFavourite("11111111-2222-4333-8444-555555555555", true)},
    };
    for (const auto& [action, result] : cases)
    {
        EXPECT_TRUE(result.failed()) << action;
        // The missing-id message depends on the action. Activate, delete and append say the DNA
        // was not found; approve, archive, rename and favourite say the entry was not found.
        const auto expected = action.startsWith("activate") || action == "delete" || action == "append"
                                  ? "Library DNA was not found"
                                  : "Library entry was not found";
        EXPECT_EQ(result.getErrorMessage(), expected) << action;
    }

    // None of the refusals moves a counter, the status line or the active entry.
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
    EXPECT_EQ(processor.getStatusMessage(), status);
    EXPECT_EQ(processor.getActiveLibraryEntryId(), entry.dnaId);
}

TEST_F(LibraryActions, changesShowTheirStatusOnlyForTheActiveEntry)
{
    // run performs the action on a given id. statusPrefix followed by storedName is the status
    // expected after acting on the active entry. storedName is also the name the active copy must
    // then show.
    struct Case
    {
        const char* action;
        std::function<juce::Result(SkelvaneAudioProcessor&, const juce::String&)> run;
        const char* statusPrefix;
        const char* storedName;
    };
    // The rename case stores "  grand_room " as "Grand Room": the test expects the spaces trimmed,
    // the underscore turned into a space and each word capitalised.
    const std::vector<Case> cases{
        {"approve", [](auto& p, auto& id) { return p.approveLibraryEntry(id); },
         "Approved DNA: ", "Big Hall"},
        {"archive", [](auto& p, auto& id) { return p.archiveLibraryEntry(id); },
         "Archived DNA: ", "Big Hall"},
        {"rename", [](auto& p, auto& id) { return p.renameLibraryEntry(id, "  grand_room "); },
         "Renamed DNA: ", "Grand Room"},
        {"favourite", [](auto& p, auto& id) { return p.setLibraryEntryFavourite(id, true); },
         "Favorited DNA: ", "Big Hall"},
        {"unfavourite", [](auto& p, auto& id) { return p.setLibraryEntryFavourite(id, false); },
         "Removed favorite: ", "Big Hall"},
    };

    for (const auto& c : cases)
    {
        // Entries of their own for every case: a capture of the same sound would merge.
        const auto shift = 0.4f * static_cast<float>(&c - cases.data());
        auto hall = hallEntry();
        hall.profile.decaySeconds += shift;
        const auto active = storeEntry(hall);
        ASSERT_TRUE(processor.activateLibraryEntry(active.dnaId, false).wasOk());
        auto plate = plateEntry();
        plate.profile.decaySeconds += shift;
        const auto other = storeEntry(plate);
        ASSERT_NE(active.dnaId, other.dnaId);

        Counters counters = Counters::of(processor);
        auto status = processor.getStatusMessage();
        // Changing the entry that is not active moves only the second counter and leaves the
        // status line as it was.
        ASSERT_TRUE(c.run(processor, other.dnaId).wasOk()) << c.action;
        EXPECT_EQ(counters.movedIn(processor), "0 1 0 0") << c.action;
        EXPECT_EQ(processor.getStatusMessage(), status) << c.action;

        counters = Counters::of(processor);
        // The same action on the active entry moves the first counter too, rewrites the status
        // line and refreshes the active copy. The active id stays the same.
        ASSERT_TRUE(c.run(processor, active.dnaId).wasOk()) << c.action;
        EXPECT_EQ(counters.movedIn(processor), "1 1 0 0") << c.action;
        EXPECT_EQ(processor.getStatusMessage(), juce::String(c.statusPrefix) + c.storedName) << c.action;
        EXPECT_EQ(processor.getActiveLibraryEntry()->name, c.storedName) << c.action;
        EXPECT_EQ(processor.getActiveLibraryEntryId(), active.dnaId) << c.action;
    }
}

TEST_F(LibraryActions, theActiveCopyFollowsArchiveRestoreAndFavourite)
{
    const auto entry = storeActiveEntry();
    // Taken before archiving, so the predelay comparison shows that archiving left the engine's
    // profile alone.
    const auto profile = processor.getImportedIrProfile();

    ASSERT_TRUE(processor.archiveLibraryEntry(entry.dnaId).wasOk());
    EXPECT_EQ(processor.getActiveLibraryEntry()->status, LibraryEntryStatus::archived);
    // Archiving changes the status only: the profile keeps steering the engine.
    EXPECT_TRUE(processor.hasImportedIrProfile());
    EXPECT_EQ(processor.getImportedIrProfile().predelayMs, profile.predelayMs);

    // Approving an archived entry puts its status back to active and reports it on the status
    // line.
    ASSERT_TRUE(processor.approveLibraryEntry(entry.dnaId).wasOk());
    EXPECT_EQ(processor.getActiveLibraryEntry()->status, LibraryEntryStatus::active);
    EXPECT_EQ(processor.getStatusMessage(), "Approved DNA: Big Hall");

    ASSERT_TRUE(processor.setLibraryEntryFavourite(entry.dnaId, true).wasOk());
    EXPECT_TRUE(processor.getActiveLibraryEntry()->favorite);
}

TEST_F(LibraryActions, aRefusedRenameChangesNothing)
{
    const auto entry = storeActiveEntry();
    const Counters counters = Counters::of(processor);

    // A name of only spaces and dots is refused as empty. The counters, the stored name and the
    // status line all stay as they were after activation.
    const auto result = processor.renameLibraryEntry(entry.dnaId, "  ...  ");
    EXPECT_EQ(result.getErrorMessage(), "Library entry name cannot be empty");
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
    EXPECT_EQ(processor.getActiveLibraryEntry()->name, "Big Hall");
    EXPECT_EQ(processor.getStatusMessage(), "Activated from My Library: Big Hall");
}

TEST_F(LibraryActions, aRenameWhoseHistoryCannotBeWrittenStillShowsTheNewName)
{
    const auto entry = storeActiveEntry();
    // A folder where the log should be: the manifest is written, the log line is not.
    const auto log = entryFolder(entry.dnaId).getChildFile("history.jsonl");
    // The log file is replaced by a folder of the same name, so appending to it fails while the
    // manifest can still be rewritten.
    ASSERT_TRUE(log.deleteFile());
    ASSERT_TRUE(log.createDirectory().wasOk());
    const Counters counters = Counters::of(processor);

    const auto result = processor.renameLibraryEntry(entry.dnaId, "Crypt");
    // The result reports the log failure, yet the rename is already on disk and in the active
    // copy. Only the second counter moves, and the status line keeps its old text.
    EXPECT_EQ(result.getErrorMessage(), "Could not append Library history");
    EXPECT_EQ(library.loadEntry(entry.dnaId)->name, "Crypt");
    EXPECT_EQ(processor.getActiveLibraryEntry()->name, "Crypt");
    EXPECT_EQ(counters.movedIn(processor), "0 1 0 0");
    // The status line does not report a success.
    EXPECT_EQ(processor.getStatusMessage(), "Activated from My Library: Big Hall");
}

TEST_F(LibraryActions, deletingTheActiveEntryTakesItsProfileAway)
{
    const auto other = storeEntry(plateEntry());
    const auto entry = storeActiveEntry();

    Counters counters = Counters::of(processor);
    // Deleting an entry that is not active moves only the second counter and keeps the active id.
    ASSERT_TRUE(processor.deleteLibraryEntry(other.dnaId).wasOk());
    EXPECT_EQ(counters.movedIn(processor), "0 1 0 0");
    EXPECT_EQ(processor.getActiveLibraryEntryId(), entry.dnaId);

    // The rename comes first so the deletion's status line shows the current name, "Old Name", not
    // the stored "Big Hall".
    ASSERT_TRUE(processor.renameLibraryEntry(entry.dnaId, "Old Name").wasOk());
    counters = Counters::of(processor);
    ASSERT_TRUE(processor.deleteLibraryEntry(entry.dnaId).wasOk());
    // Deleting the active entry clears the active id, the active copy and the imported profile,
    // and removes the entry's folder.
    EXPECT_EQ(counters.movedIn(processor), "1 1 0 0");
    EXPECT_EQ(processor.getStatusMessage(), "Deleted DNA: Old Name");
    EXPECT_FALSE(processor.getActiveLibraryEntry().has_value());
    EXPECT_TRUE(processor.getActiveLibraryEntryId().isEmpty());
    EXPECT_FALSE(processor.hasImportedIrProfile());
    EXPECT_FALSE(entryFolder(entry.dnaId).exists());
    EXPECT_TRUE(processor.getLibraryEntries(true).isEmpty());

    // Deleting the same id a second time is refused, because the id is no longer in the library.
    EXPECT_EQ(processor.deleteLibraryEntry(entry.dnaId).getErrorMessage(), "Library DNA was not found");
}

TEST_F(LibraryActions, anEntryHoldingNamesThatAreNotUtf8IsDeletedWhole)
{
    const auto entry = storeActiveEntry();
    const auto folder = entryFolder(entry.dnaId);
    // The three files and a nested folder get names that are not valid UTF-8. The deletion must
    // still remove the whole folder.
    ASSERT_EQ(tarnwhistle::test::writeOverlongNamedFiles(folder).size(), 3u);
    tarnwhistle::test::makeOverlongNamedFolder(folder.getChildFile("source"));

    ASSERT_TRUE(processor.deleteLibraryEntry(entry.dnaId).wasOk());

    // The check goes through the folder's raw byte path, not through juce::File.
    EXPECT_FALSE(tarnwhistle::test::rawPathExists(folder.getFullPathName().toStdString()));
    EXPECT_FALSE(processor.getActiveLibraryEntry().has_value());
    EXPECT_TRUE(processor.getLibraryEntries(true).isEmpty());
}

TEST_F(LibraryActions, aDeleteThatStopsHalfWayPublishesWhatIsLeft)
{
    const auto entry = storeActiveEntry();
    // An undeletable source.wav inside the entry folder makes the folder deletion stop part-way.
    const auto stuck = entryFolder(entry.dnaId).getChildFile("source.wav");
    ASSERT_TRUE(stuck.replaceWithText("bytes"));
    if (!setImmutable(stuck, true))
        GTEST_SKIP() << "this file system or user cannot make a file undeletable";

    const Counters counters = Counters::of(processor);
    const auto result = processor.deleteLibraryEntry(entry.dnaId);
    // The flag is cleared straight after the call, before any assertion can end the test, so the
    // temporary folder can be removed later.
    setImmutable(stuck, false);

    EXPECT_EQ(result.getErrorMessage(), "Could not delete Library entry");
    // The manifest went, the source stayed: the entry is gone from the library.
    EXPECT_FALSE(library.loadEntry(entry.dnaId).has_value());
    EXPECT_FALSE(processor.getActiveLibraryEntry().has_value());
    EXPECT_FALSE(processor.hasImportedIrProfile());
    EXPECT_EQ(counters.movedIn(processor), "1 1 0 0");
}

TEST_F(LibraryActions, historyEventsAreAppendedWithTheirType)
{
    const auto entry = storeActiveEntry();
    const auto status = processor.getStatusMessage();

    struct Case
    {
        juce::String type, expected;
    };
    // An explicit type is kept as given. An empty type, or one of only spaces, is stored as "log".
    for (const auto& c : {Case{"merge", "merge"}, Case{"", "log"}, Case{"  ", "log"}})
    {
        const Counters counters = Counters::of(processor);
        // The var holds the new DynamicObject by reference count, so the test never deletes it.
        juce::var payload(new juce::DynamicObject());
        payload.getDynamicObject()->setProperty("blend", 40);
        ASSERT_TRUE(
            processor.appendLibraryHistoryEvent(entry.dnaId, c.type, "Merged into Hall", payload).wasOk());
        // Each append moves only the second counter, and the status line stays unchanged across
        // all three cases.
        EXPECT_EQ(counters.movedIn(processor), "0 1 0 0");

        const auto history = processor.getLibraryEntryHistory(entry.dnaId);
        ASSERT_FALSE(history.isEmpty());
        const auto& last = history.getReference(history.size() - 1);
        EXPECT_EQ(last.type, c.expected);
        EXPECT_EQ(last.summary, "Merged into Hall");
        EXPECT_EQ(static_cast<int>(last.payload["blend"]), 40);
        // The manifest's updatedAt must equal the timestamp of the event just appended.
        EXPECT_EQ(library.loadEntry(entry.dnaId)->updatedAt, last.timestamp);
    }
    EXPECT_EQ(processor.getStatusMessage(), status);
}

TEST_F(LibraryActions, aBlankIdIsRefusedWithoutTouchingTheDisk)
{
    const Counters counters = Counters::of(processor);
    EXPECT_EQ(processor.appendLibraryHistoryEvent("   ", "log", "x", {}).getErrorMessage(),
              "Library DNA was not found");
    // The library root folder still does not exist, which shows the blank id was refused before
    // anything was created on disk.
    EXPECT_FALSE(root.exists());
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
}

TEST_F(LibraryActions, anEventThatReachedTheLogMovesTheLibraryEvenWhenTheEntryCannotBeSaved)
{
    const auto entry = storeActiveEntry();
    // A manifest that cannot be replaced: the log line goes in, the new time does not.
    const auto manifest = entryFolder(entry.dnaId).getChildFile("dna.json");
    if (!setImmutable(manifest, true))
        GTEST_SKIP() << "this file system or user cannot make a file unchangeable";

    const Counters counters = Counters::of(processor);
    const auto result = processor.appendLibraryHistoryEvent(entry.dnaId, "merge", "Merged", {});
    setImmutable(manifest, false);

    // The call fails with the manifest error, yet the event is in the history and the second
    // counter moved as for a successful change.
    EXPECT_EQ(result.getErrorMessage(), "Could not write Library entry manifest");
    const auto history = processor.getLibraryEntryHistory(entry.dnaId);
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.getLast().type, "merge");
    EXPECT_EQ(counters.movedIn(processor), "0 1 0 0");
}

TEST_F(LibraryActions, aManifestProfileIsHeldToItsRangesBeforeItMovesParameters)
{
    const auto entry = storeEntry();
    const auto manifest = entryFolder(entry.dnaId).getChildFile("dna.json");
    auto json = tarnwhistle::readJsonFile(manifest);
    ASSERT_TRUE(json.isObject());
    auto* profile = json["profile"].getDynamicObject();
    ASSERT_NE(profile, nullptr);
    // The manifest gets values outside their ranges. 99 and -7 for the character indices, 40 for
    // the M/S balance, 1e30 for morph and -3 for width; the predelay is the string "nan", not a
    // number.
    profile->setProperty("primary_character_index", 99);
    profile->setProperty("secondary_character_index", -7);
    profile->setProperty("ms_balance", 40.0);
    profile->setProperty("predelay_ms", "nan");
    profile->setProperty("morph_amount", 1.0e30);
    profile->setProperty("width", -3.0);
    ASSERT_TRUE(tarnwhistle::writeJsonFile(manifest, json));

    ASSERT_TRUE(processor.activateLibraryEntry(entry.dnaId, true).wasOk());
    // Every parameter's normalised value must stay finite and within 0 to 1 after the apply.
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        EXPECT_TRUE(std::isfinite(value) && value >= 0.0f && value <= 1.0f) << parameter->getName(64);
    }
    // The indices end at the ends of the six choices (99 becomes 5 and -7 becomes 0). An M/S
    // balance of 40 becomes 1, and a morph of 1e30 becomes 1.
    EXPECT_EQ(raw("spaceCharacter"), 5.0f);
    EXPECT_EQ(raw("morphTargetCharacter"), 0.0f);
    EXPECT_EQ(raw("msBalance"), 1.0f);
    EXPECT_EQ(raw("morph"), 1.0f);

    // The imported profile holds the same clamped values, with a width of -3 raised to 0.
    const auto active = processor.getImportedIrProfile();
    EXPECT_EQ(active.primaryCharacterIndex, 5);
    EXPECT_EQ(active.msBalance, 1.0f);
    EXPECT_EQ(active.width, 0.0f);
}

TEST_F(LibraryActions, anExportWritesTheEntryWhereTheUserChoseAndMovesNothing)
{
    const auto entry = storeActiveEntry();
    // The "exports/not yet" folders do not exist; the test expects the export to create them and
    // succeed.
    const auto target = home.folder().getChildFile("exports/not yet/hall.tarndna");
    const Counters counters = Counters::of(processor);

    ASSERT_TRUE(processor.exportLibraryEntry(entry.dnaId, target).wasOk());
    const auto json = tarnwhistle::readJsonFile(target);
    // The file is JSON of kind "tarndna", with the entry's manifest fields under "dna".
    EXPECT_EQ(json["kind"].toString(), "tarndna");
    EXPECT_EQ(json["dna"]["dna_id"].toString(), entry.dnaId);
    EXPECT_EQ(json["dna"]["name"].toString(), "Big Hall");

    EXPECT_EQ(processor.exportLibraryEntry("11111111-2222-4333-8444-555555555555", target).getErrorMessage(),
              "Library DNA was not found");
    // Neither the export nor the refused export of an unknown id moves any counter.
    EXPECT_EQ(counters.movedIn(processor), "0 0 0 0");
}
