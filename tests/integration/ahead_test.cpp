#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "integration/ahead.h"
#include "integration/integration.h"
#include "integration/pool.h"
#include "integration/simpson.h"
#include "tests/integration/reference.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Short passes as a batch has them, with every kind of short pass among them: each function and
// numbers beside them, from no panel to group_panels, reversed, NaN and infinite limits, sums that
// reach -infinity. Pass i of the list; the list repeats from ahead_passes on, shifted by shift.
Request short_pass(int i, int shift = 0)
{
    static const Request specials[] = {
        {1, nan, 1.0},    {2, 0.0, nan},      {3, 1.0, 0.0},       {4, -inf, 1.0},
        {5, 0.0, inf},    {0, 0.0, 1.0},      {6, -1.0, 2.0},      {2, 0.0, test::upper(0.0, group_panels)},
        {4, 3.0, 3.0},    {1, -745.0, -740.0}, {5, 30.0, 36.0},   {3, -1e300, -1e300 + 1.0},
    };
    int j = i + shift;
    if (j % 37 == 5)
        return specials[(j / 37) % std::size(specials)];
    int x1 = (j * 7919) % 601 - 300;
    int panels = (j * 31) % (group_panels + 1);
    return {j % 5 + 1, x1 / 100.0, test::upper(x1 / 100.0, panels)};
}

// Takes count passes from shift into runs, closes the run and checks every result against
// integrate's bits; asks only for the first asked results when asked is below count.
void expect_run(simpson::PassesAhead& runs, int count, int shift, int asked, const std::string& what)
{
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(runs.take(short_pass(i, shift))) << what << " pass " << i;
    runs.close();
    for (int i = 0; i < asked; ++i) {
        Request r = short_pass(i, shift);
        ASSERT_EQ(bits(runs.result(i)), bits(integrate(r.x1, r.x2, r.k))) << what << " pass " << i;
    }
    runs.finish();
}

TEST(PassesAhead, GivesIntegratesResultsForEveryRunLengthAndThreadCount)
{
    for (int threads : {2, 3, 8}) {
        simpson::Options o;
        o.threads = threads;
        simpson::PassesAhead runs(o);
        // Around the group's size and the point where the workers join, and the longest run.
        for (int count : {1, 15, 16, 17, 31, 32, 33, 47, 272, simpson::ahead_passes}) {
            std::string what = std::to_string(threads) + " threads, " + std::to_string(count) + " passes";
            expect_run(runs, count, count, count, what);
        }
    }
}

TEST(PassesAhead, TakesOnlyShortPassesAndNoMoreThanARunHolds)
{
    simpson::Options o;
    o.threads = 2;
    simpson::PassesAhead runs(o);
    EXPECT_FALSE(runs.take({4, 0.0, test::upper(0.0, group_panels + 1)}));
    EXPECT_FALSE(runs.take({2, -1e17, 1e17}));
    EXPECT_TRUE(runs.take({4, 0.0, test::upper(0.0, group_panels)}));
    for (int i = 1; i < simpson::ahead_passes; ++i)
        ASSERT_TRUE(runs.take(short_pass(i)));
    EXPECT_FALSE(runs.take(short_pass(0)));
    runs.finish();
    // A closed run takes nothing more, and a result asked for closes the run.
    EXPECT_TRUE(runs.take({1, 0.0, 1.0}));
    runs.close();
    EXPECT_FALSE(runs.take({1, 0.0, 1.0}));
    runs.finish();
    EXPECT_TRUE(runs.take({3, 0.0, 1.0}));
    EXPECT_EQ(bits(runs.result(0)), bits(integrate(0.0, 1.0, 3)));
    EXPECT_FALSE(runs.take({3, 0.0, 1.0}));
    runs.finish();
}

TEST(PassesAhead, TakesNothingWithoutAThreadButTheCallers)
{
    simpson::Options o;
    o.threads = 1;
    simpson::PassesAhead runs(o);
    EXPECT_FALSE(runs.take({1, 0.0, 1.0}));
    runs.finish();
    runs.release();
}

// A run finished with results not yet asked for, or groups not yet begun, leaves nothing that a
// later run could take for its own: each run's results are its own passes'.
TEST(PassesAhead, RunsFinishedEarlyLeaveNothingBehind)
{
    simpson::Options o;
    o.threads = 4;
    simpson::PassesAhead runs(o);
    std::uint32_t state = 12345;
    auto next = [&](int bound) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(bound));
    };
    for (int run = 0; run < 300; ++run) {
        int count = 1 + next(300);
        int asked = next(count + 1);
        expect_run(runs, count, run * 13, asked, "run " + std::to_string(run));
    }
    // Finishing twice, or with nothing taken, is harmless.
    runs.finish();
    runs.finish();
    expect_run(runs, 100, 7, 100, "after finishing twice");
}

// Workers that have slept between runs, as they do while the answers are slow to come, are woken
// for the next run and given back when released; a wake lost would leave release waiting.
TEST(PassesAhead, WakesSleepingWorkersForTheNextRunAndGivesThemBack)
{
    simpson::Options o;
    o.threads = 4;
    simpson::PassesAhead runs(o);
    for (int round = 0; round < 20; ++round) {
        expect_run(runs, 200, round, 200, "round " + std::to_string(round));
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 == 0 ? 5 : 0));
        if (round % 5 == 4) {
            runs.release();
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    runs.release();
}

TEST(PassesAhead, GivesItsWorkersBackWhenReleased)
{
    simpson::Options o;
    o.threads = 3;
    simpson::PassesAhead runs(o);
    expect_run(runs, 64, 0, 64, "first");
    {
        // Between runs the workers stay with the runs: the pool has none to lend.
        simpson::detail::Workers lease(2);
        EXPECT_EQ(lease.count(), 0);
    }
    runs.release();
    {
        simpson::detail::Workers lease(2);
        EXPECT_EQ(lease.count(), 2);
    }
    // The runs take them again at their next long enough run.
    expect_run(runs, 64, 1, 64, "after the release");
    runs.release();
}

}  // namespace
