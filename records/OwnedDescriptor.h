#pragma once

#include <utility>

#include <unistd.h>

namespace tarnwhistle
{

/** Owns a descriptor, so that nothing between its open and its close (an
    allocation that throws, an early return) can leak it. */
class OwnedDescriptor
{
public:
    explicit OwnedDescriptor(int descriptor) noexcept : fd(descriptor) {}

    ~OwnedDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }

    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    bool isOpen() const noexcept { return fd >= 0; }
    int get() const noexcept { return fd; }

    /** Closes the descriptor it owns, if any, and owns this one instead. */
    void reset(int descriptor) noexcept
    {
        if (fd >= 0)
            ::close(fd);
        fd = descriptor;
    }

    /** Hands the descriptor on; this object no longer closes it. */
    int release() noexcept { return std::exchange(fd, -1); }

    /** Closes it now. A failed close can be the first report of a write the
        disk refused, so a writer checks it. */
    bool close() noexcept { return ::close(std::exchange(fd, -1)) == 0; }

private:
    int fd;
};

} // namespace tarnwhistle
