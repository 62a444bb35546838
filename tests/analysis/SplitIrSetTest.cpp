/*
 * Tests the split impulse-response set helpers. These cover how file-name stems are normalised and
 * how a channel suffix is parsed into a role, stem and display name. They also cover keeping one
 * part per role in loudspeaker order, finding the set that holds a file or a folder on disk, and
 * the stereo gains per role. Cases that need files on disk write real ones into an IrTestFolder,
 * because parsing is expected to reject a name whose file does not exist.
 */
#include "analysis/SplitIrSet.h"
#include "analysis/IrFileStem.h"
#include "analysis/SplitChannelRole.h"
#include "tests/analysis/IrTestFolder.h"
#include "tests/support/TestAudioFiles.h"

#include <gtest/gtest.h>

namespace tarnwhistle
{
namespace
{

using test::IrTestFolder;

// One channel of 64 samples of decaying noise at 48 kHz; an ASSERT failure here ends only this
// helper, not the calling test.
void writeMono(const IrTestFolder& folder, const juce::String& name)
{
    ASSERT_TRUE(
        test::writeTestAudioFile(folder.file(name), test::makeDecayingNoise(1, 64, 48000.0, 0.01), 48000.0));
}

// File names of the parts in their given order, so the tests can compare the order as well as the
// contents.
juce::StringArray fileNames(const std::vector<SplitIrPart>& parts)
{
    juce::StringArray names;
    for (const auto& part : parts)
        names.add(part.file.getFileName());
    return names;
}

TEST(IrFileStem, NormalisesSeparatorsBracketsAndCase)
{
    // Brackets, dots, dashes, spaces and tabs collapse into single underscores and the text is
    // lower-cased. Leading and trailing underscores are dropped, so a stem of only underscores
    // becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Big Hall (FR)", "big_hall_fr"},
        {"a{b}c", "a_b_c"},
        {"[Plate].v2", "plate_v2"},
        {"__X--Y..z__", "x_y_z"},
        {"  Room  ", "room"},
        {"\tcave\t", "cave"},
        {"___", ""},
        {"", ""},
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ(normaliseIrFileStem(text), expected) << "text: " << text;

    // Going by these two cases, outer underscores go before surrounding spaces are trimmed. The
    // underscores in " _x_ " sit inside the spaces, so they stay.
    EXPECT_EQ(trimUnderscores("__ a_b __"), "a_b");
    EXPECT_EQ(trimUnderscores(" _x_ "), "_x_");
}

struct ParseCase
{
    const char* fileName;
    bool isPart;
    int role;
    const char* stem;
    const char* displayName;
};

TEST(SplitIrSet, RecognisesChannelSuffixes)
{
    // Some names are not parts: "left.wav" and "_l.wav" lack a stem, "hall.wav" lacks a channel
    // suffix, and ".txt" is not taken. Suffixes may be words ("front_left"), letters ("L", "ls",
    // "rb") or a bracketed "(FR)", in any case. Everything before the suffix becomes the stem, so
    // "room_side_l" gives stem "room_side".
    const ParseCase cases[] = {
        {"x_left.wav", true, 0, "x", "X"},
        {"left.wav", false, 0, "", ""},
        {"hall_front_left.wav", true, 0, "hall", "Hall"},
        {"hall_front_right.aiff", true, 1, "hall", "Hall"},
        {"Big Hall (FR).wav", true, 1, "big_hall", "Big Hall"},
        {"big-hall.SURROUND.left.WAV", true, 4, "big_hall", "Big Hall"},
        {"vault_rear_right.flac", true, 7, "vault", "Vault"},
        {"vault_center.aif", true, 2, "vault", "Vault"},
        {"vault_sub.wav", true, 3, "vault", "Vault"},
        {"vault_lfe.wav", true, 3, "vault", "Vault"},
        {"vault_ls.wav", true, 4, "vault", "Vault"},
        {"vault_rs.wav", true, 5, "vault", "Vault"},
        {"vault_lb.wav", true, 6, "vault", "Vault"},
        {"vault_rb.wav", true, 7, "vault", "Vault"},
        {"Room_L.wav", true, 0, "room", "Room"},
        {"Room_R.wav", true, 1, "room", "Room"},
        {"room_c.wav", true, 2, "room", "Room"},
        {"room_side_l.wav", true, 0, "room_side", "Room Side"},
        {"_l.wav", false, 0, "", ""},
        {"hall.wav", false, 0, "", ""},
        {"hall_l.txt", false, 0, "", ""},
    };

    IrTestFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fileName);
        const auto file = folder.file(c.fileName);
        // The file only has to exist; its text is not audio, so parsing is expected to go by the
        // name alone.
        ASSERT_TRUE(file.replaceWithText("not read here"));

        SplitIrPart part;
        ASSERT_EQ(parseSplitIrFileName(file, part), c.isPart);
        if (c.isPart)
        {
            EXPECT_EQ(part.file, file);
            EXPECT_EQ(part.role, c.role);
            EXPECT_EQ(part.stem, c.stem);
            EXPECT_EQ(part.displayName, c.displayName);
        }
        file.deleteFile();
    }

    SplitIrPart part;
    // A well-formed name is still refused when no file exists there.
    EXPECT_FALSE(parseSplitIrFileName(folder.file("absent_l.wav"), part));
}

TEST(SplitIrSet, KeepsOnePartPerRoleInLoudspeakerOrder)
{
    // These paths under /irs are never created: choosing parts by role works on the records alone.
    const auto part = [](const char* name, int role) {
        return SplitIrPart{juce::File("/irs").getChildFile(name), role, "hall", "Hall"};
    };

    // Three parts share role 0, and only Hall_L.wav of them remains. Role 12 is out of range and
    // is dropped. The rest come out in role order 0, 1, 2, 4, 7, whatever order they were given
    // in.
    const auto unique = uniqueSplitPartsByRole(
        {part("hall_br.wav", 7), part("hall_left.wav", 0), part("hall_c.wav", 2), part("hall_x.wav", 12),
         part("hall_r.wav", 1), part("hall_l.wav", 0), part("Hall_L.wav", 0), part("hall_sl.wav", 4)});

    EXPECT_EQ(fileNames(unique),
              juce::StringArray({"Hall_L.wav", "hall_r.wav", "hall_c.wav", "hall_sl.wav", "hall_br.wav"}));

    // Roles outside 0 to 7 sort as 0; valid roles sort by their own number.
    EXPECT_EQ(splitRoleSortOrder(-3), 0);
    EXPECT_EQ(splitRoleSortOrder(8), 0);
    EXPECT_EQ(splitRoleSortOrder(5), 5);

    // A group of one part comes back empty, whether it is filtered by an empty name or by its own
    // display name.
    EXPECT_TRUE(filterSplitGroup({part("hall_l.wav", 0)}, "").empty());
    EXPECT_TRUE(filterSplitGroup({part("hall_l.wav", 0)}, "Hall").empty());
}

TEST(SplitIrSet, FindsTheSetOfAFileOrFolder)
{
    IrTestFolder folder;
    // notes.wav has no suffix and hall_l.wav is a set of one, so only the two Room files form a
    // group.
    for (const auto* name : {"Room_L.wav", "Room_R.wav", "notes.wav", "hall_l.wav"})
        writeMono(folder, name);

    const auto expected = juce::StringArray({"Room_L.wav", "Room_R.wav"});
    // Starting from one member or from the folder finds the same set, listed left before right by
    // role.
    EXPECT_EQ(fileNames(findSplitIrGroup(folder.file("Room_R.wav"))), expected);
    EXPECT_EQ(fileNames(findSplitIrGroup(folder.folder())), expected);

    // A file outside every set, and a set of one, have no group.
    EXPECT_TRUE(findSplitIrGroup(folder.file("notes.wav")).empty());
    EXPECT_TRUE(findSplitIrGroup(folder.file("hall_l.wav")).empty());
}

TEST(SplitIrSet, AFolderChoosesItsOneLargestSet)
{
    IrTestFolder folder;
    // Two sets of two tie in the folder, so the folder has no single largest set and gives
    // nothing. A file still finds its own set.
    for (const auto* name : {"mixed/a_l.wav", "mixed/a_r.wav", "mixed/b_l.wav", "mixed/b_r.wav"})
        writeMono(folder, name);

    const auto mixed = folder.file("mixed");
    EXPECT_TRUE(findSplitIrGroup(mixed).empty());
    EXPECT_EQ(fileNames(findSplitIrGroup(mixed.getChildFile("b_l.wav"))),
              juce::StringArray({"b_l.wav", "b_r.wav"}));

    writeMono(folder, "mixed/b_c.wav");
    EXPECT_EQ(fileNames(findSplitIrGroup(mixed)), juce::StringArray({"b_l.wav", "b_r.wav", "b_c.wav"}));

    // A folder named after one of its sets takes that set, even a smaller one.
    ASSERT_TRUE(mixed.moveFileTo(folder.file("A")));
    // The folder is renamed "A". It then takes the a set, although the b set now has three parts.
    EXPECT_EQ(fileNames(findSplitIrGroup(folder.file("A"))), juce::StringArray({"a_l.wav", "a_r.wav"}));
}

TEST(SplitChannelRole, GainsPlaceEachRole)
{
    // Left and right gain for roles 0 to 7, indexed by role.
    const float expected[8][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.7f, 0.7f},  {0.42f, 0.42f},
                                  {0.6f, 0.0f}, {0.0f, 0.6f}, {0.45f, 0.0f}, {0.0f, 0.45f}};

    for (int role = 0; role < 8; ++role)
    {
        EXPECT_FLOAT_EQ(splitRoleGains(role).left, expected[role][0]) << role;
        EXPECT_FLOAT_EQ(splitRoleGains(role).right, expected[role][1]) << role;
    }

    // Roles out of range get no signal in either channel.
    EXPECT_EQ(splitRoleGains(8).left + splitRoleGains(8).right, 0.0f);
    EXPECT_EQ(splitRoleGains(-1).left + splitRoleGains(-1).right, 0.0f);
}

} // namespace
} // namespace tarnwhistle
