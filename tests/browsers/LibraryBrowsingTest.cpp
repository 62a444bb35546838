// Search, the two sort orders, card colours, usability and what a drop captures.

#include "browsers/CaptureDrop.h"
#include "browsers/LibraryBrowsing.h"
#include "look/Palette.h"
#include "tests/browsers/BrowserTestSupport.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestAudioFiles.h"

namespace tarnwhistle::test
{
namespace
{
// Takes the entries by value, so each case sorts its own copy of the same four entries; the IR
// comparator is used when ir is true, and the names come back in sorted order.
juce::StringArray sorted(juce::Array<LibraryEntry> entries, bool ir, int mode)
{
    sortEntries(entries, ir ? irLibrarySortLess : librarySortLess, mode);
    return namesIn(entries);
}
} // namespace

TEST(LibraryBrowsing, searchFindsOnePieceInAnyOfSixTexts)
{
    // Each of the first three entries has "hall" in a different text and a different case: "Hall"
    // in the family, "HALL" in the notes, and "hallway" in the tags, which matches as a substring.
    auto byFamily = makeEntry("One", "Hall");
    auto byNotes = makeEntry("Two", "Room");
    byNotes.profile.analysisNotes = "Bright HALL bloom";
    auto byTags = makeEntry("Three", "Plate");
    byTags.tags = {"wood", "hallway"};
    auto bySource = makeEntry("Four", "Plate");
    bySource.sourceName = "church.wav";
    const auto named = makeEntry("Hall Big", "Room");

    for (const auto& entry : {byFamily, byNotes, byTags})
        EXPECT_TRUE(entryMatchesSearch(entry, "hall")) << entry.name;
    // "church.wav" holds no "hall", while the trimmed and case-folded "  CHURCH " finds it.
    EXPECT_FALSE(entryMatchesSearch(bySource, "hall"));
    EXPECT_TRUE(entryMatchesSearch(bySource, "  CHURCH "));
    // "Hall Big" holds both words but not "big hall" in that order, so the query is matched whole
    // and not word by word; a blank query matches every entry.
    EXPECT_FALSE(entryMatchesSearch(named, "big hall"));
    EXPECT_TRUE(entryMatchesSearch(named, "   "));
}

// Name order compares code points after lower-casing, so "item 10" sorts before "item 9" because
// '1' is below '9'.
TEST(LibraryBrowsing, sortOrdersCompareLowerCasedCodePointsThenFallBack)
{
    const auto alpha = makeEntry("alpha", "Room", LibraryEntryStatus::active, 10, 0.5f, 1.0f);
    const auto beta = makeEntry("Beta", "Hall", LibraryEntryStatus::active, 30, 0.5f, 1.0f);
    const auto item10 = makeEntry("Item 10", "Plate", LibraryEntryStatus::active, 20, 0.9f, 3.0f, true);
    const auto item9 = makeEntry("Item 9", "hall", LibraryEntryStatus::active, 40, 0.2f, 1.0f);
    const juce::Array<LibraryEntry> entries{alpha, beta, item10, item9};

    struct Case
    {
        bool irLibrary;
        int mode;
        juce::StringArray expected;
    };
    // Recent goes 40, 30, 20, 10. The family tie "Hall"/"hall" and the 0.5 confidence tie are
    // broken as the names sort. Among the IR sorts, Item 10 leads with 3.0 or with its set flag,
    // and the three tied entries then follow the recent order.
    const Case cases[] = {
        {false, librarySortRecent, {"Item 9", "Beta", "Item 10", "alpha"}},
        {false, librarySortName, {"alpha", "Beta", "Item 10", "Item 9"}},
        {false, librarySortFamily, {"Beta", "Item 9", "Item 10", "alpha"}},
        {false, librarySortConfidence, {"Item 10", "alpha", "Beta", "Item 9"}},
        {true, irSortTailLength, {"Item 10", "Item 9", "Beta", "alpha"}},
        {true, irSortFavourite, {"Item 10", "Item 9", "Beta", "alpha"}},
        {true, irSortConfidence, {"Item 10", "alpha", "Beta", "Item 9"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(entries, c.irLibrary, c.mode), c.expected) << c.irLibrary << " mode " << c.mode;
}

TEST(LibraryBrowsing, cardColourFollowsStatusThenTheFirstFamilyWordFound)
{
    struct Case
    {
        const char* family;
        LibraryEntryStatus status;
        juce::Colour expected;
    };
    // Review and archived entries take their status colour whatever the family says. Active ones
    // are matched ignoring case: "room ambient" gets the room colour, not the ambient one, and an
    // empty family falls back to the same colour as room.
    const Case cases[] = {
        {"Big HALL", LibraryEntryStatus::active, titleColour},
        {"room ambient", LibraryEntryStatus::active, trackColour},
        {"Plate", LibraryEntryStatus::active, plateColour},
        {"chamber", LibraryEntryStatus::active, chamberColour},
        {"Ambient wash", LibraryEntryStatus::active, accentColour},
        {"", LibraryEntryStatus::active, trackColour},
        {"Plate", LibraryEntryStatus::review, accentColour},
        {"Plate", LibraryEntryStatus::archived, mutedTextColour},
    };
    for (const auto& c : cases)
        EXPECT_EQ(familyColourForEntry(makeEntry("x", c.family, c.status)), c.expected) << c.family;
}

TEST(LibraryBrowsing, anEntryIsUsableFromConfidencePointTwoEightWithAFamily)
{
    // 0.28 is the inclusive lower bound: 0.27 fails and 0.28 passes.
    EXPECT_FALSE(isUsableCapture(makeEntry("x", "Hall", LibraryEntryStatus::active, 1, 0.27f)));
    EXPECT_TRUE(isUsableCapture(makeEntry("x", "Hall", LibraryEntryStatus::active, 1, 0.28f)));
    // The family is cleared after creation, so the entry has no family name at all; once it is
    // named "Room", the entry is usable again.
    auto noFamily = makeEntry("x", "  ", LibraryEntryStatus::active, 1, 0.9f);
    noFamily.profile.familyName = {};
    EXPECT_FALSE(isUsableCapture(noFamily));
    noFamily.profile.familyName = "Room";
    EXPECT_TRUE(isUsableCapture(noFamily));
    // A profile marked invalid is rejected even though it has a family.
    auto invalid = makeEntry("x", "Hall");
    invalid.profile.valid = false;
    EXPECT_FALSE(isUsableCapture(invalid));
}

TEST(CaptureDrop, aDropCapturesTheFirstFolderOrJustTheDroppedFilesOfOneFolder)
{
    TemporaryHome home;
    const auto a = home.folder().getChildFile("a");
    const auto b = home.folder().getChildFile("b");
    const auto noise = makeDecayingNoise(2, 4800, 48000.0, 0.3);
    // Folder a holds two WAVs and a FLAC, b holds one AIFF, and a also gets a text file next to
    // them.
    for (const auto& file : {a.getChildFile("one.wav"), a.getChildFile("two.WAV"), a.getChildFile("three.flac"),
                             b.getChildFile("four.aif")})
        ASSERT_TRUE(writeTestAudioFile(file, noise, 48000.0, file.hasFileExtension("wav") ? 32 : 24));
    const auto text = a.getChildFile("notes.txt");
    ASSERT_TRUE(text.replaceWithText("hello"));

    const auto path = [](const juce::File& f) { return f.getFullPathName(); };
    using Kind = CaptureDropPlan::Kind;

    // Neither a non-audio file nor a path that does not exist draws interest in the drag.
    EXPECT_FALSE(isInterestedInFileDrag({path(text), path(a.getChildFile("missing.wav"))}));
    EXPECT_EQ(planCaptureDrop({path(text)}).kind, Kind::nothing);

    // A folder in the drop wins over the files. The first folder listed, b, is taken even though a
    // file of a comes first and a is dropped too.
    const auto folderAndFiles = planCaptureDrop({path(a.getChildFile("one.wav")), path(b), path(a)});
    EXPECT_EQ(folderAndFiles.kind, Kind::folder);
    EXPECT_EQ(folderAndFiles.folder, b);

    // Dropped audio files from one folder are captured alone: the text file and the undropped
    // three.flac are left out, leaving 2 files.
    const auto sameFolder =
        planCaptureDrop({path(a.getChildFile("one.wav")), path(a.getChildFile("two.WAV")), path(text)});
    EXPECT_EQ(sameFolder.kind, Kind::files);
    EXPECT_EQ(sameFolder.folder, a);
    EXPECT_EQ(sameFolder.files.size(), 2) << "three.flac was not dropped and stays out";

    // Files from two folders fall back to the first file only.
    const auto twoFolders = planCaptureDrop({path(b.getChildFile("four.aif")), path(a.getChildFile("one.wav"))});
    EXPECT_EQ(twoFolders.kind, Kind::singleFile);
    EXPECT_EQ(twoFolders.files.getFirst(), b.getChildFile("four.aif"));
    // A folder in the drop is enough to draw interest, even alongside a non-audio file.
    EXPECT_TRUE(isInterestedInFileDrag({path(text), path(b)}));
}

} // namespace tarnwhistle::test
