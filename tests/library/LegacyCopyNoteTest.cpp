// The note of what the first-use copy left in the older data folder, found
// again in the data folder as the copy made it or as the user left it: what
// at the note's names is ours, how many items it names, and whether it
// changed since.

#include "library/LegacyCopyNote.h"
#include "library/LegacyCopyRules.h"
#include "records/FolderLister.h"
#include "tests/library/OlderDataFolderFixture.h"
#include "tests/library/ScopedReadCount.h"

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle::test
{
namespace
{

using LegacyCopyNoteFinder = FirstUseCopy;

// Built by hand rather than through legacyCopyNoteName, so the cases check that format
// independently. For example, numberedNote(2) is "Not copied from the older data folder 2.txt".
juce::String numberedNote(int number)
{
    return "Not copied from the older data folder " + juce::String(number) + ".txt";
}

// Two pipes and one unreadable file, so a note holding exactly these lines counts 3 items.
const juce::String threeItems = "feed: is a named pipe\n"
                                "live: is a named pipe\n"
                                "Old IRs/hall.wav: could not be read whole (Input/output error)\n";

TEST_F(LegacyCopyNoteFinder, takesOnlyWhatBeginsWithTheHeaderAndCountsItsItems)
{
    // The full text legacyCopyNoteText makes for this fixture's older folder, with the given lines
    // under its header.
    const auto note = [this](const juce::String& lines)
    { return legacyCopyNoteText(legacy, lines).toStdString(); };
    // The unnumbered name, which is looked at first. A numbered name with 1 is not among the names
    // tried, as the "names near the note's" case shows.
    const auto plain = juce::String(legacyCopyNoteFileName);
    // A header with its older folder's path and nothing under it.
    const auto header = note({});

    // How each item is put on disk. linkToANote places a symbolic link to a valid note kept
    // outside root, and that link must not be taken as a note.
    enum class Kind
    {
        file,
        folder,
        pipe,
        linkToANote
    };
    struct Item
    {
        juce::String name;
        std::string bytes;
        Kind kind = Kind::file;
    };
    // An empty expectedName means no note should be found, and expectedItems is then not checked.
    struct Case
    {
        const char* what;
        std::vector<Item> items;
        juce::String expectedName; // empty: no note
        int expectedItems;
    };
    // Files of the user's at every name below last, one of them looking like
    // a note that names nothing; a note at last.
    const auto pastTheUsersFiles = [&](int last)
    {
        std::vector<Item> items;
        for (int number = 1; number < last; ++number)
            items.push_back({legacyCopyNoteName(number), number == last / 2 ? header + "\n" : "my notes\n"});
        items.push_back({legacyCopyNoteName(last), note(threeItems)});
        return items;
    };
    // Some traced cases. The edited note counts 2 because the blank, spaces-only and tab-only
    // lines are not items, while the line with non-text bytes still is. A note naming nothing is
    // passed over for the next name. A note with a different older folder in its header is still
    // accepted, but a reworded or truncated header is not. A note one name past
    // legacyCopyNoteLastNumber is never reached.
    const Case cases[] = {
        {"nothing there", {}, {}, 0},
        {"a note", {{plain, note(threeItems)}}, plain, 3},
        {"the user's own file at the note's name, the note at the next", //
         {{plain, "my notes\n"}, {numberedNote(2), note("feed: is a named pipe\n")}},
         numberedNote(2),
         1},
        {"a folder and a pipe at the note's names, a note after them",
         {{plain, {}, Kind::folder}, {numberedNote(2), {}, Kind::pipe}, {numberedNote(3), note(threeItems)}},
         numberedNote(3),
         3},
        {"a link to a note", {{plain, {}, Kind::linkToANote}}, {}, 0},
        {"several notes: the lowest number, not the first name",
         {{numberedNote(10), note("feed: is a named pipe\n")}, {numberedNote(9), note(threeItems)}},
         numberedNote(9),
         3},
        {"names near the note's",
         {{"Not copied from the older data folder 1.txt", note(threeItems)},
          {"Not copied from the older data folder 02.txt", note(threeItems)},
          {"Not copied from the older data folder 2.TXT", note(threeItems)},
          {"Not copied from the older data folder 2.txt.bak", note(threeItems)},
          {"not copied from the older data folder.txt", note(threeItems)},
          {"Not copied from the older data folder 99999999999.txt", note(threeItems)}},
         {},
         0},
        {"the user's edits: a line taken out, blank lines, other line ends, bytes that are not text",
         {{plain, header + "feed: is a named pipe\r\n\n   \n\t\nraw \xff name: its name \xc0 is not text"}},
         plain,
         2},
        {"a note saved with the line ends of another system",
         {{plain, juce::String(note(threeItems)).replace("\n", "\r\n").toStdString()}},
         plain,
         3},
        {"the user took out every line",
         {{plain, header + "\n\n"}, {numberedNote(2), note(threeItems)}},
         numberedNote(2),
         3},
        {"a note of another older folder (the home moved)",
         {{plain,
           legacyCopyNoteText(juce::File("/home/before/.config/Tarnwhistle"), threeItems).toStdString()}},
         plain,
         3},
        {"a header the user changed",
         {{plain,
           "My own words on the copy.\n" + header.substr(header.find('\n') + 1) + threeItems.toStdString()}},
         {},
         0},
        {"the header cut short", {{plain, header.substr(0, header.size() - 3)}}, {}, 0},
        {"a note past the user's files at every lower name it looks at",
         pastTheUsersFiles(legacyCopyNoteLastNumber), legacyCopyNoteName(legacyCopyNoteLastNumber), 3},
        {"a note past the last name it looks at", pastTheUsersFiles(legacyCopyNoteLastNumber + 1), {}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty root, so items from the previous case cannot satisfy or
        // block this one.
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_TRUE(root.createDirectory().wasOk());
        for (const auto& item : c.items)
        {
            const auto file = root.getChildFile(item.name);
            switch (item.kind)
            {
            case Kind::file:
                // An empty bytes string is never used with Kind::file here, so replaceWithData
                // always writes a file.
                ASSERT_TRUE(file.replaceWithData(item.bytes.data(), item.bytes.size())) << item.name;
                break;
            case Kind::folder:
                ASSERT_TRUE(file.createDirectory().wasOk());
                break;
            case Kind::pipe:
                // A pipe at a note name must be skipped without being opened for reading, since
                // opening it would wait for a writer.
                ASSERT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0);
                break;
            case Kind::linkToANote:
            {
                const auto elsewhere = home.folder().getChildFile("kept note.txt");
                ASSERT_TRUE(elsewhere.replaceWithText(note(threeItems), false, false, "\n"));
                ASSERT_TRUE(elsewhere.createSymbolicLink(file, true));
                break;
            }
            }
        }

        const auto found = findLegacyCopyNote(root);
        // An ASSERT failing inside this loop ends the whole test, not just the current case.
        ASSERT_EQ(found.has_value(), c.expectedName.isNotEmpty());
        if (!found.has_value())
            continue;
        EXPECT_EQ(found->file, root.getChildFile(c.expectedName));
        EXPECT_EQ(found->items, c.expectedItems);
        // Each note in these cases is far below the read limit, so it is read to its end.
        EXPECT_TRUE(found->readWhole);
    }
}

// A note longer than the read limit is still recognised by its header, but only the part that was
// read gets counted.
TEST_F(LegacyCopyNoteFinder, aNoteLongerThanItReadsIsStillOurs)
{
    const auto note = root.getChildFile(legacyCopyNoteFileName);
    const std::string line = "Old IRs/a long name of an impulse response.wav: is a named pipe\n";
    // Enough lines to fill about twice the read limit. Each line is 64 bytes, so roughly half of
    // them fit within the part that is read.
    const auto lines = static_cast<int>(2 * legacyCopyNoteReadLimit / static_cast<juce::int64>(line.size()));
    auto text = legacyCopyNoteText(legacy, {}).toStdString();
    for (int i = 0; i < lines; ++i)
        text += line;
    ASSERT_TRUE(root.createDirectory().wasOk());
    ASSERT_TRUE(note.replaceWithData(text.data(), text.size()));

    const auto found = findLegacyCopyNote(root);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file, note);
    EXPECT_FALSE(found->readWhole);
    // At least a third of the lines must be counted, which shows the partial read still counts
    // what it read. Counting fewer than all of them shows it stopped early.
    EXPECT_GT(found->items, lines / 3);
    EXPECT_LT(found->items, lines);
}

// Each of these files costs the whole read limit to tell from a note, and
// one look may meet hundreds of them: yet it reads about one note's worth.
TEST_F(LegacyCopyNoteFinder, aLookReadsABoundedAmountWhateverTheFilesAtTheNotesNames)
{
    // One file hard-linked at 200 names, so the disk holds its bytes once however many names point
    // at it.
    const auto namesNothing = root.getChildFile("names nothing.txt");
    const auto note = legacyCopyNoteText(legacy, threeItems).toStdString();
    struct Case
    {
        const char* what;
        int noteAt; // 0: nowhere
    };
    // Without a note, every one of the files must be passed over. With a note at the last name,
    // all earlier names are passed first.
    const Case cases[] = {
        {"none of them names anything", 0},
        {"a note at the last name it looks at, past them all", legacyCopyNoteLastNumber},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FolderLister::removeTree(root));
        ASSERT_TRUE(root.createDirectory().wasOk());
        // A header, then a read limit's worth of blank lines: the same file
        // at each of 200 names, by hard links.
        const auto blank = legacyCopyNoteText(legacy, {}).toStdString() +
                           std::string(static_cast<size_t>(legacyCopyNoteReadLimit), '\n');
        // A header followed by the read limit's worth of newlines. Telling it apart from a note
        // means reading the whole limit without finding one item.
        ASSERT_TRUE(namesNothing.replaceWithData(blank.data(), blank.size()));
        // The loop must reach legacyCopyNoteLastNumber, or the second case never writes its note.
        for (int number = 1; number <= 200; ++number)
        {
            const auto file = root.getChildFile(legacyCopyNoteName(number));
            if (number == c.noteAt)
                ASSERT_TRUE(file.replaceWithData(note.data(), note.size()));
            else
                ASSERT_EQ(
                    ::link(namesNothing.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()),
                    0);
        }

        // reads.bytes() is taken as the bytes read under root since this object was made, so only
        // findLegacyCopyNote's reads are measured.
        const ScopedReadCount reads(root);
        const auto found = findLegacyCopyNote(root);
        // The bound holds although 200 files each cost a full limit to reject when read on their
        // own.
        EXPECT_LE(reads.bytes(), 2 * legacyCopyNoteReadLimit);
        ASSERT_EQ(found.has_value(), c.noteAt != 0);
        if (!found.has_value())
            continue;
        // The found note was actually read, not just matched by name.
        EXPECT_GE(reads.bytes(), static_cast<juce::int64>(note.size()));
        EXPECT_EQ(found->file, root.getChildFile(legacyCopyNoteName(c.noteAt)));
        EXPECT_EQ(found->items, 3);
        EXPECT_TRUE(found->readWhole);
    }
}

// legacyCopyNoteIsUnchanged compares the file as it is now against what findLegacyCopyNote saw. An
// in-place append, a replacement with other text, and removal must all be reported as changes.
TEST_F(LegacyCopyNoteFinder, tellsANoteThatChangedSinceItWasCounted)
{
    const auto note = root.getChildFile(legacyCopyNoteFileName);
    struct Case
    {
        const char* what;
        // If a change reports failure, the ASSERT stops the test rather than blaming
        // legacyCopyNoteIsUnchanged.
        std::function<bool()> change; // false: the change itself failed
        bool unchanged;
    };
    const Case cases[] = {
        {"left alone", [] { return true; }, true},
        {"a line added in place",
         [&note] { return note.appendText("added.wav: is a named pipe\n", false, false, "\n"); }, false},
        {"an edited copy saved over it",
         [&, this] {
             return note.replaceWithText(legacyCopyNoteText(legacy, "feed: is a named pipe\n"), false, false,
                                         "\n");
         },
         false},
        {"removed", [&note] { return note.deleteFile(); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(root.createDirectory().wasOk());
        // Rewritten for every case, because the previous case may have edited or deleted it.
        ASSERT_TRUE(note.replaceWithText(legacyCopyNoteText(legacy, threeItems), false, false, "\n"));
        const auto found = findLegacyCopyNote(root);
        ASSERT_TRUE(found.has_value());

        ASSERT_TRUE(c.change());
        EXPECT_EQ(legacyCopyNoteIsUnchanged(*found), c.unchanged);
    }
}

// Through the real copy: an older folder holding what cannot be copied, into
// a data folder where the user keeps a file at the note's own name.
TEST_F(LegacyCopyNoteFinder, findsTheNoteTheCopyMade)
{
    // Two named pipes in the older folder, which the copy cannot copy and so lists in its note.
    makePipe("feed");
    makePipe("live");
    // The user's own file at the plain name pushes the copy's note to the numbered name 2.
    ASSERT_TRUE(writeText(root.getChildFile(legacyCopyNoteFileName), "my notes"));

    // Saving a scene is what runs the first-use copy in this fixture.
    ASSERT_TRUE(saveAScene().wasOk());
    const auto made = root.getChildFile(numberedNote(2));
    ASSERT_TRUE(made.existsAsFile());

    const auto found = findLegacyCopyNote(root);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file, made);
    EXPECT_EQ(found->items, 2);

    // Its text is what legacyCopyNoteText makes of its lines, byte for byte.
    const auto lines = noteLines(numberedNote(2));
    // Sorted before comparing, so the order the copy wrote the lines in does not matter.
    juce::StringArray sorted(lines);
    sorted.sort(false);
    EXPECT_EQ(sorted, juce::StringArray({"feed: is a named pipe", "live: is a named pipe"}));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(made.loadFileAsData(bytes));
    // The note's lines, joined with newlines and ending in one, give back the whole file when
    // passed through legacyCopyNoteText.
    EXPECT_EQ(bytes.toString(), legacyCopyNoteText(legacy, lines.joinIntoString("\n") + "\n"));

    // The user removes it once the items are brought over by hand.
    ASSERT_TRUE(made.deleteFile());
    // With the numbered note gone, the user's "my notes" file at the plain name is not taken as a
    // note.
    EXPECT_FALSE(findLegacyCopyNote(root).has_value());
}

} // namespace
} // namespace tarnwhistle::test
