#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tarnwhistle
{

/** Replaces target with exactly these bytes. They go into a new hidden file
    beside it; every write's count is checked (a short one is continued, an
    error ends the attempt), the file is synced and its size compared with the
    bytes meant, and only then is it renamed over the target. On any shortfall
    (a full disk, a quota) the hidden file is removed, the target stays as it
    was and the result is false. A file that would pass the process's file-size
    limit is refused before anything is written, since the system answers such
    a write with a signal that ends the process; should the limit drop between
    that check and the write, the write fails as a short one does, and the
    signal is held back and taken on the writing thread alone. */
bool replaceFileWithBytes(const juce::File& target, const void* data, std::size_t numBytes);

/** How a copy made by copyFileWhole ended, and on which side it failed. */
struct FileCopyResult
{
    enum class Outcome
    {
        copied,
        sourceNotOpened,  // not there, not ours to read, or not a regular file
        sourceNotRead,    // a read failed, or the file changed size while it was read
        targetNotWritten, // as replaceFileWithBytes fails
    };

    Outcome outcome = Outcome::copied;

    /** The system's reason for the failure; 0 when there is none (a source
        that changed size or is not a regular file, a target that could not be
        renamed into place). */
    int error = 0;

    bool wasCopied() const noexcept { return outcome == Outcome::copied; }
};

/** The same with the bytes of a regular file, read in pieces so that a large
    file is never held in memory; only its data is written, so a hole in it
    stays a hole. Not copied when source is not a regular file or does not
    read whole. */
FileCopyResult copyFileWhole(const juce::File& source, const juce::File& target);

/** Copies the regular file open for reading as in into the new, empty file
    open for writing as out, checked whole and holes kept as copyFileWhole
    does, but not synced:
    for a copy of many files that is forced to disk once, as a whole, before
    it is taken into use. A failure to write carries the system's reason (no
    space left, a quota), so the caller can tell it from the source's. */
FileCopyResult copyOpenFile(int in, int out);

/** Sets the length of the file open as fd, as ftruncate does, but never past
    the process's file-size limit, whose signal would end the process: such a
    length fails with EFBIG. 0, or the system's reason. */
int setFileLength(int fd, std::uint64_t length);

/** Writes the bytes into the new, empty file open as out, every write's count
    checked, without syncing, as copyOpenFile copies. 0 when all went in, or
    the system's reason. */
int writeOpenFile(int out, const void* data, std::size_t numBytes);

/** Makes the file called name in the folder open as folderFd, readable and
    writable by its owner alone, never over anything (EEXIST when the name is
    taken), and has fill write it through the descriptor it is handed. The
    file stays only when fill returns 0 and the sync (when asked) and the
    close go through; otherwise it goes, and the reason comes back. */
int makeNewFile(int folderFd, const char* name, bool sync, const std::function<int(int)>& fill);

/** Adds bytes at the end of a regular file (created when missing) with one write
    on a descriptor opened for appending, so that appends from several processes
    never land on each other, then syncs it. False unless every byte went in; a
    short append leaves a cut-off tail, which line readers skip. An append that
    would take the file past the file-size limit writes nothing; one overtaken by
    another writer that takes the file to the limit after that check fails as a
    short append does, and the signal never reaches the process. */
bool appendToFile(const juce::File& file, const void* data, std::size_t numBytes);

} // namespace tarnwhistle
