// The integrator takes no memory from the heap as it computes, however many threads: the global
// allocation functions of this test binary count every call.
#include <gtest/gtest.h>

#include "integration/ahead.h"
#include "integration/integration.h"
#include "integration/simpson.h"
#include "tests/integration/reference.h"
#include "tests/support/counting_allocations.h"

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
        test::heap::start_counting();
        compute_passes(threads);
        int allocations = test::heap::stop_counting();
        EXPECT_LE(allocations, threads - 1) << threads;
        EXPECT_LE(allocations, 31) << threads;
        test::heap::start_counting();
        for (int again = 0; again < 5; ++again)
            compute_passes(threads);
        EXPECT_EQ(test::heap::stop_counting(), 0) << threads;
    }
}

// Runs of short passes computed ahead, one after the other, as a batch has them.
void compute_runs(simpson::PassesAhead& runs)
{
    for (int run = 0; run < 5; ++run) {
        for (int i = 0; i < 200; ++i) {
            int x1 = (i * 7919) % 601 - 300;
            runs.take({i % 5 + 1, x1 / 100.0, x1 / 100.0 + 4.45});
        }
        runs.close();
        for (int i = 0; i < 200; i += 7)
            runs.result(i);
        runs.finish();
    }
}

TEST(Threads, RunsAheadAllocateNothingAfterTheirWorkersStart)
{
    for (int threads : {2, 8}) {
        simpson::Options o;
        o.threads = threads;
        simpson::PassesAhead runs(o);
        test::heap::start_counting();
        compute_runs(runs);
        EXPECT_LE(test::heap::stop_counting(), 31) << threads;
        test::heap::start_counting();
        compute_runs(runs);
        runs.release();
        compute_runs(runs);
        EXPECT_EQ(test::heap::stop_counting(), 0) << threads;
        runs.release();
    }
}

}  // namespace
