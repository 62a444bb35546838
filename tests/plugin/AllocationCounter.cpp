/*
 * Replaces the global operator new and delete forms so that each allocation made on a thread while
 * an AllocationCounter lives bumps a per-thread count. Frees are never counted. The flag and the
 * count are thread_local, so other threads' allocations are never seen by a test's counter.
 * Outside a counting scope, memory comes from malloc or posix_memalign as usual.
 */
#include "tests/plugin/AllocationCounter.h"

#include <cstdlib>
#include <new>

// The global allocation functions of this test program, replaced so that a
// test can prove a stretch of code allocates nothing. Outside a counting scope
// they behave as usual.

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void* allocate(std::size_t size)
{
    if (counting)
        ++allocations;
    // A zero-byte request asks malloc for one byte, because operator new must return a distinct
    // non-null pointer even for size zero.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    const auto align = static_cast<std::size_t>(alignment);
    void* p = nullptr;
    // posix_memalign needs an alignment of at least sizeof(void*), so smaller requested alignments
    // are raised to that; its memory is later released by the plain std::free in the aligned
    // deletes.
    if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

namespace tarnwhistle::test
{
AllocationCounter::AllocationCounter() noexcept
{
    // Zeroing before turning counting on makes each counter report only what its own lifetime
    // allocated on this thread.
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

std::size_t AllocationCounter::count() const noexcept
{
    return allocations;
}
} // namespace tarnwhistle::test

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms reuse the throwing path and turn its bad_alloc into nullptr, so counting
    // stays in one place.
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
