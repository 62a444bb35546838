#include "library/LegacyCopyNote.h"

#include "library/LegacyCopyRules.h"
#include "records/OwnedDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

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

/** Up to share bytes of fd into bytes, no further than the first of them
    that differs from the header's first line: a file of the user's costs
    only what tells it from a note. False when it differs, or the read
    failed. */
bool readStart(int fd, std::size_t share, std::string& bytes)
{
    char chunk[16384];
    while (bytes.size() < share)
    {
        auto wanted = std::min(sizeof(chunk), share - bytes.size());
        if (bytes.size() < firstLine.size())
            wanted = std::min(wanted, firstLine.size() - bytes.size());
        const auto got = ::read(fd, chunk, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        const auto seen = std::min(bytes.size(), firstLine.size());
        if (bytes.compare(0, seen, firstLine, 0, seen) != 0)
            return false;
    }
    return true;
}

/** The note at name in root (open as rootFd), counted, when it is ours and
    names anything. Only what was a regular file when looked at is opened,
    and without waiting and without following a link: something swapped in
    since (a pipe would block the window for ever) is not read. It reads its
    own share and what is left of shared, and takes from shared what it read
    beyond its own. */
std::optional<LegacyCopyNote> readNote(const juce::File& root, int rootFd, const juce::String& name,
                                       std::size_t& shared)
{
    struct stat info = {};
    if (::fstatat(rootFd, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const OwnedDescriptor fd(
        ::openat(rootFd, name.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;

    // A note that fills its share may go on past it: not read whole. At the
    // read limit, one byte more than is counted tells just that.
    const auto limit = static_cast<std::size_t>(legacyCopyNoteReadLimit);
    const auto own = static_cast<std::size_t>(legacyCopyNoteNameReadLimit);
    const auto share = std::min(limit + 1, own + shared);
    std::string bytes;
    const auto begunAsANote = readStart(fd.get(), share, bytes);
    shared -= bytes.size() > own ? bytes.size() - own : 0;
    if (!begunAsANote)
        return std::nullopt;

    LegacyCopyNote note;
    note.file = root.getChildFile(name);
    note.readWhole = bytes.size() < share;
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

/** The note's name that the data folder's place file holds, when it holds
    one of them past the names a look goes to and nothing else; else empty.
    The file is the user's to change like any other. */
juce::String placedNoteName(int rootFd)
{
    const OwnedDescriptor fd(
        ::openat(rootFd, legacyCopyNotePlaceName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info = {};
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    char bytes[128];
    const auto got = ::read(fd.get(), bytes, sizeof(bytes));
    if (got <= 0 || got == static_cast<ssize_t>(sizeof(bytes)))
        return {};
    const auto text = juce::String::fromUTF8(bytes, static_cast<int>(got));
    const auto number =
        text.fromFirstOccurrenceOf(legacyCopyNoteName(1).dropLastCharacters(4) + " ", false, false)
            .upToLastOccurrenceOf(".txt", false, false);
    if (number.isEmpty() || number.length() > 9 || !number.containsOnly("0123456789"))
        return {};
    const auto numbered = number.getIntValue();
    return numbered > legacyCopyNoteLastNumber && text == legacyCopyNoteName(numbered) ? text
                                                                                       : juce::String();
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
    // Followed when the root is a link: the user may keep the data on another disk.
    const OwnedDescriptor rootFd(
        ::open(root.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.isOpen())
        return std::nullopt;

    auto shared = static_cast<std::size_t>(legacyCopyNoteReadLimit) + 1;
    // A note the copy placed past the names looked at says where it is.
    if (const auto placed = placedNoteName(rootFd.get()); placed.isNotEmpty())
        if (auto note = readNote(root, rootFd.get(), placed, shared))
            return note;
    for (int number = 1; number <= legacyCopyNoteLastNumber; ++number)
        if (auto note = readNote(root, rootFd.get(), legacyCopyNoteName(number), shared))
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
