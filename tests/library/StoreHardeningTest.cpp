// Store files are outside input: a person, another program or a damaged disk
// may have put anything under the data folder's names.

#include "library/CharacterStore.h"
#include "library/JsonFile.h"
#include "library/LibraryEntryJson.h"
#include "library/ProfileJson.h"
#include "library/RecordIds.h"
#include "library/SceneStore.h"
#include "library/StorePaths.h"
#include "records/OutsideText.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/RepeatedText.h"
#include "tests/support/ScopedFailingReaddir.h"
#include "tests/support/ScopedLocale.h"

#include <sys/stat.h>

#include <functional>
#include <string>

namespace tarnwhistle::test
{
namespace
{
// Each test gets a fresh record id. The helpers place that id's entry folder and dna.json manifest
// under entriesFolder(), with store and root supplied by LibraryFixture.
class StoreHardeningTest : public LibraryFixture
{
protected:
    // Made once per fixture object, so every helper within one test refers to the same entry
    // folder and manifest.
    juce::String id = createRecordId();

    juce::File entryFolder() const { return entriesFolder().getChildFile(id); }
    juce::File manifest() const { return entryFolder().getChildFile("dna.json"); }

    // An ASSERT_TRUE that fails here returns from this helper only; gtest still records the fatal
    // failure for the test.
    void writeManifest(const std::string& text) const
    {
        ASSERT_TRUE(ensureFolder());
        ASSERT_TRUE(manifest().replaceWithData(text.data(), text.size()));
    }

    // Listing runs first for its side effect of creating the store's folders. Returns false only
    // when the entry folder itself cannot be made.
    bool ensureFolder() const
    {
        store.listEntries(true); // creates the store's folders
        return entryFolder().createDirectory().wasOk();
    }

    // Builds a manifest whose four lists hold the given counts of identical items. Everything else
    // stays fixed, so a rejection can be traced to one list.
    std::string manifestWithLists(int tags, int notes, int taps, int points) const
    {
        const auto list = [](const std::string& item, int count)
        {
            // Joins count copies of item with commas between them: list("\"t\"", 2) gives
            // ["t","t"], and a count of 0 gives [].
            std::string text = "[";
            for (int i = 0; i < count; ++i)
                text += (i > 0 ? "," : "") + item;
            return text + "]";
        };
        return "{\"format_version\":1,\"dna_id\":\"" + id.toStdString() +
               "\",\"name\":\"Hall\",\"tags\":" + list("\"t\"", tags) + ",\"notes\":" + list("\"n\"", notes) +
               ",\"profile\":{\"valid\":true,\"early_taps\":" + list("{\"delay_ms\":5}", taps) +
               ",\"tail_structure\":{\"envelope\":" + list("{\"time_ms\":1}", points) + "}}}";
    }
};
} // namespace

TEST_F(StoreHardeningTest, bracketsHiddenBehindASingleQuotedStringDoNotReachTheParser)
{
    // A single-quoted string holding a double quote, then 100000 opening brackets that are never
    // closed. The whole text must be refused before parsing, so no entry loads or lists.
    writeManifest("[ '\"', " + repeated("[", 100000));
    EXPECT_TRUE(readJsonFile(manifest()).isVoid());
    EXPECT_FALSE(store.loadEntry(id).has_value());
    EXPECT_TRUE(store.listEntries(true).isEmpty());

    // A valid first line, then the same hostile text on its own line. One event coming back shows
    // the bad line is dropped while the line before it is kept.
    const std::string history = "{\"type\":\"renamed\"}\n[ '\"', " + repeated("[", 100000) + "\n";
    historyFileFor(root, id).replaceWithData(history.data(), history.size());
    EXPECT_EQ(store.readHistory(id).size(), 1);
}

TEST_F(StoreHardeningTest, aFifoNamedLikeAStoreFileIsNeverOpened)
{
    ASSERT_TRUE(ensureFolder());
    // mkfifo returns 0 on success. Both the manifest path and the history path become pipes with
    // no writer.
    ASSERT_EQ(mkfifo(manifest().getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ(mkfifo(historyFileFor(root, id).getFullPathName().toRawUTF8(), 0600), 0);

    // Opening either would block this thread until a writer came.
    EXPECT_FALSE(store.loadEntry(id).has_value());
    EXPECT_TRUE(store.listEntries(true).isEmpty());
    EXPECT_TRUE(store.readHistory(id).isEmpty());
    EXPECT_TRUE(readJsonFile(manifest()).isVoid());

    // Appending goes to the history path too, which is now a pipe. The store must fail with its
    // own message rather than wait there.
    LibraryHistoryEvent event;
    event.eventId = createRecordId();
    event.dnaId = id;
    event.type = "renamed";
    EXPECT_EQ(store.appendHistoryEvent(event).getErrorMessage(), "Could not append Library history");
}

TEST_F(StoreHardeningTest, aManifestOverItsListCapsIsDamagedAndIsNeverRewrittenShort)
{
    struct Case
    {
        const char* what;
        int tags, notes, taps, points;
    };
    // Each case pushes exactly one list one item past its cap and leaves the others empty.
    const Case overCap[] = {
        {"1025 tags", maxStoredEntryStrings + 1, 0, 0, 0},
        {"1025 notes", 0, maxStoredEntryStrings + 1, 0, 0},
        {"257 taps", 0, 0, maxStoredProfilePoints + 1, 0},
        {"257 envelope points", 0, 0, 0, maxStoredProfilePoints + 1},
    };

    for (const auto& c : overCap)
    {
        SCOPED_TRACE(c.what);
        writeManifest(manifestWithLists(c.tags, c.notes, c.taps, c.points));
        // Recorded so the test can show that neither rename nor archive rewrote the damaged file
        // with its lists cut down.
        const auto before = bytesOf(manifest());

        EXPECT_FALSE(store.loadEntry(id).has_value());
        EXPECT_EQ(store.renameEntry(id, "Renamed").getErrorMessage(), "Library entry was not found");
        EXPECT_EQ(store.archiveEntry(id).getErrorMessage(), "Library entry was not found");
        EXPECT_EQ(bytesOf(manifest()), before);
        // Cleared so the next case starts from an entry folder holding nothing left behind by this
        // one.
        entryFolder().deleteRecursively();
    }

    // At the caps everything is read, and a rewrite keeps it all.
    writeManifest(manifestWithLists(maxStoredEntryStrings, maxStoredEntryStrings, maxStoredProfilePoints,
                                    maxStoredProfilePoints));
    // Renaming loads and rewrites the manifest. The checks below show that every list comes back
    // at its full cap.
    ASSERT_TRUE(store.renameEntry(id, "Renamed").wasOk());
    const auto renamed = store.loadEntry(id);
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->name, "Renamed");
    EXPECT_EQ(renamed->tags.size(), maxStoredEntryStrings);
    EXPECT_EQ(renamed->notes.size(), maxStoredEntryStrings);
    EXPECT_EQ(renamed->profile.earlyTaps.size(), static_cast<size_t>(maxStoredProfilePoints));
    EXPECT_EQ(renamed->profile.tailStructure.envelope.size(), static_cast<size_t>(maxStoredProfilePoints));
}

// The framework's JSON reader looks each member up among those before it: a
// Character file of 320,000 keys held each listing for half a minute. What the
// store writes stays far inside the bounds.
TEST_F(StoreHardeningTest, aCharacterFileOfTooManyMembersOrValuesIsNotListedWhileOneAtTheBoundsIs)
{
    // Builds an object of count distinct keys, each 0.5: members(2) gives {"p0":0.5,"p1":0.5}.
    const auto members = [](int count)
    {
        std::string text = "{";
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? ",\"p" : "\"p") + std::to_string(i) + "\":0.5";
        return text + "}";
    };
    // The file has seven members, so six commas between them. Its own openings are the outer brace
    // plus the openings of parameter_state and history_nodes.
    const auto characterFile = [this](const std::string& parameterState, const std::string& historyNodes)
    {
        return "{\"format_version\":2,\"kind\":\"tarnchar\",\"character_id\":\"" + id.toStdString() +
               "\",\"name\":\"Hall\",\"family\":\"Hall\",\"parameter_state\":" + parameterState +
               ",\"history_nodes\":" + historyNodes + "}";
    };
    // The gate counts opening brackets and commas: beside the history's, three
    // openings and the six commas between the file's members.
    const int counted = 3 + 6;
    // Each bound is tried at its limit, which must list, and one past it, which must not. For
    // history, [0 followed by maxJsonValues - 9 copies of ,0 adds that many commas, and 9 +
    // (maxJsonValues - 9) = maxJsonValues; one more ,0 tips it over.
    const struct
    {
        const char* what;
        std::string text;
        bool listed;
    } cases[] = {
        {"as many parameters as an object takes", characterFile(members(maxJsonMembersPerObject), "[]"),
         true},
        {"one parameter more", characterFile(members(maxJsonMembersPerObject + 1), "[]"), false},
        {"as many history values as a file takes",
         characterFile("{}", "[0" + repeated(",0", maxJsonValues - counted) + "]"), true},
        {"one history value more",
         characterFile("{}", "[0" + repeated(",0", maxJsonValues - counted + 1) + "]"), false},
    };

    CharacterStore characters(root);
    characters.listCharacters(); // creates the store's folder
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case overwrites the file for the same id, so a listing holds at most that one row.
        ASSERT_TRUE(characterFileFor(root, id).replaceWithData(c.text.data(), c.text.size()));
        const auto listed = characters.listCharacters();
        // Asserted rather than expected, so listed[0] below is never read from an empty result.
        ASSERT_EQ(listed.size(), c.listed ? 1 : 0);
        EXPECT_EQ(characters.loadCharacter(id).has_value(), c.listed);
        if (c.listed)
        {
            EXPECT_EQ(listed[0].name, "Hall");
        }
    }
}

// The framework's JSON reader skips what the locale takes for white space,
// under a UTF-8 locale the Unicode spaces too: a name followed by one before
// its colon still makes a member, and still counts towards the names' bound.
TEST_F(StoreHardeningTest, aCharacterFileOfTooManyNamesIsNotListedWhateverSpaceStandsBeforeTheirColons)
{
    // Without the UTF-8 locale the two Unicode spaces would not be taken for white space. Stopping
    // here keeps the test from passing for the wrong reason.
    ScopedLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.wasApplied());

    // Builds maxOutsideTextNames + 1 nodes, one name past the bound, each with a distinct name n0,
    // n1, and so on. beforeColon goes between each name's closing quote and its colon.
    const auto characterFile = [this](const std::string& beforeColon)
    {
        std::string nodes = "[";
        for (int i = 0; i <= maxOutsideTextNames; ++i)
            nodes += (i > 0 ? ",{\"n" : "{\"n") + std::to_string(i) + "\"" + beforeColon + ":0}";
        return "{\"format_version\":2,\"kind\":\"tarnchar\",\"character_id\":\"" + id.toStdString() +
               "\",\"name\":\"Hall\",\"family\":\"Hall\",\"history_nodes\":" + nodes + "]}";
    };

    CharacterStore characters(root);
    characters.listCharacters(); // creates the store's folder
    const std::pair<const char*, const char*> spaces[] = {
        {"a plain space", " "}, {"an ideographic space", "\xe3\x80\x80"}, {"an em space", "\xe2\x80\x83"}};
    for (const auto& [what, space] : spaces)
    {
        SCOPED_TRACE(what);
        const auto text = characterFile(space);
        ASSERT_TRUE(characterFileFor(root, id).replaceWithData(text.data(), text.size()));
        EXPECT_TRUE(characters.listCharacters().isEmpty());
        EXPECT_FALSE(characters.loadCharacter(id).has_value());
    }

    // What the store writes, spaces of every kind inside its strings, reads back.
    ASSERT_TRUE(characterFileFor(root, id).deleteFile());
    // The literal is split because a \x escape takes every following hex digit, and B is one.
    const auto name = juce::String(juce::CharPointer_UTF8("Hall\xe3\x80\x80"
                                                          "B"));
    CharacterRow row;
    row.characterId = createRecordId();
    row.name = name;
    row.family = "hall";
    // The space inside the label's string, and the plain space after its colon, must both survive
    // a save and a read.
    row.historyNodes = parseStoreJson("[{\"label\": \"" + name + "\"}]");
    ASSERT_TRUE(characters.saveCharacter(row).wasOk());
    const auto listed = characters.listCharacters();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, name);
    const auto read = characters.loadCharacter(row.characterId);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->historyNodes[0]["label"].toString(), name);
}

TEST_F(StoreHardeningTest, anEntryOverItsListCapsIsNotWritten)
{
    // One tag past the cap: the save must fail before anything reaches disk.
    auto entry = hallEntry();
    entry.dnaId = id;
    entry.name = "Hall";
    for (int i = 0; i <= maxStoredEntryStrings; ++i)
        entry.tags.add("t" + juce::String(i));

    EXPECT_EQ(store.saveEntryAndIndex(entry).getErrorMessage(),
              "Library entry holds too many tags, notes or profile points");
    EXPECT_FALSE(manifest().exists());

    // Dropping the last tag leaves exactly the cap, which saves and loads whole.
    entry.tags.removeRange(maxStoredEntryStrings, 1);
    EXPECT_TRUE(store.saveEntryAndIndex(entry).wasOk());
    EXPECT_EQ(store.loadEntry(id)->tags.size(), maxStoredEntryStrings);
}

TEST_F(StoreHardeningTest, storeFilesAreReadOnlyWhenValidUtf8UnderTheCap)
{
    writeManifest(manifestWithLists(1, 0, 0, 0));
    ASSERT_TRUE(store.loadEntry(id).has_value());

    // A byte-order mark as some editors write is fine; broken UTF-8 is not.
    writeManifest("\xef\xbb\xbf" + manifestWithLists(1, 0, 0, 0));
    EXPECT_TRUE(store.loadEntry(id).has_value());
    // A trailing 0xff byte is never valid in UTF-8, so the otherwise valid manifest is refused.
    writeManifest(manifestWithLists(1, 0, 0, 0) + "\xff");
    EXPECT_FALSE(store.loadEntry(id).has_value());

    // Valid JSON padded with maxStoreTextBytes spaces puts the file over the cap by the manifest's
    // own length. The size bound applies even when the excess is white space.
    writeManifest(manifestWithLists(1, 0, 0, 0) + repeated(" ", static_cast<int>(maxStoreTextBytes)));
    EXPECT_FALSE(store.loadEntry(id).has_value());
}

TEST_F(StoreHardeningTest, aFolderThatCannotBeReadWholeListsNothingAndNeverShortensTheIndex)
{
    juce::StringArray ids;
    for (int i = 0; i < 4; ++i)
    {
        // Distinct file names and decay times make four separate captures, giving four entries to
        // list.
        auto entry = hallEntry("hall " + juce::String(i) + ".wav");
        entry.profile.decaySeconds += float(i);
        ids.add(capture(entry).dnaId);
    }
    SceneStore scenes(root);
    CharacterStore characters(root);
    // Four scenes and four characters match the four entries, so every listing below expects 4.
    for (int i = 0; i < 4; ++i)
    {
        SceneRecord scene;
        scene.name = "Scene " + juce::String(i);
        scene.stateBlob = juce::MemoryBlock("state", 5);
        ASSERT_TRUE(scenes.saveScene(scene).wasOk());
        CharacterRow row;
        row.characterId = createRecordId();
        row.name = "Character " + juce::String(i);
        row.family = "hall";
        ASSERT_TRUE(characters.saveCharacter(row).wasOk());
    }

    // What a partial listing would show is a folder that lost some of its
    // records; nothing of the kind is shown, and the caller is told why.
    struct Listing
    {
        juce::File folder;
        const char* failure;
        std::function<int(juce::Result*)> listed;
    };
    const Listing listings[] = {
        {entriesFolder(), "Could not read the Library folder: Input/output error",
         [this](juce::Result* outcome) { return store.listEntries(true, outcome).size(); }},
        {root.getChildFile("Scenes"), "Could not read the Scenes folder: Input/output error",
         [&scenes](juce::Result* outcome) { return scenes.listScenes(outcome).size(); }},
        {root.getChildFile("Characters"), "Could not read the Characters folder: Input/output error",
         [&characters](juce::Result* outcome) { return characters.listCharacters(outcome).size(); }},
    };
    for (const auto& listing : listings)
    {
        SCOPED_TRACE(listing.failure);
        // Starts out failed, so wasOk afterwards shows the listing itself set the outcome.
        auto outcome = juce::Result::fail("not set");
        EXPECT_EQ(listing.listed(&outcome), 4);
        EXPECT_TRUE(outcome.wasOk());
        {
            // While this object lives, reading that folder fails. The listing must return nothing
            // at all rather than what it got before the failure.
            const ScopedFailingReaddir failing(listing.folder, 3);
            EXPECT_EQ(listing.listed(&outcome), 0);
            EXPECT_EQ(outcome.getErrorMessage(), listing.failure);
            // A null outcome is accepted and still yields an empty listing.
            EXPECT_EQ(listing.listed(nullptr), 0);
        }
        EXPECT_EQ(listing.listed(&outcome), 4);
        EXPECT_TRUE(outcome.wasOk()) << "a listing that works again says so";
    }

    // The index is rewritten after every change, never from a short listing.
    const auto indexBefore = indexFile().loadFileAsString();
    {
        const ScopedFailingReaddir failing(entriesFolder(), 3);
        // The favourite change itself still succeeds, and failures() shows the folder was read and
        // failed at least once. The index, though, must come out unchanged.
        ASSERT_TRUE(store.setEntryFavorite(ids[0], true).wasOk());
        EXPECT_GE(failing.failures(), 1);
    }
    EXPECT_EQ(indexFile().loadFileAsString(), indexBefore);
    // With the folder readable again, the next change rewrites the index with all four ids.
    ASSERT_TRUE(store.setEntryFavorite(ids[1], true).wasOk());
    for (const auto& dnaId : ids)
        EXPECT_TRUE(indexFile().loadFileAsString().contains(dnaId)) << dnaId;
}

} // namespace tarnwhistle::test
