#include "crmath/sin/cr_sin_internal.h"
#include "crmath/crmath.h"
#include "tests/support/mpfr_oracle.h"
#include "tests/crmath/math_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using test::bits;

using test::same_double;

// Returns a description of a mismatch for the failure message.
[[maybe_unused]] std::string mismatch(double x, double got, double want)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "x = %a: cr_sin %a, MPFR %a", x, got, want);
    return buf;
}

// Compares cr_sin, and cr_sin as computed without fused multiply-adds, with the oracle on every
// argument; returns the number of mismatches and reports the first few.
int count_mismatches(const std::vector<double>& xs)
{
    return static_cast<int>(test::count_mismatches(
        oracle::sin_rn, {{"cr_sin", cr_sin}, {"cr_sin without FMA", cr_sin_internal::without_fma}}, xs));
}

// Returns n doubles drawn uniformly from [lo, hi].
std::vector<double> uniform(std::mt19937_64& rng, double lo, double hi, int n)
{
    return test::draw(static_cast<std::size_t>(n), [&] { return test::uniform_in(rng, lo, hi); });
}

// Returns n doubles of either sign whose binary exponents are uniform in [emin, emax) and whose
// significands are uniform.
std::vector<double> log_uniform(std::mt19937_64& rng, int emin, int emax, int n)
{
    return test::draw(static_cast<std::size_t>(n), [&] { return test::exponent_uniform_in(rng, emin, emax); });
}

// Returns the double nearest to k pi/2 and its neighbours up to four steps away on each side.
[[maybe_unused]] std::vector<double> near_half_pi_multiple(double k)
{
    mpfr_t t;
    mpfr_init2(t, 300);
    mpfr_const_pi(t, MPFR_RNDN);
    mpfr_mul_d(t, t, k, MPFR_RNDN);
    mpfr_div_2ui(t, t, 1, MPFR_RNDN);
    double c = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    std::vector<double> xs{c};
    double up = c;
    double down = c;
    for (int i = 0; i < 4; ++i) {
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, -INFINITY);
        xs.push_back(up);
        xs.push_back(down);
    }
    return xs;
}

// A band of arguments, uniform over [lo, hi]: those of the benchmark and those at the ends of
// the argument reductions' ranges (Cody and Waite's up to 2^27, Payne and Hanek's above).
struct Band {
    const char* name;
    double lo;
    double hi;
};

constexpr Band kBands[] = {
    {"[0, 10]", 0.0, 10.0},
    {"[1e6, 1e7]", 1e6, 1e7},
    {"[1e7, 1e8]", 1e7, 1e8},
    {"[1e8, 1e12]", 1e8, 1e12},
    {"[1e15, 1e17]", 1e15, 1e17},
    {"[2^26, 2^27], the largest multiples for the short pieces", 0x1p26, 0x1p27},
    {"[2^27, 2^28], the first window of 2/pi", 0x1p27, 0x1p28},
    {"[2^1020, max]", 0x1p1020, DBL_MAX},
};

// Returns the doubles next to the points where cr_sin changes method: up to 40 steps on either
// side, and steps of growing powers of two beyond, of either sign.
[[maybe_unused]] std::vector<double> around_switch_points()
{
    std::vector<double> xs;
    for (double p : {0x1p-26, 0x1p-11, 0x1p20, 0x1p27}) {
        double up = p;
        double down = p;
        for (int i = 0; i < 40; ++i) {
            xs.push_back(up);
            xs.push_back(down);
            up = std::nextafter(up, INFINITY);
            down = std::nextafter(down, 0.0);
        }
        for (int e = 6; e < 52; ++e) {
            double step = std::ldexp(std::nextafter(p, INFINITY) - p, e);
            xs.push_back(p + step);
            xs.push_back(p - step / 2);
        }
    }
    std::size_t n = xs.size();
    for (std::size_t i = 0; i < n; ++i)
        xs.push_back(-xs[i]);
    return xs;
}

// Returns the doubles next to n random multiples of pi/2 in [lo, hi].
std::vector<double> near_half_pi_multiples_in(std::mt19937_64& rng, double lo, double hi, int n)
{
    std::uniform_real_distribution<double> d(std::ceil(lo / (std::numbers::pi / 2)),
                                             std::floor(hi / (std::numbers::pi / 2)));
    std::vector<double> xs;
    for (int i = 0; i < n; ++i)
        for (double x : near_half_pi_multiple(std::floor(d(rng))))
            xs.push_back(x);
    return xs;
}

// Checks the fast path's error bound on every argument against a 300-bit sine, with fused
// multiply-adds (where the processor has them) and without; returns the largest ratio of the
// error to its bound.
double worst_error_over_bound(const std::vector<double>& xs)
{
    mpfr_t ref, approx;
    mpfr_init2(ref, 300);
    mpfr_init2(approx, 300);
    double worst = 0;
    bool failed = false;
    for (std::size_t i = 0; i < xs.size() && !failed; ++i) {
        double x = xs[i];
        mpfr_set_d(ref, x, MPFR_RNDN);
        mpfr_sin(ref, ref, MPFR_RNDN);
        for (bool fused : {false, true}) {
            cr_sin_internal::Fast f = cr_sin_internal::fast_sin(x, fused);
            mpfr_set_d(approx, f.hi, MPFR_RNDN);
            mpfr_add_d(approx, approx, f.lo, MPFR_RNDN);
            mpfr_sub(approx, approx, ref, MPFR_RNDN);
            double err = std::abs(mpfr_get_d(approx, MPFR_RNDU));
            EXPECT_LE(err, f.err) << "x = " << std::hexfloat << x << (fused ? " with FMA" : "");
            failed = failed || err > f.err;
            worst = std::max(worst, err / f.err);
        }
    }
    mpfr_clear(ref);
    mpfr_clear(approx);
    return worst;
}

#ifndef SIMPSON_LONG_RUN

TEST(CrSin, SpecialValues)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        double want;
    };
    const Case cases[] = {
        {0.0,                      0.0},
        {-0.0,                     -0.0},
        {0x0.0000000000001p-1022,  0x0.0000000000001p-1022},
        {-0x0.0000000000001p-1022, -0x0.0000000000001p-1022},
        {0x0.fffffffffffffp-1022,  0x0.fffffffffffffp-1022},
        {0x1p-1022,                0x1p-1022},
        {0x1p-26,                  0x1p-26},
        {0x1.7137449123ef6p-26,    0x1.7137449123ef6p-26},
        {0x1p-1,                   0x1.eaee8744b05fp-2},
        {0x1p+0,                   0x1.aed548f090ceep-1},
        {0x1.921fb54442d17p+0,     0x1p+0},
        {0x1.921fb54442d18p+0,     0x1p+0},
        {0x1.921fb54442d19p+0,     0x1p+0},
        {0x1.921fb54442d18p+1,     0x1.1a62633145c07p-53},
        {0x1.921fb54442d19p+1,     -0x1.72cece675d1fdp-52},
        {0x1.921fb54442d18p+2,     -0x1.1a62633145c07p-52},
        {-0x1.921fb54442d18p+2,    0x1.1a62633145c07p-52},
        {0x1p+20,                  0x1.526ccb2fc8656p-2},
        {0x1.0000000000001p+20,    0x1.526ccb338edb1p-2},
        {1e22,                     -0x1.b453ab76bf397p-1},
        {0x1.6ac5b262ca1ffp+849,   0x1p+0},
        {DBL_MAX,                  0x1.452fc98b34e97p-8},
        {-DBL_MAX,                 -0x1.452fc98b34e97p-8},
    };
    for (const Case& c : cases) {
        double got = cr_sin(c.x);
        EXPECT_EQ(bits(got), bits(c.want)) << mismatch(c.x, got, c.want);
        EXPECT_EQ(bits(got), bits(oracle::sin_rn(c.x))) << mismatch(c.x, got, oracle::sin_rn(c.x));
    }
    // The NaN of an invalid operation, the same bits on every processor.
    EXPECT_EQ(bits(cr_sin(inf)), 0xfff8000000000000u);
    EXPECT_EQ(bits(cr_sin(-inf)), 0xfff8000000000000u);
    EXPECT_TRUE(std::isnan(cr_sin(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(cr_sin(-std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(cr_sin(std::numeric_limits<double>::signaling_NaN())));
    EXPECT_TRUE(std::isnan(cr_sin(std::bit_cast<double>(0x7ff0000000000001u))));
}

TEST(CrSin, PublishedHardCasesMatchOracle)
{
    const test::HardCases hard = test::load_hard_cases("sin");
    ASSERT_EQ(hard.error, "");
    // Every case near a midpoint, and the directed ones the file keeps: a cut file fails here.
    ASSERT_EQ(hard.nearest.size(), 20023u);
    ASSERT_EQ(hard.directed.size(), 2005u);
    const std::vector<double>& xs = hard.all;
    EXPECT_EQ(count_mismatches(xs), 0);
    // The accurate path on its own must get every one of them right as well.
    int bad = 0;
    int slow = 0;
    int fast_range = 0;
    for (double x : xs) {
        if (std::abs(x) < 0x1p-26 || !std::isfinite(x))
            continue;
        ++fast_range;
        slow += cr_sin_internal::fast_sin(x).decided ? 0 : 1;
        double got = cr_sin_internal::accurate_sin(x);
        double want = oracle::sin_rn(x);
        if (!same_double(got, want) && ++bad <= 10)
            ADD_FAILURE() << "accurate path: " << mismatch(x, got, want);
    }
    EXPECT_EQ(bad, 0);
    std::printf("hard cases left to the accurate path: %d of %d\n", slow, fast_range);
}

TEST(CrSin, RandomOverOnePeriodMatchOracle)
{
    std::mt19937_64 rng(1);
    EXPECT_EQ(count_mismatches(uniform(rng, 0.0, 2 * std::numbers::pi, 300000)), 0);
}

TEST(CrSin, RandomUpToAMillionMatchOracle)
{
    std::mt19937_64 rng(2);
    EXPECT_EQ(count_mismatches(uniform(rng, 0.0, 1e6, 300000)), 0);
}

TEST(CrSin, RandomMagnitudesUpToMaxMatchOracle)
{
    std::mt19937_64 rng(3);
    EXPECT_EQ(count_mismatches(log_uniform(rng, -30, 1024, 250000)), 0);
    EXPECT_EQ(count_mismatches(log_uniform(rng, -1074, 1024, 50000)), 0);
}

TEST(CrSin, NearestDoublesToMultiplesOfHalfPiMatchOracle)
{
    std::vector<double> xs;
    for (int k = 1; k <= 4000; ++k)
        for (double x : near_half_pi_multiple(k))
            xs.push_back(x);
    std::mt19937_64 rng(4);
    std::uniform_int_distribution<std::int64_t> big(1, std::int64_t{1} << 52);
    for (int i = 0; i < 4000; ++i)
        for (double x : near_half_pi_multiple(static_cast<double>(big(rng))))
            xs.push_back(x);
    EXPECT_EQ(count_mismatches(xs), 0);
}

TEST(CrSin, RandomInEveryReductionBandMatchOracle)
{
    std::mt19937_64 rng(8);
    for (const Band& band : kBands) {
        SCOPED_TRACE(band.name);
        std::vector<double> xs = uniform(rng, band.lo, band.hi, 40000);
        for (double x : uniform(rng, -band.hi, -band.lo, 10000))
            xs.push_back(x);
        EXPECT_EQ(count_mismatches(xs), 0);
    }
}

TEST(CrSin, ArgumentsAroundEverySwitchPointMatchOracle)
{
    EXPECT_EQ(count_mismatches(around_switch_points()), 0);
}

TEST(CrSin, NearestDoublesToMultiplesOfHalfPiInEveryBandMatchOracle)
{
    std::mt19937_64 rng(9);
    for (const Band& band : kBands) {
        SCOPED_TRACE(band.name);
        EXPECT_EQ(count_mismatches(near_half_pi_multiples_in(rng, band.lo, band.hi, 2000)), 0);
    }
}

// The fast path's error bound must hold: checked against a 300-bit sine on random arguments
// of every magnitude, small ones included, and near multiples of pi where the result is small.
TEST(CrSin, FastPathStaysWithinItsErrorBound)
{
    std::mt19937_64 rng(5);
    std::vector<double> xs = log_uniform(rng, -26, 1024, 30000);
    for (double x : log_uniform(rng, -26, -5, 10000))
        xs.push_back(x);
    for (double x : uniform(rng, 0.0, 10.0, 20000))
        xs.push_back(x);
    for (int k = 1; k <= 200; ++k)
        for (double x : near_half_pi_multiple(k))
            xs.push_back(x);
    std::printf("largest error / bound: %.3g\n", worst_error_over_bound(xs));
}

// The same in every band of arguments, around the points where the method changes, and next to
// multiples of pi/2 in each band, where the result is small and the reduction's absolute error
// weighs most.
TEST(CrSin, FastPathStaysWithinItsErrorBoundInEveryBand)
{
    std::mt19937_64 rng(7);
    for (const Band& band : kBands) {
        SCOPED_TRACE(band.name);
        std::vector<double> xs = uniform(rng, band.lo, band.hi, 10000);
        for (double x : near_half_pi_multiples_in(rng, band.lo, band.hi, 300))
            xs.push_back(x);
        std::printf("%s: largest error / bound %.3g\n", band.name, worst_error_over_bound(xs));
    }
    SCOPED_TRACE("around the switch points");
    worst_error_over_bound(around_switch_points());
}

// The accurate path must stand on its own: it is rarely taken through cr_sin.
TEST(CrSin, AccuratePathAloneMatchesOracle)
{
    std::mt19937_64 rng(6);
    std::vector<double> xs = log_uniform(rng, -26, 1024, 10000);
    for (double x : uniform(rng, 0.0, 2 * std::numbers::pi, 10000))
        xs.push_back(x);
    int bad = 0;
    for (double x : xs) {
        double got = cr_sin_internal::accurate_sin(x);
        double want = oracle::sin_rn(x);
        if (!same_double(got, want) && ++bad <= 10)
            ADD_FAILURE() << mismatch(x, got, want);
    }
    EXPECT_EQ(bad, 0);
}

#else

// 1.25 million random arguments per unit of the long-run scale (10^8 at a scale of 80), spread
// like the default run's, compared with MPFR.
TEST(CrSinLong, RandomArgumentsMatchOracle)
{
    std::mt19937_64 rng(12345);
    long total_bad = 0;
    for (int round = 0; round < test::long_run_scale; ++round) {
        std::vector<double> xs = uniform(rng, 0.0, 2 * std::numbers::pi, 312500);
        for (double x : uniform(rng, 0.0, 1e6, 312500))
            xs.push_back(x);
        for (double x : log_uniform(rng, -30, 1024, 500000))
            xs.push_back(x);
        for (double x : uniform(rng, -10.0, 10.0, 125000))
            xs.push_back(x);
        total_bad += count_mismatches(xs);
    }
    EXPECT_EQ(total_bad, 0);
}

// 25000 random arguments per reduction band and 250 multiples of pi/2 with their neighbours, per
// unit of the long-run scale (2 million and 20000 at a scale of 80), against MPFR; the fast
// path's error bound on a tenth of the random ones and on the multiples.
TEST(CrSinLong, EveryReductionBandMatchesOracle)
{
    std::mt19937_64 rng(54321);
    for (const Band& band : kBands) {
        SCOPED_TRACE(band.name);
        long bad = 0;
        for (int round = 0; round < test::long_run_scale; ++round) {
            std::vector<double> xs = uniform(rng, band.lo, band.hi, 25000);
            std::vector<double> near = near_half_pi_multiples_in(rng, band.lo, band.hi, 250);
            bad += count_mismatches(xs) + count_mismatches(near);
            xs.resize(2500);
            xs.insert(xs.end(), near.begin(), near.end());
            worst_error_over_bound(xs);
        }
        EXPECT_EQ(bad, 0);
    }
}

#endif

}  // namespace
