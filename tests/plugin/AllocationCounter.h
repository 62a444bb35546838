#pragma once

#include <cstddef>

namespace tarnwhistle::test
{

/** Counts the calls of the global allocation functions made on this thread
    while an instance is alive (the test program replaces them). */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const noexcept;
};

} // namespace tarnwhistle::test
