#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace tarnwhistle
{

/** The one place that reads a folder's names, and the one that removes a tree.

    On Linux a file name is bytes, and anyone can hand us a folder (an IR pack, a
    copied data folder) whose names are not UTF-8. The framework's own listing
    turns each name into text with a constructor that sizes its buffer for the
    decoded text and then copies the raw bytes, so a name made of overlong forms
    writes past that buffer. Here a name becomes text only after the strict UTF-8
    check; any other name is left out, as an entry that cannot be read is, and
    both are reported with the listing. */
class FolderLister
{
public:
    struct Entry
    {
        juce::String name;
        juce::File file;
        bool isLink = false;        // the name itself is a symbolic link
        bool isFolder = false;      // after following a link
        bool isRegularFile = false; // after following a link; a broken link is neither
    };

    /** A name the listing holds no entry for. */
    struct LeftOut
    {
        juce::String name; // as escapedName writes it
        int error = 0;     // why it could not be looked at; 0 for a name that is not UTF-8
    };

    struct Listing
    {
        std::vector<Entry> entries;

        /** False when the system reported an error: the folder is there but
            could not be opened, reading it stopped part-way, or an entry in it
            could not be looked at. The entries are then not the whole folder,
            and nothing may take them for it. A folder that is not there, or a
            file that is not a folder, lists as complete and empty. A name that
            is not UTF-8 leaves the listing complete: no text names that file,
            so nothing of ours can be it. */
        bool complete = true;

        /** The error that kept the folder from being opened or read to its end; 0 when none did. */
        int error = 0;

        /** Every name that is not UTF-8, and every entry that could not be looked at. */
        std::vector<LeftOut> leftOut;
    };

    /** The entries of folder (a link to a folder is listed through), in the order
        the system gives them, without "." and "..". */
    static Listing list(const juce::File& folder);

    /** One name in a folder read by its descriptor: the name's raw bytes and
        what the name itself is (a link is not followed). */
    struct RawEntry
    {
        std::string name;
        struct stat info
        {
        };
        int error = 0; // why the name could not be looked at; info is then unset
    };

    struct RawListing
    {
        std::vector<RawEntry> entries;

        /** The error that kept the folder from being read to its end; 0 when none did. */
        int error = 0;
    };

    /** Every name in the folder open as folderFd, without "." and "..", read
        whole before any is looked at; a name gone meanwhile is left out. For a
        walk that opens each entry relative to its folder, so that nothing
        swapped in by path is followed. The descriptor stays the caller's. */
    static RawListing listRaw(int folderFd);

    /** The file called name inside folder. Unlike getChildFile, a name that starts
        with "~" or holds ".." stays one name inside folder. A name that could
        lead anywhere else (empty, ".", "..", or holding "/") gives juce::File(). */
    static juce::File childOf(const juce::File& folder, const juce::String& name);

    /** Removes target and, when it is a real folder, everything below it. Works on
        the raw names, so a name that is not UTF-8 goes too. A link is removed
        itself, never followed, and a disk mounted below target is left as it
        is, with the folder it is mounted on. True when nothing of target is
        left (also when there was nothing); false when something stays, e.g.
        nesting deeper than maxRemovalDepth, a mount, or a folder that could
        not be read whole, and for a target named "." or "..", which would
        lead to a folder above it. */
    static bool removeTree(const juce::File& target);

    /** True when the item name in the folder open as folderFd is the root of
        a mount: another disk, or another place of one, shown there. A removal
        never goes into one; what it holds is not the folder's. */
    static bool isMountRoot(int folderFd, const char* name);

    /** A name that stays one entry of the folder it is joined to. */
    static bool isPlainName(const juce::String& name);

    /** Each level below target holds one descriptor while its contents go; a
        hostile tree can be nested far deeper than anything we write. */
    static constexpr int maxRemovalDepth = 128;
};

} // namespace tarnwhistle
