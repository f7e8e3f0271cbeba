/*
 * Replaces the global operator new and delete with forms over malloc and free, where new adds to a
 * shared atomic counter while a flag is set.
 */
#include "tests/support/counting_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

}  // namespace

namespace test::heap {

void start_counting()
{
    // Zeroed before the flag goes up, so the reset cannot wipe out allocations already counted.
    allocations.store(0);
    counting.store(true);
}

int stop_counting()
{
    counting.store(false);
    return allocations.load();
}

}  // namespace test::heap

void* operator new(std::size_t n)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would throw here as if memory had run out.
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t n)
{
    // The scalar form does the counting, so an array counts once.
    return operator new(n);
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
