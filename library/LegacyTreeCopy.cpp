/*
 * Copies, or only measures, the real folders and regular files below an older folder, depth first:
 * copy keeps a stack of folder paths, each a list of Steps holding the name, device, inode and
 * mode seen in the listing. copyFolder reopens a folder from the top name by name, checking each
 * step's identity, makes its counterpart in the target, lists it, and hands each entry to
 * copyEntry. copyEntry either names the entry as left behind, adds it to the need (when measure
 * has set measured), copies a file, or pushes a folder's path. setDisk must come first, since
 * neverFitsBecause and bytesOnDisk read dataDisk; each walk clears what was left behind.
 */
#include "library/LegacyTreeCopy.h"

#include "library/CheckedFileWrites.h"
#include "records/EscapedName.h"
#include "records/OutsideText.h"
#include "records/OwnedDescriptor.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
juce::String escaped(const std::string& raw)
{
    return escapedName(raw.data(), raw.size());
}

constexpr const char* changedMeanwhile = "changed while it was copied";
constexpr const char* largerThanAFile = "is larger than the data folder's disk takes for one file";

/** Past the process's own file-size limit, in the system's words. */
juce::String pastTheProcessLimit()
{
    // The system's wording for EFBIG, used both when a listed size is already past the limit and
    // when a write met it.
    return withSystemReason("could not be written", EFBIG);
}

// Each step's escaped name followed by "/": steps Library and Old give "Library/Old/", and the
// empty path gives an empty string.
template <typename FolderPath> juce::String shown(const FolderPath& path)
{
    juce::String text;
    for (const auto& step : path)
        text << escaped(step.name) << "/";
    return text;
}

// True only when the open descriptor is still the device and inode the listing saw; otherwise the
// entry was swapped meanwhile.
bool isSameEntry(int fd, dev_t device, ino_t inode)
{
    struct stat opened = {};
    return ::fstat(fd, &opened) == 0 && opened.st_dev == device && opened.st_ino == inode;
}

// Matched by device and inode, not by path, so a folder reached under another name is still
// recognised.
bool isAmong(const struct stat& info, const std::vector<struct stat>& folders)
{
    return std::any_of(folders.begin(), folders.end(),
                       [&info](const struct stat& folder)
                       { return folder.st_dev == info.st_dev && folder.st_ino == info.st_ino; });
}

juce::String whatItIs(const FolderLister::RawEntry& entry, int sourceFd)
{
    const auto mode = entry.info.st_mode;
    if (S_ISLNK(mode))
    {
        // Where it points is only read, never followed.
        std::string target(static_cast<std::size_t>(entry.info.st_size > 0 ? entry.info.st_size : 0) + 256,
                           '\0');
        const auto length = ::readlinkat(sourceFd, entry.name.c_str(), target.data(), target.size());
        if (length < 0)
            return "is a link, which is not followed";
        target.resize(static_cast<std::size_t>(length));
        return "is a link to " + escaped(target) + ", which is not followed";
    }
    if (S_ISFIFO(mode))
        return "is a named pipe";
    if (S_ISSOCK(mode))
        return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device";
    return "is neither a file nor a folder";
}
} // namespace

int LegacyTreeCopy::measure(int sourceFd, const std::vector<struct stat>& notInto, Need& need)
{
    // A non-null measured turns copyEntry to counting. It is cleared afterwards so that a later
    // copy writes. need is added to, never reset.
    measured = &need;
    const auto error = copy(sourceFd, -1, notInto);
    measured = nullptr;
    return error;
}

int LegacyTreeCopy::copy(int sourceTop, int targetTop, const std::vector<struct stat>& notInto)
{
    left.clear();
    excluded = notInto;
    // Asked once a walk: it is the same for every file, and a walk may meet
    // thousands of them.
    fileSizeLimit = processFileSizeLimit();
    struct stat top = {};
    // When the top itself is excluded, one "./" entry is all that is left behind and nothing is
    // walked. A failed fstat skips this check.
    if (::fstat(sourceTop, &top) == 0 && isAmong(top, excluded))
    {
        leave("./", "is the data folder itself, which is not copied into itself");
        return 0;
    }

    // Folders waiting to be copied, each as the names that lead to it.
    pending.assign(1, FolderPath{});
    while (!pending.empty())
    {
        const auto path = std::move(pending.back());
        pending.pop_back();
        // The first failure of the copy's own ends the walk; the folders and files already made
        // stay.
        if (const auto error = copyFolder(sourceTop, targetTop, path))
            return error;
    }
    return 0;
}

void LegacyTreeCopy::leaveAll(int error)
{
    leave("./", withSystemReason("could not be opened", error));
}

int LegacyTreeCopy::copyFolder(int sourceTop, int targetTop, const FolderPath& path)
{
    const auto named = shown(path);
    OwnedDescriptor source(-1);
    for (const auto& step : path)
    {
        int failure = 0;
        // A step the older folder will not give is left behind with failure still 0, so this
        // folder is skipped and the walk goes on. Only a shortage ends it.
        source.reset(
            openListed(source.isOpen() ? source.get() : sourceTop, step, O_DIRECTORY, named, failure));
        if (!source.isOpen())
            return failure;
    }

    // The copy's own folders down to this one's, which is made only now that
    // what it copies could be opened.
    OwnedDescriptor target(-1);
    // Skipped when measuring (targetTop -1). Only the last step is made here, because its parents
    // were made when their own folders were copied.
    for (std::size_t i = 0; targetTop >= 0 && i < path.size(); ++i)
    {
        const auto* name = path[i].name.c_str();
        const auto parentFd = target.isOpen() ? target.get() : targetTop;
        if (i + 1 == path.size())
        {
            // If the disk refuses the name, leaveRefusedName may name it and return 0, and then
            // nothing below this folder is copied.
            if (::mkdirat(parentFd, name, S_IRWXU) != 0)
                return leaveRefusedName(parentFd, named, errno);
            // A disk that keeps no permission bits keeps its own.
            if (::fchmodat(parentFd, name, path[i].mode, 0) != 0 && !diskDoesNotDo(errno))
                return errno;
        }
        target.reset(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target.isOpen())
            return errno;
    }
    const auto sourceFd = source.isOpen() ? source.get() : sourceTop;
    const auto targetFd = target.isOpen() ? target.get() : targetTop;

    // What could be listed is copied all the same: one unreadable name must not
    // keep the rest of the older library from the user.
    const auto listing = FolderLister::listRaw(sourceFd);
    // A shortage always ends the copy. At the top, any listing error but a lasting refusal ends it
    // too. Below the top, the error is named and the partial listing is copied.
    if (isShortage(listing.error) ||
        (path.empty() && listing.error != 0 && !olderFolderRefuses(listing.error)))
        return listing.error;
    if (listing.error != 0)
        leave(path.empty() ? juce::String("./") : named,
              withSystemReason("could not be read to its end", listing.error) +
                  "; what could be read of it was copied");

    for (const auto& entry : listing.entries)
        if (const auto error = copyEntry(sourceFd, targetFd, entry, path))
            return error;
    return 0;
}

int LegacyTreeCopy::copyEntry(int sourceFd, int targetFd, const FolderLister::RawEntry& entry,
                              const FolderPath& path)
{
    const auto& name = entry.name;
    // An entry that could not be looked at is never taken as a folder, so its shown name gets no
    // trailing "/".
    const bool isFolder = entry.error == 0 && S_ISDIR(entry.info.st_mode);
    const auto named = shown(path) + escaped(name) + (isFolder ? "/" : "");

    // The checks run in order and the first that matches gives the reason. A file that can never
    // fit is therefore named and not counted in the need, and a folder is checked against excluded
    // before its depth.
    if (isShortage(entry.error))
        return entry.error;
    if (entry.error != 0)
        leave(named, withSystemReason("could not be looked at", entry.error));
    else if (!isStrictUtf8(name.data(), name.size()))
        leave(named, "its name is not valid UTF-8");
    else if (path.empty() && isLegacyCopyWorkingName(name))
        leave(named, "has a name the copy works under");
    else if (!isFolder && !S_ISREG(entry.info.st_mode))
        leave(named, whatItIs(entry, sourceFd));
    else if (const auto tooLarge = isFolder ? juce::String() : neverFitsBecause(entry.info);
             tooLarge.isNotEmpty())
        leave(named, tooLarge);
    else if (!isFolder && measured != nullptr)
        addToNeed(bytesOnDisk(entry.info));
    else if (!isFolder)
        return copyFile(sourceFd, targetFd, entry, named);
    else if (isAmong(entry.info, excluded))
        leave(named, "is the data folder, or the copy being made in it, which is not copied into itself");
    else if (static_cast<int>(path.size()) + 1 > maxFolderDepth)
        leave(named, "lies more than " + juce::String(maxFolderDepth) +
                         " folders deep, where a copy is not made; nor of what it holds");
    else
    {
        // A folder takes a block.
        if (measured != nullptr)
            addToNeed(dataDisk.blockBytes);
        auto inner = path;
        // Its device and inode are recorded so that openListed can check it is still the same
        // folder when it is reopened.
        inner.push_back({name, entry.info.st_dev, entry.info.st_ino, copiedFolderMode(entry.info)});
        pending.push_back(std::move(inner));
    }
    return 0;
}

int LegacyTreeCopy::copyFile(int sourceFd, int targetFd, const FolderLister::RawEntry& entry,
                             const juce::String& named)
{
    using Outcome = FileCopyResult::Outcome;
    const auto* name = entry.name.c_str();

    // Not blocking: a pipe swapped in for the file must not hold the thread.
    int failure = 0;
    const OwnedDescriptor in(openListed(sourceFd, {entry.name, entry.info.st_dev, entry.info.st_ino, 0},
                                        O_NONBLOCK, named, failure));
    if (!in.isOpen())
        return failure;

    // O_EXCL keeps an existing item from being written over. The file stays owner read/write until
    // its own mode is set after the bytes are in.
    OwnedDescriptor out(
        ::openat(targetFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!out.isOpen())
        return leaveRefusedName(targetFd, named, errno);

    const auto copied = copyOpenFile(in.get(), out.get());
    const auto pastLargest = copied.outcome == Outcome::targetNotWritten && isPastLargestFile(copied.error);
    // The limit is judged by the listed size, so it can tell the process's file-size limit apart
    // from the disk's largest file.
    const auto pastOurLimit = pastLargest && static_cast<juce::uint64>(entry.info.st_size) > fileSizeLimit;
    // A failed write that is not past the largest file, and any shortage, end the copy. EIO stands
    // in when no errno was kept.
    if ((copied.outcome == Outcome::targetNotWritten && !pastLargest) || isShortage(copied.error))
        return copied.error != 0 ? copied.error : EIO;
    // The copy was not made whole, so the reason is picked in this order: the process limit, the
    // disk's largest file, a read error, or a change while it was copied.
    if (!copied.wasCopied())
    {
        // A part of a file is not a copy of it: it goes, and the file is named.
        leave(named, pastOurLimit        ? pastTheProcessLimit()
                     : pastLargest       ? juce::String(largerThanAFile)
                     : copied.error != 0 ? withSystemReason("could not be read to its end", copied.error)
                                         : juce::String(changedMeanwhile));
        out.close();
        return ::unlinkat(targetFd, name, 0) == 0 ? 0 : errno;
    }

    if (::fchmod(out.get(), copiedFileMode(entry.info)) != 0 && !diskDoesNotDo(errno))
        return errno;
    // A failed close is returned as the copy's own failure.
    return out.close() ? 0 : errno;
}

int LegacyTreeCopy::openListed(int folderFd, const Step& step, int flags, const juce::String& named,
                               int& failure)
{
    OwnedDescriptor opened(
        ::openat(folderFd, step.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | flags));
    if (!opened.isOpen())
    {
        // Only a shortage is reported as failure. An error that shows the entry was swapped counts
        // as changed meanwhile, and any other error is named with the system's reason.
        const auto error = errno;
        if (isShortage(error))
            failure = error;
        else if (wasSwapped(error))
            leave(named, changedMeanwhile);
        else
            leave(named, withSystemReason("could not be opened", error));
        return -1;
    }
    if (!isSameEntry(opened.get(), step.device, step.inode))
    {
        leave(named, changedMeanwhile);
        return -1;
    }
    return opened.release();
}

void LegacyTreeCopy::addToNeed(juce::uint64 bytes)
{
    measured->bytes += bytes;
    ++measured->items;
}

juce::uint64 LegacyTreeCopy::bytesOnDisk(const struct stat& info) const
{
    // Only what the file holds of its length when it has holes and the disk
    // keeps them, as the copy does; all of it on a disk that keeps none.
    const auto length = static_cast<juce::uint64>(info.st_size);
    // Example: length 10000 with 8 blocks held (4096 bytes) on a disk keeping holes and using
    // 4096-byte blocks gives 4096. On a disk that keeps no holes it gives 10000 rounded up to
    // 12288. A block size of 0 is taken as 1.
    const auto held =
        dataDisk.keepsHoles ? juce::jmin(length, static_cast<juce::uint64>(info.st_blocks) * 512) : length;
    const auto block = juce::jmax(juce::uint64(1), dataDisk.blockBytes);
    return (held + block - 1) / block * block;
}

juce::String LegacyTreeCopy::neverFitsBecause(const struct stat& info) const
{
    const auto length = static_cast<juce::uint64>(info.st_size);
    // A disk figure of 0 means the disk does not say, so that check is skipped.
    if (length > fileSizeLimit)
        return pastTheProcessLimit();
    if (dataDisk.largestFile != 0 && length > dataDisk.largestFile)
        return largerThanAFile;
    if (dataDisk.usersBytes != 0 && bytesOnDisk(info) > dataDisk.usersBytes)
        return "is larger than all of the data folder's disk that this user may have";
    return {};
}

int LegacyTreeCopy::leaveRefusedName(int folderFd, const juce::String& named, int error)
{
    // Errors that are not about the name go back to the caller and end the copy.
    if (!refusesName(error))
        return error;
    // Whatever the name, FAT through its FUSE driver refuses every new item
    // once it is full: the disk is judged by whether it takes a plain name.
    const OwnedDescriptor plain(::openat(folderFd, legacyCopyRoomName,
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         S_IRUSR | S_IWUSR));
    // If a plain name is taken, or already exists, the disk still makes new items, so the refusal
    // was about this name, which is named. Otherwise the disk's error is returned.
    if (!plain.isOpen() && errno != EEXIST)
        return errno;
    if (plain.isOpen())
        ::unlinkat(folderFd, legacyCopyRoomName, 0);
    leave(named, nameRefusedBecause(error));
    return 0;
}

void LegacyTreeCopy::leave(const juce::String& path, const juce::String& reason)
{
    left.push_back({path, reason});
}

} // namespace tarnwhistle
