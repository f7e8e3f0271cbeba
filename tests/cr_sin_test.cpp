#include "integration/cr_sin_internal.h"
#include "integration/integration.h"
#include "tests/mpfr_oracle.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <mpfr.h>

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

// Returns whether a and b are the same double bit for bit, any two NaNs counting as equal.
bool same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b);
}

// Returns a description of a mismatch for the failure message.
std::string mismatch(double x, double got, double want)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "x = %a: cr_sin %a, MPFR %a", x, got, want);
    return buf;
}

// Compares cr_sin with the oracle on every argument; returns the number of mismatches and
// reports the first few.
int count_mismatches(const std::vector<double>& xs)
{
    int bad = 0;
    for (double x : xs) {
        double got = cr_sin(x);
        double want = oracle::sin_rn(x);
        if (!same(got, want)) {
            if (++bad <= 10)
                ADD_FAILURE() << mismatch(x, got, want);
        }
    }
    return bad;
}

// Returns n doubles drawn uniformly from [lo, hi].
std::vector<double> uniform(std::mt19937_64& rng, double lo, double hi, int n)
{
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> xs(n);
    for (double& x : xs)
        x = d(rng);
    return xs;
}

// Returns n doubles of either sign whose binary exponents are uniform in [emin, emax) and whose
// significands are uniform.
std::vector<double> log_uniform(std::mt19937_64& rng, int emin, int emax, int n)
{
    std::uniform_int_distribution<int> e(emin, emax - 1);
    std::vector<double> xs(n);
    for (double& x : xs) {
        std::uint64_t r = rng();
        double m = 1.0 + static_cast<double>(r >> 12) * 0x1p-52;
        x = std::ldexp(m, e(rng));
        if (r & 1)
            x = -x;
    }
    return xs;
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
    EXPECT_TRUE(std::isnan(cr_sin(inf)));
    EXPECT_TRUE(std::isnan(cr_sin(-inf)));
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
        if (!same(got, want) && ++bad <= 10)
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
    mpfr_t ref, approx;
    mpfr_init2(ref, 300);
    mpfr_init2(approx, 300);
    double worst = 0;
    for (double x : xs) {
        cr_sin_internal::Fast f = cr_sin_internal::fast_sin(x);
        mpfr_set_d(ref, x, MPFR_RNDN);
        mpfr_sin(ref, ref, MPFR_RNDN);
        mpfr_set_d(approx, f.hi, MPFR_RNDN);
        mpfr_add_d(approx, approx, f.lo, MPFR_RNDN);
        mpfr_sub(approx, approx, ref, MPFR_RNDN);
        double err = std::abs(mpfr_get_d(approx, MPFR_RNDU));
        ASSERT_LE(err, f.err) << "x = " << std::hexfloat << x;
        worst = std::max(worst, err / f.err);
    }
    mpfr_clear(ref);
    mpfr_clear(approx);
    std::printf("largest error / bound: %.3g\n", worst);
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
        if (!same(got, want) && ++bad <= 10)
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

#endif

}  // namespace
