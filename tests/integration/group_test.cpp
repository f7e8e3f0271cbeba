#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/integration.h"
#include "crmath/vector_math_internal.h"
#include "integration/simpson.h"
#include "tests/integration/reference.h"
#include "tests/support/test_support.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using test::all_options;
using test::bits;
using test::describe;
using test::reference;
using test::upper;

// Short passes for the groups: every function and numbers beside them, counts from none to past a
// group's limit, equal and different lower limits, right ends that are or are not the next left
// end, runs of zero panels, sums that reach -infinity, NaN and infinite limits, reversed ranges.
const Request short_ranges[] = {
    {1, 0.0, 1.0},
    {2, 0.0, 1.0},
    {3, 0.0, 1.2},
    {4, 0.0, 3.141592653589793},
    {5, -3.0, 3.0},
    {1, -2.37, 2.08},
    {2, -2.37, 2.09},
    {3, 1.11, 5.56},
    {4, -0.07, 4.45},
    {5, 2.95, 7.45},
    {1, 0.0123, upper(0.0123, 1)},
    {2, 0.0123, upper(0.0123, 2)},
    {3, 0.0123, upper(0.0123, 15)},
    {4, 0.0123, upper(0.0123, 16)},
    {5, 0.0123, upper(0.0123, 17)},
    {1, -3.217, upper(-3.217, 63)},
    {2, -3.217, upper(-3.217, 64)},
    {3, -3.217, upper(-3.217, 65)},
    {4, -7.809, upper(-7.809, 64)},
    {5, -7.809, upper(-7.809, 63)},
    {4, 1e17, upper(1e17, 40)},
    {1, 1e16 + 8.0, upper(1e16 + 8.0, 33)},
    {5, -12.3456, upper(-12.3456, 130)},
    // Zero runs: into, out of, across and wholly inside them.
    {1, 740.1234, upper(740.1234, 60)},
    {1, 745.0, upper(745.0, 3)},
    {1, 800.0123, upper(800.0123, 10)},
    {5, -41.1701, upper(-41.1701, 30)},
    {5, 35.0333, upper(35.0333, 60)},
    {5, 50.5, 52.0},
    // -infinity at the first panel, through the middle's product by 4, and partway.
    {1, -720.0, -719.0},
    {1, -703.25, upper(-703.25, 5)},
    {1, -703.1, upper(-703.1, 3)},
    {1, -705.0, upper(-705.0, 50)},
    // No panel, the zero function, unset and infinite limits, reversed and tiny ranges.
    {0, 0.0, 1.0},
    {6, 0.0, 1.0},
    {-1, 0.0, 1.0},
    {2, 0.5, 0.6},
    {3, 2.5, 2.5},
    {4, 2.0, -1.0},
    {1, nan, 1.0},
    {2, 0.0, nan},
    {3, nan, nan},
    {5, -inf, 0.0},
    {4, 0.0, inf},
    {1, 1e300, 1e300},
};

// Checks integrate_group_with on the ranges of index into table, with each of options, against
// the single passes' results want.
void expect_group_matches(const Request* table, const std::vector<std::size_t>& index, const std::vector<double>& want,
                          const std::vector<simpson::Options>& options)
{
    int count = static_cast<int>(index.size());
    Request passes[group_passes];
    std::string what;
    for (int c = 0; c < count; ++c) {
        passes[c] = table[index[c]];
        what += describe(passes[c]) + "; ";
    }
    for (const simpson::Options& o : options) {
        double out[group_passes];
        ASSERT_TRUE(simpson::integrate_group_with(passes, count, out, o)) << what << describe(o);
        for (int c = 0; c < count; ++c)
            EXPECT_EQ(bits(out[c]), bits(want[index[c]])) << what << describe(o) << ", pass " << c;
    }
    double out[group_passes];
    ASSERT_TRUE(integrate_group(passes, count, out)) << what;
    for (int c = 0; c < count; ++c)
        EXPECT_EQ(bits(out[c]), bits(want[index[c]])) << what << "pass " << c;
}

TEST(IntegrateGroup, MatchesSingleCalls)
{
    std::vector<double> want;
    for (const Request& r : short_ranges)
        want.push_back(reference(r.x1, r.x2, r.k));
    std::vector<simpson::Options> options = all_options({1});
    constexpr std::size_t size = std::size(short_ranges);
    // Every pass alone and every pair; then groups of three and four drawn from the table.
    for (std::size_t i = 0; i < size; ++i) {
        expect_group_matches(short_ranges, {i}, want, options);
        for (std::size_t j = 0; j < size; ++j)
            expect_group_matches(short_ranges, {i, j}, want, options);
    }
    std::uint64_t state = 12345;
    auto draw = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::size_t>((state >> 33) % size);
    };
    for (int g = 0; g < 3000; ++g) {
        expect_group_matches(short_ranges, {draw(), draw(), draw()}, want, options);
        expect_group_matches(short_ranges, {draw(), draw(), draw(), draw()}, want, options);
    }
    // Groups of every size up to the most.
    for (int g = 0; g < 300; ++g) {
        std::vector<std::size_t> index;
        for (int c = 0, count = 1 + g % group_passes; c < count; ++c)
            index.push_back(draw());
        expect_group_matches(short_ranges, index, want, options);
    }
}

// Returns the value at x that a pass of function k (1, 4 or 5) hands to its batch form: exp's
// argument, or x itself for the sine.
double batch_argument(std::int32_t k, double x)
{
    if (k == 1)
        return -x;
    if (k == 5)
        return ((-x) * x) / 2.0;
    return x;
}

// Tells whether the batch form of function k's values on path leaves the value at x to the
// scalar function.
bool undecided(std::int32_t k, double x, vector_math::Path path)
{
    double a = batch_argument(k, x);
    return k == 4 ? vector_math_internal::sin_fallbacks(&a, 1, path) == 1
                  : vector_math_internal::exp_fallbacks(&a, 1, path) == 1;
}

// Returns the first lower limit x1 from start on (going up one double at a time, up to tries of
// them) of a pass of function k and m panels whose first point (last: its last right end) path's
// batch form leaves undecided, or NaN when none is found.
double limit_with_undecided_end(std::int32_t k, int m, bool last, double start, int tries, vector_math::Path path)
{
    double x1 = start;
    for (int t = 0; t < tries; ++t, x1 = std::nextafter(x1, inf)) {
        double x = last ? 0.1 + ((2.0 * static_cast<double>(m - 1)) * 0.05 + x1) : x1;
        if (undecided(k, x, path))
            return x1;
    }
    return nan;
}

TEST(IntegrateGroup, PassesInOneBatchWithUndecidedLanesWhereTheyMeet)
{
    // The group's passes of exp, and of the sine, go through one batch call each: passes whose
    // first point or last right end the vector forms leave to the scalar functions, next to each
    // other, put those lanes where one pass's values end and the next one's begin, at every place
    // in a vector (passes of 1 to 5, 44, 45 and 64 panels before them), amid passes of other
    // functions.
    std::vector<simpson::Options> options = all_options({1});
    for (vector_math::Path path : {vector_math::Path::avx2, vector_math::Path::avx512}) {
        if (!vector_math::supported(path))
            continue;
        for (std::int32_t k : {1, 4, 5}) {
            // The vector forms leave about one argument in 250 to 600 undecided for the sine and one
            // in 10^4 for exp, near 0.731 among them.
            double start = 0.731;
            int tries = 1 << 20;
            std::vector<Request> table;
            for (int m : {1, 2, 3, 4, 5, 44, 45, 64}) {
                double last = limit_with_undecided_end(k, m, true, start - 0.1 * m, tries, path);
                double first = limit_with_undecided_end(k, m, false, start, tries, path);
                ASSERT_FALSE(std::isnan(last) || std::isnan(first)) << k << " " << m;
                table.push_back({k, last, upper(last, m)});
                table.push_back({k, first, upper(first, m)});
                start = std::nextafter(first, inf);
            }
            // Passes of the other kinds in between.
            table.push_back({2, 0.37, upper(0.37, 3)});
            table.push_back({k == 4 ? 1 : 4, -1.5, upper(-1.5, 45)});
            std::vector<double> want;
            for (const Request& r : table)
                want.push_back(reference(r.x1, r.x2, r.k));
            // Every pair in the order of the table, the whole table in groups of the most passes,
            // and the same shifted by one pass.
            std::vector<std::size_t> index;
            for (std::size_t i = 0; i < table.size(); ++i)
                index.push_back(i);
            for (std::size_t i = 0; i + 1 < table.size(); ++i)
                expect_group_matches(table.data(), {i, i + 1}, want, options);
            for (std::size_t from : {std::size_t{0}, std::size_t{1}}) {
                for (std::size_t b = from; b < table.size(); b += group_passes) {
                    std::size_t e = std::min(table.size(), b + group_passes);
                    expect_group_matches(table.data(), std::vector<std::size_t>(index.begin() + b, index.begin() + e),
                                         want, options);
                }
            }
        }
    }
}

// Long passes beside short ones: every function, at and just past the short passes' limit, blocks
// of 64 and of 256 panels, runs of zero panels, -infinity partway, and passes the shortcuts make
// quick (functions 1 and 5 over the widest ranges, function 2 once its sum is final).
const Request mixed_ranges[] = {
    {1, 0.0, upper(0.0, group_panels)},
    {2, 0.0, upper(0.0, group_panels + 1)},
    {3, 0.0123, upper(0.0123, 1000)},
    {4, -7.809, upper(-7.809, 4 * 256 + 5)},
    {5, -12.3456, upper(-12.3456, 3000)},
    {4, 0.0123, upper(0.0123, 3 * 32 * 256 + 129)},
    {1, -699.95, upper(-699.95, 300)},
    {1, 733.3017, upper(733.3017, 200)},
    {5, -45.5123, 45.5},
    {1, 0.0, 1e17},
    {5, -1e17, 1e17},
    {4, 2.0, -1.0},
    {3, 0.0, 1.0},
    {4, 0.0, 3.141592653589793},
    {2, -1.0, 1.0},
    {4, 1e6 + 0.0123, upper(1e6 + 0.0123, 7 * 256 + 77)},
};

TEST(IntegrateGroup, LongPassesSideBySideMatchSingleCalls)
{
    std::vector<double> want;
    for (const Request& r : mixed_ranges)
        want.push_back(integrate(r.x1, r.x2, r.k));
    // Where the reference loop is quick enough: every pass but the widest ranges.
    for (std::size_t i = 0; i < std::size(mixed_ranges); ++i) {
        const Request& r = mixed_ranges[i];
        if (panel_count(r.x1, r.x2) < 100000) {
            ASSERT_EQ(bits(want[i]), bits(reference(r.x1, r.x2, r.k))) << describe(r);
        }
    }
    // The shortcuts on: the widest ranges would take years without them (the next test has
    // groups without them).
    std::vector<simpson::Options> options;
    for (int threads : {0, 1, 2, 3, 8}) {
        simpson::Options o;
        o.threads = threads;
        options.push_back(o);
    }
    constexpr std::size_t size = std::size(mixed_ranges);
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < size; ++i)
        all.push_back(i);
    expect_group_matches(mixed_ranges, all, want, options);
    std::uint64_t state = 777;
    auto draw = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::size_t>((state >> 33) % size);
    };
    for (int g = 0; g < 40; ++g) {
        std::vector<std::size_t> index;
        for (int c = 0, count = 1 + g % group_passes; c < count; ++c)
            index.push_back(draw());
        expect_group_matches(mixed_ranges, index, want, options);
    }
}

TEST(IntegrateGroup, LongPassesWithoutShortcutsMatchSingleCalls)
{
    // Passes of a few thousand panels, every function, computed in full.
    const Request passes[] = {
        {1, -0.5123, upper(-0.5123, 2 * 32 * 64 + 33)},
        {2, 0.0123, upper(0.0123, 5000)},
        {3, -0.0371, upper(-0.0371, 3017)},
        {4, -0.4321, upper(-0.4321, 2 * 16 * 256 + 77)},
        {5, -20.0123, upper(-20.0123, 32 * 64 + 1)},
        {4, 0.0, 1.0},
    };
    std::vector<double> want;
    for (const Request& r : passes)
        want.push_back(reference(r.x1, r.x2, r.k));
    std::vector<simpson::Options> options = all_options();
    expect_group_matches(passes, {0, 1, 2, 3, 4, 5}, want, options);
    expect_group_matches(passes, {3, 5, 3, 0}, want, options);
}

// Records the progress reports of a group.
struct Recorder final : simpson::ProgressListener {
    std::vector<double> done;
    void progressed(double d) override { done.push_back(d); }
};

TEST(IntegrateGroup, ReportsTheShareOfTheLongPanelsDone)
{
    // Two long passes and a short one: the reports come on this thread, each share in (0, 1].
    std::int64_t n = 2 * simpson::progress_every + 3;
    const Request passes[] = {
        {4, 0.0123, upper(0.0123, n)},
        {3, 0.0, 1.0},
        {3, -0.0371, upper(-0.0371, n)},
    };
    for (int threads : test::thread_counts) {
        Recorder recorder;
        simpson::Options o;
        o.threads = threads;
        o.progress = &recorder;
        double out[3];
        ASSERT_TRUE(simpson::integrate_group_with(passes, 3, out, o));
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(bits(out[c]), bits(integrate(passes[c].x1, passes[c].x2, passes[c].k))) << threads;
        EXPECT_FALSE(recorder.done.empty()) << threads;
        for (double d : recorder.done) {
            EXPECT_GT(d, 0.0) << threads;
            EXPECT_LE(d, 1.0) << threads;
        }
    }
    // The widest passes: their panels together are beyond 64 bits.
    const Request widest[] = {
        {1, 0.0, 9.2e17},
        {5, -9.2e17, 0.0},
        {1, -9.2e17, 0.0},
        {4, 0.0123, upper(0.0123, n)},
    };
    for (int threads : test::thread_counts) {
        Recorder recorder;
        simpson::Options o;
        o.threads = threads;
        o.progress = &recorder;
        double out[4];
        ASSERT_TRUE(simpson::integrate_group_with(widest, 4, out, o));
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(bits(out[c]), bits(integrate(widest[c].x1, widest[c].x2, widest[c].k))) << threads;
        for (double d : recorder.done) {
            EXPECT_GE(d, 0.0) << threads;
            EXPECT_LE(d, 1.0) << threads;
        }
    }
}

}  // namespace
