#include "library/LegacyCopyNote.h"

#include "library/LegacyCopyRules.h"
#include "records/FolderLister.h"
#include "records/OwnedDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
// The header, around the older folder's path.
constexpr std::string_view headerOpening =
    "Tarnwhistle copied its older data folder into this one, except for what is listed below.\n"
    "All of it is still in the older folder, which was left as it was:\n\n"
    "    ";
constexpr std::string_view headerClosing =
    "\n\n"
    "To bring an item over, copy it by hand from there to the same place in this folder.\n"
    "In a name, \\x and two hex digits stand for one byte that is not shown as text;\n"
    "a backslash in a name is written \\x5C.\n\n";
constexpr std::string_view firstLine = headerOpening.substr(0, headerOpening.find('\n'));

/** 1 for the note's own name, n for "... n.txt" as the copy numbers it, 0
    for any other name. */
int noteNumberOf(const juce::String& name)
{
    const auto stem = legacyCopyNoteName(1).dropLastCharacters(4) + " ";
    const auto digits =
        name.fromFirstOccurrenceOf(stem, false, false).upToLastOccurrenceOf(".txt", false, false);
    // Nine digits stay within an int; no copy numbers that far.
    const auto number = digits.length() <= 9 && digits.containsOnly("0123456789") ? digits.getIntValue() : 0;
    return name == legacyCopyNoteName(1) ? 1 : number >= 2 && name == legacyCopyNoteName(number) ? number : 0;
}

juce::int64 nanosecondsOf(const struct timespec& time)
{
    return static_cast<juce::int64>(time.tv_sec) * 1000000000 + static_cast<juce::int64>(time.tv_nsec);
}

void stamp(LegacyCopyNote& note, const struct stat& info)
{
    note.device = static_cast<juce::int64>(info.st_dev);
    note.inode = static_cast<juce::int64>(info.st_ino);
    note.size = static_cast<juce::int64>(info.st_size);
    note.modifiedNanoseconds = nanosecondsOf(info.st_mtim);
}

/** Lines that hold anything but blanks; the last may lack its line break. */
int countItemLines(std::string_view text)
{
    int count = 0;
    bool holdsAnything = false;
    for (const auto c : text)
    {
        if (c == '\n')
        {
            count += holdsAnything ? 1 : 0;
            holdsAnything = false;
        }
        else if (c != ' ' && c != '\t')
        {
            holdsAnything = true;
        }
    }
    return count + (holdsAnything ? 1 : 0);
}

/** The note at file, counted, when it is ours and names anything. Opened
    without waiting and without following a link: something swapped in for
    the regular file the listing saw (a pipe would block the window for ever)
    is not read. */
std::optional<LegacyCopyNote> readNote(const juce::File& file)
{
    const OwnedDescriptor fd(::open(file.getFullPathName().toRawUTF8(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info = {};
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;

    // One byte past the limit tells a note that is longer.
    const auto limit = static_cast<std::size_t>(legacyCopyNoteReadLimit);
    std::string bytes;
    char chunk[16384];
    while (bytes.size() <= limit)
    {
        const auto wanted = std::min(sizeof(chunk), limit + 1 - bytes.size());
        const auto got = ::read(fd.get(), chunk, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        // A file of the user's is not read past its first line.
        if (bytes.size() >= firstLine.size() && bytes.compare(0, firstLine.size(), firstLine) != 0)
            return std::nullopt;
    }

    LegacyCopyNote note;
    note.file = file;
    note.readWhole = bytes.size() <= limit;
    bytes.resize(std::min(bytes.size(), limit));
    // An editor may have saved it with the line ends of another system.
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
    if (bytes.compare(0, headerOpening.size(), headerOpening) != 0)
        return std::nullopt;
    const auto closing = bytes.find(headerClosing, headerOpening.size());
    if (closing == std::string::npos)
        return std::nullopt;
    note.items = countItemLines(std::string_view(bytes).substr(closing + headerClosing.size()));
    if (note.items == 0)
        return std::nullopt;
    stamp(note, info);
    return note;
}
} // namespace

juce::String legacyCopyNoteText(const juce::File& olderFolder, const juce::String& lines)
{
    juce::String text;
    text << juce::String(headerOpening.data(), headerOpening.size()) << olderFolder.getFullPathName()
         << juce::String(headerClosing.data(), headerClosing.size()) << lines;
    return text;
}

std::optional<LegacyCopyNote> findLegacyCopyNote(const juce::File& root)
{
    std::vector<std::pair<int, juce::File>> candidates;
    for (const auto& entry : FolderLister::list(root).entries)
        if (const auto number = noteNumberOf(entry.name); number != 0 && !entry.isLink && entry.isRegularFile)
            candidates.emplace_back(number, entry.file);
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    for (const auto& [number, file] : candidates)
        if (auto note = readNote(file))
            return note;
    return std::nullopt;
}

bool legacyCopyNoteIsUnchanged(const LegacyCopyNote& note)
{
    struct stat info = {};
    if (::lstat(note.file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    LegacyCopyNote now;
    stamp(now, info);
    return now.device == note.device && now.inode == note.inode && now.size == note.size &&
           now.modifiedNanoseconds == note.modifiedNanoseconds;
}

} // namespace tarnwhistle
