#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "integration/integration.h"
#include "integration/ring.h"
#include "integration/shortcuts.h"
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
using test::reference_sum;
using test::upper;

struct Count {
    double x1;
    double x2;
    std::int64_t n;
};

// The quotient is truncated toward zero, so a range typed as whole tenths can lose its last panel.
constexpr Count counts[] = {
    {0.0, 1.0, 10},
    {0.0, 10.0, 100},
    {-1.0, 1.0, 20},
    {0.0, 0.3, 2},
    {0.0, 0.25, 2},
    {0.0, 0.6, 5},
    {0.0, 0.7, 6},
    {0.0, 1.2, 11},
    {0.0, 1.4, 13},
    {0.0, 1.9, 18},
    {0.5, 0.6, 0},
    {-1.0, -0.9, 0},
    {0.0, 0.1, 1},
    {0.0, 0.09, 0},
    {1.0, 0.0, -10},
    {0.0, -0.05, 0},
    {2.5, 2.5, 0},
    // Counts beyond 32 bits are kept whole instead of wrapping.
    {0.0, -214748364.0, -2147483640},
    {0.0, 107374182.4, 1073741824},
    {0.0, 2e8, 2000000000},
    {0.0, 5e17, 5000000000000000000},
    // At 2^63 and beyond, and for infinite or NaN quotients, there is no panel.
    {0.0, 1e18, 0},
    {0.0, -1e18, 0},
    {-1e300, 1e300, 0},
    {0.0, inf, 0},
    {-inf, 0.0, 0},
    {inf, inf, 0},
    {nan, 1.0, 0},
    {0.0, nan, 0},
};

TEST(PanelCount, TruncatesQuotientTowardZero)
{
    for (const Count& c : counts)
        EXPECT_EQ(panel_count(c.x1, c.x2), c.n) << c.x1 << " to " << c.x2;
}

struct Exact {
    std::int32_t k;
    double x1;
    double x2;
    double want;
};

// Functions 2 and 3 use no exp or sin, so their sums are fixed to the last bit by the order
// of the operations: left end, middle times 4, right end, each panel on its own.
constexpr Exact exact[] = {
    {2, 0.0, 1.0, 0x1.921fb542edf74p+1},  // 3.141592652969786
    {2, -1.0, 1.0, 0x1.921fb542edf7p+2},
    {3, 0.0, 1.0, -0x1.aaaaaaaaaaaacp+0},
    {3, 0.0, 0.3, -0x1.96de8ca11bfd5p-2},
    {3, 0.0, 0.25, -0x1.96de8ca11bfd5p-2},
    {3, 0.0, 1.2, -0x1.c19f0fb38a95p+0},
};

TEST(Integrate, SumsInTheGivenOrder)
{
    for (const Exact& e : exact)
        EXPECT_EQ(bits(integrate(e.x1, e.x2, e.k)), bits(e.want))
            << "k=" << e.k << " " << e.x1 << " to " << e.x2 << " gave " << integrate(e.x1, e.x2, e.k);
}

struct Shown {
    std::int32_t k;
    double x1;
    double x2;
    double shown;  // the six-decimal value the result line shows
};

constexpr Shown shown[] = {
    {1, 0.0, 1.0, 0.264241},
    {1, 0.0, 10.0, 0.999500},
    {3, 0.0, 0.1, -0.199667},
    {3, 0.0, 0.7, -1.128000},
    {4, 0.0, 1.0, 0.301169},
    {4, 0.0, 3.141592653589793, 3.138900},
    {5, 0.0, 1.0, 3.413448},
    {5, -3.0, 3.0, 9.973003},
    // The constant 6.283184 makes this 10.000001 rather than 10.000000.
    {5, -10.0, 10.0, 10.000001},
};

TEST(Integrate, MatchesPrintedValues)
{
    for (const Shown& s : shown)
        EXPECT_NEAR(integrate(s.x1, s.x2, s.k), s.shown, 5e-7)
            << "k=" << s.k << " " << s.x1 << " to " << s.x2;
}

// No panel, or the zero function: the result is +0.0, never negated for reversed limits.
constexpr Request zeros[] = {
    {1, 1.0, 0.0},
    {2, 0.5, 0.6},
    {3, 2.0, 2.0},
    {0, 0.0, 1.0},
    {6, 0.0, 1.0},
    {-1, 0.0, 1.0},
    {3, 0.0, -214748364.0},
    {3, nan, 1.0},
    {3, 0.0, inf},
    {7, 0.0, 5e17},
};

TEST(Integrate, GivesZeroWithoutPanels)
{
    for (const Request& z : zeros)
        EXPECT_EQ(bits(integrate(z.x1, z.x2, z.k)), bits(0.0))
            << "k=" << z.k << " " << z.x1 << " to " << z.x2;
}

TEST(Integrate, OverflowShowsAsInfinity)
{
    EXPECT_EQ(integrate(-720.0, -719.0, 1), -inf);
}

// Panels of a long pass, where the second thread once started by itself.
constexpr std::int64_t kLong = std::int64_t{1} << 16;

// Lower limits off the 0.05 grid put the right end 0.1 + x and the next left end (i + 2) h + x1 on
// different doubles; counts around the block size, the ring's size and long passes;
// ranges into and out of the all-zero runs of functions 1 and 5, and into -infinity.
const Request ranges[] = {
    {1, 0.0123, upper(0.0123, 1)},
    {2, 0.0123, upper(0.0123, 2)},
    {3, 0.0123, upper(0.0123, 63)},
    {4, 0.0123, upper(0.0123, 64)},
    {5, 0.0123, upper(0.0123, 65)},
    {1, -3.217, upper(-3.217, 127)},
    {2, -3.217, upper(-3.217, 128)},
    {3, -3.217, upper(-3.217, 129)},
    {4, -3.217, upper(-3.217, 1023)},
    {5, -3.217, upper(-3.217, 1024)},
    {2, 12345.678, upper(12345.678, 1025)},
    {3, -0.0371, upper(-0.0371, 16 * 64 * 3 + 17)},
    {1, 0.3141, upper(0.3141, kLong - 1)},
    {2, 0.3141, upper(0.3141, kLong)},
    {3, -1234.5678, upper(-1234.5678, kLong + 1)},
    {4, 1e6 + 0.0123, upper(1e6 + 0.0123, 3000)},
    {5, -3.3333, upper(-3.3333, kLong + 1)},
    {3, 1e15 + 0.25, upper(1e15 + 0.25, 5000)},
    // Typed ranges: tiny, reversed, empty.
    {3, 0.0123, 0.0124},
    {3, 0.0123, 0.1123},
    {4, 2.0, -1.0},
    {2, -1.0, -0.9},
    // Function 1 into its zero run at 745.13, then wholly inside it.
    {1, 733.3017, upper(733.3017, 200)},
    {1, 745.0, upper(745.0, 3)},
    {1, 800.0123, 900.0},
    {1, 0.5, 2e6},
    // Function 5 out of, across and into its zero runs beyond |x| = 38.6.
    {5, -41.1701, upper(-41.1701, 100)},
    {5, 35.0333, upper(35.0333, 60)},
    {5, -45.5123, 45.5},
    {5, 50.5, 60.0},
    {5, -1e6, -1e5},
    {5, -2e5 + 0.0123, 3e5},
    // Function 1 reaches -infinity: at the first panel, through the middle's product by 4, and
    // partway, from then on for good.
    {1, -720.0, -719.0},
    {1, -703.25, upper(-703.25, 5)},
    {1, -703.1, upper(-703.1, 3)},
    {1, -699.95, upper(-699.95, 300)},
    {1, -710.3, 1e6},
    // A right end bit for bit the next left end has its value taken from there: ends that coincide
    // throughout a block (one ulp of 1e17 is 16), on about a quarter of the panels, and on about
    // 70%, across block boundaries.
    {4, 1e17, upper(1e17, 64)},
    {4, -1e17, upper(-1e17, 200)},
    {4, 1e16 + 8.0, upper(1e16 + 8.0, 129)},
    {4, -7.809, upper(-7.809, 130)},
    {1, -7.809, upper(-7.809, 127)},
    {5, -7.809, upper(-7.809, 65)},
    {4, 0.0, upper(0.0, 3 * 64 + 1)},
    {1, 0.0123, upper(0.0123, 2 * 64 - 1)},
    {5, -12.3456, upper(-12.3456, 4 * 64)},
    {4, 1e6 + 0.0123, upper(1e6 + 0.0123, 65)},
    // Across powers of two, where the share of coinciding ends changes within a block (at 2^10,
    // 2^20 and 2^50 a block's panels lie on both sides), and across zero; blocks whose last vector
    // of panels is partial.
    {4, 1024.0 - 3.2123, upper(1024.0 - 3.2123, 2 * 64 + 13)},
    {4, 1048576.0 - 0.9871, upper(1048576.0 - 0.9871, 3 * 64 + 5)},
    {4, 0x1p50 - 2.75, upper(0x1p50 - 2.75, 64 + 7)},
    {4, -3.3219, upper(-3.3219, 77)},
    {1, 512.0 - 1.0077, upper(512.0 - 1.0077, 2 * 64 + 9)},
    // Long passes of function 4 take blocks of 256 panels: counts around where they begin and
    // around whole blocks of them, a last block partly filled, and more blocks than the second
    // thread's ring of 16 holds.
    {4, 0.0123, upper(0.0123, 4 * 256 - 1)},
    {4, -7.809, upper(-7.809, 4 * 256)},
    {4, 3.1416, upper(3.1416, 5 * 256 + 1)},
    {4, 1e6 + 0.0123, upper(1e6 + 0.0123, 7 * 256 + 77)},
    {4, -1e17, upper(-1e17, 4 * 256 + 5)},
    {4, -0.4321, upper(-0.4321, 2 * 16 * 256 + 77)},
    // The workers' ring of 32 slots goes round several times: a pass of one block or of a few,
    // a last block partly filled, ends shared or not, and function 1 reaching -infinity partway.
    {4, 0.0123, upper(0.0123, 3 * 32 * 256 + 129)},
    {4, 1e17, upper(1e17, 32 * 256 + 3)},
    {4, -1e6 + 0.0371, upper(-1e6 + 0.0371, 2 * 32 * 256)},
    {1, -0.5123, upper(-0.5123, 2 * 32 * 64 + 33)},
    {5, -20.0123, upper(-20.0123, 32 * 64 + 1)},
    {1, -690.0, upper(-690.0, 5 * 32 * 64)},
    {1, 0.0371, upper(0.0371, 3 * 32 * 256 + 11)},
    {5, -30.0123, upper(-30.0123, 2 * 32 * 256 + 255)},
};

TEST(Integrate, MatchesTheRuleAsWrittenOnEveryPath)
{
    std::vector<simpson::Options> options = all_options();
    for (const Request& r : ranges) {
        double want = reference(r.x1, r.x2, r.k);
        for (const simpson::Options& o : options)
            EXPECT_EQ(bits(simpson::integrate_with(r.x1, r.x2, r.k, o)), bits(want))
                << "k=" << r.k << " " << r.x1 << " to " << r.x2 << ", " << describe(o);
        EXPECT_EQ(bits(integrate(r.x1, r.x2, r.k)), bits(want)) << "k=" << r.k << " " << r.x1 << " to " << r.x2;
    }
}

TEST(Integrate, ZeroRunsStartWhereTheFunctionsVanish)
{
    // From these points on, functions 1 and 5 (this one on both sides) are +0.0, and just before
    // them they are not.
    EXPECT_EQ(bits(f(simpson::zero_from_1, 1)), bits(0.0));
    EXPECT_NE(f(std::nextafter(simpson::zero_from_1, 0.0), 1), 0.0);
    EXPECT_EQ(bits(f(1e300, 1)), bits(0.0));
    EXPECT_EQ(bits(f(simpson::zero_from_5, 5)), bits(0.0));
    EXPECT_EQ(bits(f(-simpson::zero_from_5, 5)), bits(0.0));
    EXPECT_NE(f(std::nextafter(simpson::zero_from_5, 0.0), 5), 0.0);
    EXPECT_NE(f(-std::nextafter(simpson::zero_from_5, 0.0), 5), 0.0);
    EXPECT_EQ(bits(f(1e300, 5)), bits(0.0));
    EXPECT_EQ(bits(f(-1e300, 5)), bits(0.0));
}

// Returns the first panel at or after lo whose left end (right end, if right) lies at or beyond
// x, by bisection.
std::int64_t first_panel_beyond(double x1, double x, bool right, std::int64_t lo, std::int64_t hi)
{
    while (lo < hi) {
        std::int64_t mid = lo + (hi - lo) / 2;
        double left = (2.0 * static_cast<double>(mid)) * 0.05 + x1;
        double end = right ? 0.1 + left : left;
        if (end >= x)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

TEST(Integrate, WidestRangesOfFunctionsOneAndFiveFinish)
{
    // Function 1 is -infinity from the first panel on.
    for (int threads : test::thread_counts) {
        simpson::Options o;
        o.threads = threads;
        EXPECT_EQ(simpson::integrate_with(-1e17, 1e17, 1, o), -inf);
        EXPECT_EQ(simpson::integrate_with(-9.2e17, 0.0, 1, o), -inf);
    }
    // Elsewhere only the panels with a point below 746 (function 1) or within 39 of zero
    // (function 5) can be non-zero: the reference runs over those, and one all-zero panel after.
    const Request wide[] = {
        {1, 0.0, 1e17},
        {1, 0.0123, 9.2e17},
        {1, -700.01, 1e17},
        {5, -1e17, 1e17},
        {5, -9.2e17 + 0.3, 0.0},
        {5, -123.456, 9e17},
        {5, -4e17, 5e17},
    };
    for (const Request& w : wide) {
        std::int64_t n = panel_count(w.x1, w.x2);
        ASSERT_GT(n, 0);
        std::int64_t p0 = w.k == 5 ? first_panel_beyond(w.x1, -39.0, true, 0, n) : 0;
        std::int64_t p1 = first_panel_beyond(w.x1, w.k == 5 ? 39.0 : 746.0, false, p0, n);
        ASSERT_LT(p1 - p0, 20000) << w.x1;
        double sum = reference_sum(w.x1, p0, std::min(p1 + 1, n), w.k, 0.0);
        double want = (sum * 0.05) / 3.0;
        for (int threads : test::thread_counts) {
            simpson::Options o;
            o.threads = threads;
            EXPECT_EQ(bits(simpson::integrate_with(w.x1, w.x2, w.k, o)), bits(want))
                << "k=" << w.k << " " << w.x1 << " to " << w.x2;
        }
    }
}

// Records the integrator's progress reports.
struct Recorder final : simpson::ProgressListener {
    std::vector<double> done;
    void progressed(double d) override { done.push_back(d); }
};

TEST(Integrate, ReportsProgressOfLongPassesInOrder)
{
    for (int threads : test::thread_counts) {
        Recorder recorder;
        simpson::Options o;
        o.threads = threads;
        o.progress = &recorder;
        std::int64_t n = 3 * simpson::progress_every + 5;
        double x1 = 0.0123;
        double x2 = upper(x1, n);
        EXPECT_EQ(bits(simpson::integrate_with(x1, x2, 3, o)), bits(reference(x1, x2, 3)));
        ASSERT_EQ(recorder.done.size(), 3u);
        for (std::size_t j = 0; j < recorder.done.size(); ++j) {
            EXPECT_GT(recorder.done[j], 0.0);
            EXPECT_LE(recorder.done[j], 1.0);
            if (j > 0) {
                EXPECT_GT(recorder.done[j], recorder.done[j - 1]);
            }
        }
    }
    // Function 4's long passes are reported from the summing thread, however many compute them.
    for (int threads : test::thread_counts) {
        Recorder recorder;
        simpson::Options o;
        o.threads = threads;
        o.progress = &recorder;
        std::int64_t n = 2 * simpson::progress_every + 7;
        double x1 = -0.0123;
        double x2 = upper(x1, n);
        EXPECT_EQ(bits(simpson::integrate_with(x1, x2, 4, o)), bits(reference(x1, x2, 4))) << threads;
        ASSERT_EQ(recorder.done.size(), 2u) << threads;
        EXPECT_LT(recorder.done[0], recorder.done[1]);
    }
    // Short passes are not reported.
    Recorder recorder;
    simpson::Options o;
    o.progress = &recorder;
    simpson::integrate_with(0.0, 1000.0, 4, o);
    EXPECT_TRUE(recorder.done.empty());
}

// Returns sum with one panel of function 2 from left end x added, as the rule adds it.
double panel_of_2(double sum, double x)
{
    double t1 = f(x, 2) + sum;
    double t2 = (f(x + 0.05, 2) * 4.0) + t1;
    return f(0.1 + x, 2) + t2;
}

struct Final2 {
    double sum;
    double x;
    bool final;
};

// Function 2 is 2 at 1: a panel there adds at most 8, half the gap above 2^56 (16). Exactly half a
// gap is not enough (2^56 + 16 is odd in its last place: 8 more rounds up to 2^56 + 32); just
// below half a gap is.
const Final2 final2[] = {
    {0x1p56, 1.0, false},
    {0x1p56 + 16.0, 1.0, false},
    {0x1p56, 0x1.0000000000001p0, true},
    {0x1p56 + 16.0, 0x1.0000000000001p0, true},
    // Just below 2^56 the gap is 8.
    {0x1.fffffffffffffp55, 0x1.0000000000001p0, false},
    // Left of 0 the values rise; a sum not above 0, infinite or NaN is never taken as final.
    {0x1p56, -0x1.0000000000001p0, false},
    {0x1p56, -0.0, false},
    {0x1p56, 0.0, false},
    {0x1p60, 0.0, true},
    {-0x1p60, 1e9, false},
    {0.0, 1e300, false},
    {inf, 1e9, false},
    {nan, 1e9, false},
    // Far out the values are +0.0 or tiny.
    {1e-300, 1e300, true},
    {377.0, 2.4e7, true},
    {377.0, 2.0e7, false},
};

TEST(Integrate, FunctionTwosSumIsFinalOnlyWhenNoLaterAdditionCanChangeIt)
{
    for (const Final2& c : final2) {
        EXPECT_EQ(simpson::detail::final_sum_2(c.sum, c.x), c.final) << c.sum << " at " << c.x;
        if (c.final) {
            // The panel there, and one far later, leave the sum as it is.
            EXPECT_EQ(bits(panel_of_2(c.sum, c.x)), bits(c.sum)) << c.sum << " at " << c.x;
            EXPECT_EQ(bits(panel_of_2(c.sum, c.x * 3.0)), bits(c.sum)) << c.sum << " at " << c.x;
        }
    }
    // At exactly half a gap an addition can change the sum.
    volatile double half = 8.0;
    EXPECT_NE(bits((0x1p56 + 16.0) + half), bits(0x1p56 + 16.0));
}

TEST(Integrate, FunctionTwosSumStopsOnlyOnceFinal)
{
    // From 0 the sum stops changing at about x = 2.4e7 (2.4e8 panels); the reference runs a
    // little past that, and the widest ranges give its bits. From -10 the sum is final a little
    // later, being larger. The long run takes every path and both starts.
    struct Wide2 {
        double x1;
        std::int64_t run;  // panels the reference runs, past the point where the sum is final
        double x2s[2];
    };
    const Wide2 wide[] = {
        {0.0, 250000000, {1e17, 9.2e17}},
        {-10.0, 270000000, {1e17, 9.2e17}},
    };
#if defined(SIMPSON_LONG_RUN)
    const std::vector<vector_math::Path> paths = {vector_math::Path::scalar, vector_math::Path::avx2,
                                                  vector_math::Path::avx512};
    const std::size_t starts = 2;
#else
    const std::vector<vector_math::Path> paths = {vector_math::best_path()};
    const std::size_t starts = 1;
#endif
    for (std::size_t i = 0; i < starts; ++i) {
        const Wide2& w = wide[i];
        double sum = reference_sum(w.x1, 0, w.run, 2, 0.0);
        // The last few million panels of the run left the sum as it was.
        ASSERT_EQ(bits(reference_sum(w.x1, w.run, w.run + 2000000, 2, sum)), bits(sum));
        double want = (sum * 0.05) / 3.0;
        for (double x2 : w.x2s)
            for (vector_math::Path path : paths) {
                simpson::Options o;
                o.path = path;
                EXPECT_EQ(bits(simpson::integrate_with(w.x1, x2, 2, o)), bits(want))
                    << w.x1 << " to " << x2 << ", " << describe(o);
            }
    }
}

TEST(Integrate, CallersOnSeveralThreadsGetTheSameBits)
{
    // The workers serve one pass at a time: passes asked for at the same time on other threads
    // are computed there alone, or take the workers when they are free.
    const Request passes[] = {
        {4, 0.0123, upper(0.0123, 3 * 32 * 256 + 129)},
        {1, -0.5123, upper(-0.5123, 2 * 32 * 64 + 33)},
        {5, -20.0123, upper(-20.0123, 32 * 64 + 1)},
        {4, -7.809, upper(-7.809, 20000)},
    };
    double want[std::size(passes)];
    for (std::size_t i = 0; i < std::size(passes); ++i)
        want[i] = reference(passes[i].x1, passes[i].x2, passes[i].k);
    constexpr int kCallers = 4;
    int wrong[kCallers] = {};
    std::thread callers[kCallers];
    for (int c = 0; c < kCallers; ++c)
        callers[c] = std::thread([&, c] {
            simpson::Options o;
            o.threads = c % 2 == 0 ? 8 : 3;
            for (int round = 0; round < 5; ++round) {
                for (std::size_t i = 0; i < std::size(passes); ++i)
                    wrong[c] += bits(simpson::integrate_with(passes[i].x1, passes[i].x2, passes[i].k, o)) != bits(want[i]);
                double out[std::size(passes)];
                simpson::integrate_group_with(passes, static_cast<int>(std::size(passes)), out, o);
                for (std::size_t i = 0; i < std::size(passes); ++i)
                    wrong[c] += bits(out[i]) != bits(want[i]);
            }
        });
    for (std::thread& t : callers)
        t.join();
    for (int c = 0; c < kCallers; ++c)
        EXPECT_EQ(wrong[c], 0) << "caller " << c;
}

// Tells whether two blocks hold the same values for their m panels.
bool same_values(const simpson::detail::Block& a, const simpson::detail::Block& b, int m)
{
    for (int j = 0; j < m; ++j)
        if (bits(a.v[j]) != bits(b.v[j]) || bits(a.v[m + j]) != bits(b.v[m + j]) ||
            bits(a.v[a.right[j]]) != bits(b.v[b.right[j]]))
            return false;
    return true;
}

TEST(Ring, TheSummingThreadComputesWhatNoWorkerDelivers)
{
    using namespace simpson::detail;
    using simpson::block_panels;
    // No worker runs: the summing thread finds block 1 unclaimed and computes it itself. Block 3
    // claimed (next past it) but never delivered, it computes after its patience. A block a worker
    // has published it takes from that worker's slot. Either way the values are those of the
    // block computed directly.
    Span span{-7.809, 0, 20 * block_panels + 17, block_panels};
    vector_math::Path path = vector_math::best_path();
    Ring& ring = the_ring();
    prepare(ring, span, path, &evaluate_block<4>, 2);
    ring.fastest = std::chrono::microseconds(1);
    Block direct;
    evaluate_block<4>(span.x1, span.first(1), span.size(1), direct, path);
    simpson::RingWaits waits;
    const Block& one = obtain_block(ring, 1, &waits);
    EXPECT_EQ(&one, &ring.own);
    EXPECT_TRUE(same_values(one, direct, span.size(1)));
    EXPECT_EQ(waits.own_blocks, 0);
    EXPECT_EQ(ring.next.load(), 2);
    ring.summed.store(3);
    ring.next.store(5);
    evaluate_block<4>(span.x1, span.first(3), span.size(3), direct, path);
    const Block& three = obtain_block(ring, 3, &waits);
    EXPECT_EQ(&three, &ring.own);
    EXPECT_TRUE(same_values(three, direct, span.size(3)));
    EXPECT_EQ(waits.own_blocks, 1);
    // Block 4 as the second worker publishes it: in a slot of that worker's.
    int slot = ring.per_worker + 1;
    evaluate_block<4>(span.x1, span.first(4), span.size(4), ring.slot[slot], path);
    ring.record[4 % Ring::kRecords].store(4 * Ring::kSlots + slot);
    ring.summed.store(4);
    EXPECT_EQ(&obtain_block(ring, 4, &waits), &ring.slot[slot]);
    // A record left from an earlier block of the same place is not taken for this one.
    std::int64_t later = 4 + Ring::kRecords;
    if (later < span.blocks()) {
        ring.summed.store(later);
        ring.next.store(later);
        evaluate_block<4>(span.x1, span.first(later), span.size(later), direct, path);
        EXPECT_TRUE(same_values(obtain_block(ring, later, nullptr), direct, span.size(later)));
    }
    // The last block, partly filled, claimed by this thread too.
    std::int64_t last = span.blocks() - 1;
    ring.summed.store(last);
    ring.next.store(last);
    evaluate_block<4>(span.x1, span.first(last), span.size(last), direct, path);
    EXPECT_TRUE(same_values(obtain_block(ring, last, nullptr), direct, span.size(last)));
}

TEST(Ring, ThePassGoesOnAloneFromAnyBlockWithTheSameBits)
{
    // When the workers do not gain, the summing thread adds the rest of the pass alone, from the
    // next block on: the sum is the same whichever thread computed the blocks before.
    using namespace simpson::detail;
    using simpson::block_panels;
    struct Pass {
        std::int32_t k;
        double x1;
        std::int64_t n;
    };
    const Pass passes[] = {{4, -7.809, 9 * block_panels + 33}, {1, -0.5123, 5 * block_panels}, {5, -20.0123, 7 * block_panels + 1}};
    for (const Pass& p : passes) {
        double want = reference_sum(p.x1, 0, p.n, p.k, 0.0);
        for (std::int64_t from : {1, 2, 5}) {
            Span head{p.x1, 0, from * block_panels, block_panels};
            Span rest{p.x1, from * block_panels, p.n, block_panels};
            simpson::Options o;
            Reporter reporter{nullptr, p.n};
            double sum = integrands::with_integrand(p.k, [&](auto c) {
                constexpr int k = decltype(c)::value;
                if constexpr (integrands::transcendental<k>) {
                    double s = sum_transcendental<k>(0.0, head, o, reporter);
                    return sum_transcendental<k>(s, rest, o, reporter);
                } else {
                    return 0.0;
                }
            });
            EXPECT_EQ(bits(sum), bits(want)) << "k=" << p.k << " from block " << from;
        }
    }
}

}  // namespace
