/*
 * Counts heap requests: every global new adds its requested size to a relaxed atomic total, then
 * takes memory from malloc; deletes only free, so the total never drops.
 */
#include "CountingAllocator.h"

#include <cstdlib>
#include <new>

std::atomic<int64_t> gAllocatedBytes{0};

void* operator new(std::size_t size)
{
    gAllocatedBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    // A zero-size request still needs a distinct non-null pointer, so malloc is asked for one
    // byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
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
