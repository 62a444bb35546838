#pragma once

#include "records/OwnedDescriptor.h"

#include <cerrno>

namespace tarnwhistle
{

/** How long a store operation waits for another instance's copy before it
    goes on without it: the copy stays due, and is tried again later. */
inline constexpr int legacyCopyLockWaitMilliseconds = 2000;

/** The error take() gives when another instance held the lock for the whole
    wait. */
inline constexpr int legacyCopyLockHeld = EWOULDBLOCK;

/** One first-use copy into a data folder at a time. Every instance of the
    plug-in, in this process or another, takes this before it looks at the
    copy, and holds it until the object goes; the system lets go of it when
    its holder ends.

    It is two locks, always taken in the same order. The first is on a file of
    this machine's own (in thisMachinesLockFolder), named after the data
    folder: it lines up the instances on this machine whatever the data
    folder's disk is, and while an instance holds it, no copy this machine
    made is being made by anyone. The second is on the lock file in the data
    folder (legacyCopyLockName), opened for writing, as a network home needs:
    it lines up the instances on every machine that shares the disk, where
    the disk's locks reach them all. A disk that keeps no locks at all leaves
    the first to do the work alone. */
class LegacyCopyLock
{
public:
    /** Takes the lock on the data folder open as rootFd, waiting no longer
        than waitMilliseconds for another holder. 0; legacyCopyLockHeld when
        another instance held it all that time; or the system's reason it
        could not be had. */
    int take(int rootFd, int waitMilliseconds = legacyCopyLockWaitMilliseconds);

private:
    OwnedDescriptor onThisMachine{-1};
    OwnedDescriptor onTheDisk{-1};
};

} // namespace tarnwhistle
