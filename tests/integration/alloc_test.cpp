// The integrator takes no memory from the heap as it computes, however many threads: the global
// allocation functions of this test binary count every call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "integration/integration.h"
#include "integration/simpson.h"
#include "tests/integration/reference.h"

namespace {

bool counting = false;
int allocations = 0;

}  // namespace

void* operator new(std::size_t n)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t n)
{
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

namespace {

// Long passes of the threaded functions, and of the others, alone and in a group.
void compute_passes(int threads)
{
    const Request passes[] = {
        {4, 0.0123, test::upper(0.0123, 40000)}, {1, -0.5123, test::upper(-0.5123, 9000)},
        {5, -20.0123, 30.0},                      {2, 0.0, 1000.0},
        {3, 0.0, 1.0},                            {4, -7.809, test::upper(-7.809, 20000)},
    };
    simpson::Options o;
    o.threads = threads;
    for (const Request& r : passes)
        simpson::integrate_with(r.x1, r.x2, r.k, o);
    double out[group_passes];
    simpson::integrate_group_with(passes, 6, out, o);
    simpson::integrate_group_with(passes, 2, out, o);
}

TEST(Threads, StartOnceAndAllocateNothingAfter)
{
    // The most threads a pass may ask for, and more: the pool starts a bounded number of them,
    // each once.
    for (int threads : {2, 8, 64, 3}) {
        allocations = 0;
        counting = true;
        compute_passes(threads);
        counting = false;
        EXPECT_LE(allocations, threads - 1) << threads;
        EXPECT_LE(allocations, 31) << threads;
        allocations = 0;
        counting = true;
        for (int again = 0; again < 5; ++again)
            compute_passes(threads);
        counting = false;
        EXPECT_EQ(allocations, 0) << threads;
    }
}

}  // namespace
