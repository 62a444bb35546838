#include "library/CheckedFileWrites.h"

#include "library/LegacyCopyRules.h"
#include "library/RecordIds.h"
#include "records/OwnedDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
const char* pathOf(const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

// Linux may write fewer bytes than asked without any error: the rest is
// offered again, and the call after a real shortfall reports it.
bool writeAll(int fd, const char* data, std::size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write(fd, data, std::min<std::size_t>(numBytes, std::size_t(1) << 30));
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO; // no progress and no reason given
        if (written <= 0)
            return false;
        data += written;
        numBytes -= static_cast<std::size_t>(written);
    }
    return true;
}

bool syncAndCheckSize(int fd, std::uint64_t bytesMeant)
{
    if (::fsync(fd) != 0)
        return false;

    struct stat info
    {
    };
    return ::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) == bytesMeant;
}

/** False when a file of this many bytes would pass the process's file-size
    limit. The system answers a write past that limit with SIGXFSZ, whose
    default action ends the process, and the host's signal handling is not ours
    to change: such a write is refused before it starts. */
bool fitsUnderFileSizeLimit(std::uint64_t finalSize)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    return finalSize <= static_cast<std::uint64_t>(limit.rlim_cur);
}

/** Holds back, on the calling thread only, the signal a write past the
    file-size limit raises. The check above cannot close the gap before the
    write: another writer can take the file to the limit, or the limit can be
    lowered, in between. The write then fails with EFBIG, as a short write
    does; the signal it raised is taken before the thread's mask comes back,
    so it never reaches the host, whose own handling is left as it was. */
class FileSizeSignalHold
{
public:
    FileSizeSignalHold() noexcept
    {
        sigemptyset(&fileSizeSignal);
        sigaddset(&fileSizeSignal, SIGXFSZ);
        held = ::pthread_sigmask(SIG_BLOCK, &fileSizeSignal, &previousMask) == 0;
    }

    ~FileSizeSignalHold()
    {
        if (!held)
            return;

        // A thread that held the signal back itself keeps whatever is pending.
        if (sigismember(&previousMask, SIGXFSZ) == 0)
        {
            const timespec noWait{};
            int taken = 0;
            do
                taken = ::sigtimedwait(&fileSizeSignal, nullptr, &noWait);
            while (taken == SIGXFSZ || (taken < 0 && errno == EINTR));
        }
        ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }

    FileSizeSignalHold(const FileSizeSignalHold&) = delete;
    FileSizeSignalHold& operator=(const FileSizeSignalHold&) = delete;

private:
    sigset_t fileSizeSignal{};
    sigset_t previousMask{};
    bool held = false;
};

/** A new hidden file beside target; its name is not taken by anyone else. */
int createHiddenSibling(const juce::File& target, juce::File& created)
{
    // Kept short: the target's own name may already be near the name limit.
    const auto stem = "." + target.getFileName().substring(0, 40) + ".";
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        created =
            target.getSiblingFile(stem + createRecordId().removeCharacters("-").substring(0, 12) + ".tmp");
        const auto fd = ::open(pathOf(created), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void syncFolderOf(const juce::File& file)
{
    // The rename itself lives in the folder; without this a power cut can undo it.
    OwnedDescriptor folder(::open(pathOf(file.getParentDirectory()), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen())
        ::fsync(folder.get());
}

/** fill writes the bytesMeant into the descriptor. */
bool replaceFileWith(const juce::File& target, std::uint64_t bytesMeant, const std::function<bool(int)>& fill)
{
    if (target == juce::File() || !fitsUnderFileSizeLimit(bytesMeant))
        return false;

    juce::File temporary;
    OwnedDescriptor out(createHiddenSibling(target, temporary));
    if (!out.isOpen())
        return false;

    bool whole = false;
    {
        const FileSizeSignalHold hold;
        whole = fill(out.get()) && syncAndCheckSize(out.get(), bytesMeant);
    }
    if (!out.close() || !whole || ::rename(pathOf(temporary), pathOf(target)) != 0)
    {
        ::unlink(pathOf(temporary));
        return false;
    }

    syncFolderOf(target);
    return true;
}
} // namespace

bool replaceFileWithBytes(const juce::File& target, const void* data, std::size_t numBytes)
{
    return replaceFileWith(target, numBytes,
                           [data, numBytes](int fd)
                           { return writeAll(fd, static_cast<const char*>(data), numBytes); });
}

namespace
{
/** Takes the file open as out, which ends at from, on to the end given: as a
    hole, or, on a disk that keeps none, as zeros written out. */
int extendTo(int out, std::uint64_t from, std::uint64_t end)
{
    if (::ftruncate(out, static_cast<off_t>(end)) != 0)
    {
        if (!diskDoesNotDo(errno))
            return errno;
        const std::vector<char> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(end - from, 1 << 16)));
        for (; from < end; from += zeros.size())
            if (!writeAll(out, zeros.data(),
                          static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), end - from))))
                return errno;
    }
    return ::lseek(out, static_cast<off_t>(end), SEEK_SET) < 0 ? errno : 0;
}

/** Copies exactly sourceBytes from in to out, the data alone: a hole in the
    source stays a hole, as cp leaves it, so a sparse file takes no more room
    than it did. Where either disk does not tell or keep holes, the bytes are
    copied whole. On a failure, the side it lies on and the system's reason. */
FileCopyResult copyBytes(int in, std::uint64_t sourceBytes, int out)
{
    using Outcome = FileCopyResult::Outcome;
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(sourceBytes, 1 << 16)));
    std::uint64_t copied = 0; // where out ends
    for (std::uint64_t at = 0; at < sourceBytes;)
    {
        // Where the next data lies, and the hole after it.
        auto dataAt = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
        if (dataAt < 0 && errno == ENXIO)
            break; // a hole to the end
        if (dataAt < 0 && diskDoesNotDo(errno))
            dataAt = static_cast<off_t>(at);
        auto holeAt = dataAt < 0 ? off_t(-1) : ::lseek(in, dataAt, SEEK_HOLE);
        if (holeAt < 0 && dataAt >= 0 && diskDoesNotDo(errno))
            holeAt = static_cast<off_t>(sourceBytes);
        if (holeAt < 0 || ::lseek(in, dataAt, SEEK_SET) < 0)
            return {Outcome::sourceNotRead, errno};

        const auto end = std::min<std::uint64_t>(static_cast<std::uint64_t>(holeAt), sourceBytes);
        at = static_cast<std::uint64_t>(dataAt);
        if (at > copied)
            if (const auto error = extendTo(out, copied, at))
                return {Outcome::targetNotWritten, error};
        for (copied = at; at < end;)
        {
            const auto asked = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
            const auto got = ::read(in, buffer.data(), asked);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return {Outcome::sourceNotRead, got < 0 ? errno : 0};
            if (!writeAll(out, buffer.data(), static_cast<std::size_t>(got)))
                return {Outcome::targetNotWritten, errno};
            at += static_cast<std::uint64_t>(got);
            copied = at;
        }
    }
    // The copy ends where the source did, in a hole if that is how it ends.
    if (copied < sourceBytes)
        if (const auto error = extendTo(out, copied, sourceBytes))
            return {Outcome::targetNotWritten, error};

    // A file that changed size while it was read is not a copy of it.
    struct stat info
    {
    };
    if (::fstat(in, &info) != 0)
        return {Outcome::sourceNotRead, errno};
    if (static_cast<std::uint64_t>(info.st_size) != sourceBytes)
        return {Outcome::sourceNotRead, 0};
    return {};
}
} // namespace

FileCopyResult copyFileWhole(const juce::File& source, const juce::File& target)
{
    using Outcome = FileCopyResult::Outcome;

    // Not blocking: a pipe put in the file's place must not hold the thread.
    OwnedDescriptor in(::open(pathOf(source), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info
    {
    };
    if (!in.isOpen() || ::fstat(in.get(), &info) != 0)
        return {Outcome::sourceNotOpened, errno};
    if (!S_ISREG(info.st_mode))
        return {Outcome::sourceNotOpened, 0};

    // Kept by the copy only: anything else that fails is the target's side.
    FileCopyResult copyFailure;
    const auto sourceBytes = static_cast<std::uint64_t>(info.st_size);
    const bool whole = replaceFileWith(target, sourceBytes,
                                       [&in, &copyFailure, sourceBytes](int fd)
                                       {
                                           copyFailure = copyBytes(in.get(), sourceBytes, fd);
                                           return copyFailure.wasCopied();
                                       });

    if (whole)
        return {};
    if (copyFailure.outcome == Outcome::sourceNotRead)
        return copyFailure;
    return {Outcome::targetNotWritten, copyFailure.error};
}

FileCopyResult copyOpenFile(int in, int out)
{
    using Outcome = FileCopyResult::Outcome;
    struct stat info
    {
    };
    if (::fstat(in, &info) != 0)
        return {Outcome::sourceNotRead, errno};
    if (!S_ISREG(info.st_mode))
        return {Outcome::sourceNotOpened, 0};

    const auto sourceBytes = static_cast<std::uint64_t>(info.st_size);
    if (!fitsUnderFileSizeLimit(sourceBytes))
        return {Outcome::targetNotWritten, EFBIG};

    const FileSizeSignalHold hold;
    return copyBytes(in, sourceBytes, out);
}

int setFileLength(int fd, std::uint64_t length)
{
    if (!fitsUnderFileSizeLimit(length))
        return EFBIG;

    const FileSizeSignalHold hold;
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int writeOpenFile(int out, const void* data, std::size_t numBytes)
{
    if (!fitsUnderFileSizeLimit(numBytes))
        return EFBIG;

    const FileSizeSignalHold hold;
    return writeAll(out, static_cast<const char*>(data), numBytes) ? 0 : errno;
}

int makeNewFile(int folderFd, const char* name, bool sync, const std::function<int(int)>& fill)
{
    OwnedDescriptor out(
        ::openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!out.isOpen())
        return errno;
    auto error = fill(out.get());
    if (error == 0 && sync && ::fsync(out.get()) != 0)
        error = errno;
    if (!out.close() && error == 0)
        error = errno;
    if (error != 0)
        ::unlinkat(folderFd, name, 0);
    return error;
}

bool appendToFile(const juce::File& file, const void* data, std::size_t numBytes)
{
    OwnedDescriptor out(
        ::open(pathOf(file), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
    struct stat info
    {
    };
    if (!out.isOpen() || ::fstat(out.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !fitsUnderFileSizeLimit(static_cast<std::uint64_t>(info.st_size) + numBytes))
        return false;

    // One call: with O_APPEND the kernel places the whole of it at the end, so
    // another process's line can come before or after it but never inside it.
    bool whole = false;
    {
        const FileSizeSignalHold hold;
        auto written = ::write(out.get(), data, numBytes);
        while (written < 0 && errno == EINTR)
            written = ::write(out.get(), data, numBytes);
        whole = written >= 0 && static_cast<std::size_t>(written) == numBytes;
    }
    return whole && ::fsync(out.get()) == 0 && out.close();
}

} // namespace tarnwhistle
