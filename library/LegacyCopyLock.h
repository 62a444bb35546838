#pragma once

#include "records/OwnedDescriptor.h"

namespace tarnwhistle
{

/** One first-use copy into a data folder at a time. Every instance of the
    plug-in, in this process or another, takes this before it looks at the
    copy, and holds it until the object goes; the system lets go of it when
    its holder ends.

    It is two locks, always taken in the same order. The first is on a file of
    this machine's own (in the user's runtime folder, or the system's
    temporary folder), named after the data folder: it lines up the instances
    on this machine whatever the data folder's disk is. The second is on the
    lock file in the data folder (legacyCopyLockName), opened for writing, as
    a network home needs: it lines up the instances on every machine that
    shares the disk. A disk that keeps no locks at all leaves the first to
    do the work alone. */
class LegacyCopyLock
{
public:
    /** Waits for the lock on the data folder open as rootFd. 0, or the
        system's reason it could not be had: a failure of the copy's own. */
    int take(int rootFd);

private:
    OwnedDescriptor onThisMachine{-1};
    OwnedDescriptor onTheDisk{-1};
};

} // namespace tarnwhistle
